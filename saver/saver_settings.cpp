// saver/saver_settings.cpp
#include "saver/saver_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "persist/block_store.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"

namespace orv::saver {
namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

constexpr size_t kMusicField = 256;

// Out-of-range integers are replaced whole rather than clamped, so a stored width of 20000 becomes
// the default 1024.
int32_t Checked(int32_t value, int32_t low, int32_t high, int32_t fallback) {
    return value >= low && value <= high ? value : fallback;
}
// NaN and the infinities fall back to the default; any finite float passes.
float Checked(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

std::vector<uint8_t> SaverSettings::Save() const {
    // Bytes 0..3 are never written and stay zero. Every field is a little-endian 32-bit value at a
    // fixed offset.
    std::vector<uint8_t> r(kSaverSettingsSize, 0);
    StoreI32(&r[4], width);
    StoreI32(&r[8], height);
    StoreI32(&r[12], bitsPerPixel);
    StoreI32(&r[16], int32_t(musicMode));
    // At most 255 bytes are copied into the zeroed 256-byte field at 20..275, so byte 275 is
    // always NUL.
    std::memcpy(&r[20], selectedMusic.data(), std::min(selectedMusic.size(), kMusicField - 1));
    StoreI32(&r[280], modeMarker);
    StoreI32(&r[284], adapter);
    StoreI32(&r[288], mode);
    StoreI32(&r[292], showFrameRate ? 1 : 0);
    return r;
}

bool SaverSettings::Load(std::span<const uint8_t> r) {
    if (r.size() != kSaverSettingsSize) return false;
    // A default-built record supplies each fallback, so the defaults live only in the struct's
    // initializers.
    const SaverSettings d;
    width = Checked(LoadI32(&r[4]), 1, 16384, d.width);
    height = Checked(LoadI32(&r[8]), 1, 16384, d.height);
    const int32_t bits = LoadI32(&r[12]);
    bitsPerPixel = bits == 16 || bits == 32 ? bits : d.bitsPerPixel;
    // Values outside 0..2 become Project rather than an enum value without a name.
    musicMode = MusicMode(Checked(LoadI32(&r[16]), 0, 2, 0));
    const auto* text = reinterpret_cast<const char*>(&r[20]);
    selectedMusic.assign(text, strnlen(text, kMusicField - 1));  // the field's last byte is NUL
    // modeMarker is taken as stored, without a range check.
    modeMarker = LoadI32(&r[280]);
    adapter = Checked(LoadI32(&r[284]), 0, 64, 0);
    mode = Checked(LoadI32(&r[288]), 0, 1 << 20, 0);
    showFrameRate = LoadI32(&r[292]) != 0;
    return true;
}

std::vector<uint8_t> AquariumSettings::Save() const {
    std::vector<uint8_t> r(kAquariumSettingsSize, 0);
    StoreF32(&r[4], fifo);
    StoreF32(&r[8], alternatePreset);
    StoreF32(&r[12], fadeOn);
    StoreI32(&r[16], muted);
    StoreI32(&r[20], exitOnMouse);
    StoreI32(&r[24], bubbles);
    StoreI32(&r[28], water);
    StoreI32(&r[32], contrast);
    StoreF32(&r[36], volumeSecond);
    StoreF32(&r[40], volumeFirst);
    // The 50 fish fill bytes 44..243, and the ten presets of ten floats fill 244..643. Byte 644
    // stays zero, then preset sits at 648 and helpDismissed at 652.
    for (size_t i = 0; i < fish.size(); ++i) StoreI32(&r[44 + 4 * i], fish[i]);
    for (size_t p = 0; p < presets.size(); ++p)
        for (size_t v = 0; v < 10; ++v) StoreF32(&r[244 + 40 * p + 4 * v], presets[p].values[v]);
    StoreI32(&r[648], preset);
    StoreI32(&r[652], helpDismissed);
    return r;
}

bool AquariumSettings::Load(std::span<const uint8_t> r) {
    if (r.size() != kAquariumSettingsSize) return false;
    const AquariumSettings d;
    fifo = Checked(LoadF32(&r[4]), d.fifo);
    const float alternate = LoadF32(&r[8]);
    // alternatePreset is a float that holds a preset number, so it is kept within 0..9 like
    // preset.
    alternatePreset = std::isfinite(alternate) && alternate >= 0 && alternate <= 9 ? alternate : d.alternatePreset;
    fadeOn = Checked(LoadF32(&r[12]), d.fadeOn);
    muted = LoadI32(&r[16]) != 0;
    exitOnMouse = LoadI32(&r[20]) != 0;
    bubbles = LoadI32(&r[24]) != 0;
    water = LoadI32(&r[28]) != 0;
    contrast = Checked(LoadI32(&r[32]), -254, 511, d.contrast);
    // A NaN volume takes its default first, and only then is a finite value clamped. std::clamp
    // would pass NaN through unchanged.
    volumeSecond = std::clamp(Checked(LoadF32(&r[36]), d.volumeSecond), 0.0f, 65535.0f);
    volumeFirst = std::clamp(Checked(LoadF32(&r[40]), d.volumeFirst), 0.0f, 65535.0f);
    // Fish entries are taken as stored, without checks.
    for (size_t i = 0; i < fish.size(); ++i) fish[i] = LoadI32(&r[44 + 4 * i]);
    // Each preset value that is not finite falls back to its own default, not the whole preset.
    for (size_t p = 0; p < presets.size(); ++p)
        for (size_t v = 0; v < 10; ++v)
            presets[p].values[v] = Checked(LoadF32(&r[244 + 40 * p + 4 * v]), d.presets[p].values[v]);
    preset = Checked(LoadI32(&r[648]), 0, kPresets - 1, d.preset);
    helpDismissed = LoadI32(&r[652]) != 0;
    return true;
}

std::string SettingsFile::DefaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset, the same as a missing one.
    std::string base = config && *config ? config : "";
    if (base.empty()) {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/OrvaneDorurV2/ssconf2.bin";
}

bool SettingsFile::Load(int32_t key, SaverSettings& saver, AquariumSettings* aquarium) {
    persist::BlockStore file, entry;
    const auto bytes = platform::ReadWholeFile(path_);
    // Each stage must parse. A missing or unreadable file, a foreign file, or no block under key
    // all fall through to writing a fresh entry.
    if (bytes.ok() && file.Deserialize(*bytes) == persist::LoadError::None) {
        if (auto block = file.Get(key); block && entry.Deserialize(*block) == persist::LoadError::None) {
            // SaverSettings::Load ignores a record of the wrong size and leaves the values as they
            // were, yet the entry still counts as read.
            if (auto s = entry.Get(1)) saver.Load(*s);
            if (auto a = entry.Get(2); aquarium && a) aquarium->Load(*a);
            return true;
        }
    }
    // Save's status is discarded, so a failed write still returns false with the caller's values
    // untouched.
    Save(key, saver, aquarium).ok();  // best effort: a read-only folder keeps the defaults
    return false;
}

Status SettingsFile::Save(int32_t key, const SaverSettings& saver, const AquariumSettings* aquarium) const {
    std::error_code ec;
    // Errors creating the folder are dropped; a failure shows up later, when opening the lock or
    // writing fails.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    const std::string lockPath = path_ + ".lock";
    // O_NOFOLLOW refuses a symbolic link standing in place of the lock file.
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return Error{lockPath + ": cannot lock the settings (" + std::strerror(errno) + ")"};
    ::flock(lock, LOCK_EX);
    persist::BlockStore file, entry;
    // The file is read again under the lock, so entries that another saver wrote since this one
    // loaded are kept. An unreadable file starts from an empty store.
    if (const auto bytes = platform::ReadWholeFile(path_); bytes.ok() && file.Deserialize(*bytes) != persist::LoadError::None)
        file.Clear();  // a foreign file is replaced
    entry.Put(1, saver.Save());
    if (aquarium) entry.Put(2, aquarium->Save());
    // The nested store is serialized into one block, which replaces only the entry under key.
    file.Put(key, entry.Serialize());
    // The lock is released only after the write has finished, whatever its outcome.
    const Status written = platform::WriteWholeFile(path_, file.Serialize());
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return written;
}

}  // namespace orv::saver

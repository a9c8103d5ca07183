// saver/saver_settings.h
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orv::saver {

// The settings keys: aquarium variant 1 (and every plain saver), and variant 2.
inline constexpr int32_t kSettingsKey = 3763;
inline constexpr int32_t kSecondVariantKey = 3764;
inline constexpr size_t kSaverSettingsSize = 296;
inline constexpr size_t kAquariumSettingsSize = 656;
inline constexpr int kPresets = 10;

enum class MusicMode : int32_t { Project = 0, None = 1, Selected = 2 };

// How a saver shows itself: back buffer, music choice, frame-rate line.
struct SaverSettings {
    int32_t width = 1024, height = 768, bitsPerPixel = 16;
    MusicMode musicMode = MusicMode::Project;
    std::string selectedMusic;  // at most 255 bytes
    int32_t modeMarker = 123;   // 123: adapter and mode below hold a chosen display mode
    int32_t adapter = 0, mode = 0;
    bool showFrameRate = false;

    // The 296-byte record; the string's last byte is always NUL.
    std::vector<uint8_t> Save() const;
    // Reads a record of exactly 296 bytes, checking every value (sizes 1..16384, bits 16 or 32,
    // music mode 0..2, indices >= 0); a value out of range takes its default. False, changing
    // nothing, for any other size.
    bool Load(std::span<const uint8_t> record);
};

// One preset of the aquarium: the ten values the keys edit.
struct AquariumPreset {
    std::array<float, 10> values{0.45f, 0.55f, 1.0f, 1.36f, 0.25f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float& lightIntensity() { return values[0]; }
    float& causticsIntensity() { return values[1]; }
    float& saturation() { return values[2]; }
    float& flowSpeed() { return values[3]; }
    float& visibility() { return values[4]; }
};

// What the aquarium's keys and setup edit.
struct AquariumSettings {
    float fifo = 5.0f, alternatePreset = 9.0f, fadeOn = 1.0f;
    bool muted = false, exitOnMouse = false, bubbles = true, water = true;
    int32_t contrast = 256;
    // The mixer's gains; the system volume is never read, so they start at full.
    float volumeSecond = 65535.0f, volumeFirst = 65535.0f;
    std::array<int32_t, 50> fish{1, 1, 1, 1};
    std::array<AquariumPreset, kPresets> presets{};
    int32_t preset = 1;  // 0..9
    bool helpDismissed = false;

    AquariumPreset& active() { return presets[size_t(preset)]; }
    // The 656-byte record; offset 644 (a reference the older program kept) is written 0.
    std::vector<uint8_t> Save() const;
    // Reads a record of exactly 656 bytes: preset indices outside 0..9 and floats that are not
    // finite take their defaults, volumes are kept within 0..65535. False for any other size.
    bool Load(std::span<const uint8_t> record);
};

// "ssconf2.bin": a plain block store keyed by settings key, each a nested store with block 1
// the saver settings and, for an aquarium, block 2 the aquarium settings.
class SettingsFile {
public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}
    // $XDG_CONFIG_HOME/OrvaneDorurV2/ssconf2.bin (~/.config when unset).
    static std::string DefaultPath();

    // Reads the entry under `key` into the settings (the aquarium's only when `aquarium` is
    // given and its block is exactly 656 bytes). A missing file, a foreign file or a missing key
    // writes the current values as a new entry instead. True when the entry was read.
    bool Load(int32_t key, SaverSettings& saver, AquariumSettings* aquarium);
    // Replaces the entry under `key`, keeping the file's other entries, under a lock file and
    // through a rename, so two savers never interleave their writes.
    Status Save(int32_t key, const SaverSettings& saver, const AquariumSettings* aquarium) const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace orv::saver

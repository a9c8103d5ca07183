// fuzz/saver_settings_fuzz.cpp
// Reads arbitrary bytes as "ssconf2.bin" entries: whatever loads must hold checked values and
// save back to records of the fixed sizes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "persist/block_store.h"
#include "saver/saver_settings.h"

using namespace orv::saver;

// Fuzz entry point; it returns 0 for every input and aborts only when a loaded record breaks a
// checked rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    orv::persist::BlockStore file, entry;
    // The outer file must be a valid plain form; if it is not, nothing is checked.
    if (file.Deserialize(bytes) != orv::persist::LoadError::None) return 0;
    for (int32_t key : {kSettingsKey, kSecondVariantKey}) {
        const auto block = file.Get(key);
        // The entry store is reused for both keys, but Deserialize clears it first, so the second
        // key never sees the first key's blocks.
        if (!block || entry.Deserialize(*block) != orv::persist::LoadError::None) continue;
        SaverSettings saver;
        AquariumSettings aquarium;
        if (auto s = entry.Get(1); s && saver.Load(*s)) {
            // A saver record that loads must have a music mode of 0 to 2 and a selected-music name
            // of at most 255 characters.
            if (int(saver.musicMode) < 0 || int(saver.musicMode) > 2 || saver.selectedMusic.size() > 255) std::abort();
            if (saver.Save().size() != kSaverSettingsSize) std::abort();
        }
        if (auto a = entry.Get(2); a && aquarium.Load(*a)) {
            // A loaded preset index must fall within 0 to kPresets - 1.
            if (aquarium.preset < 0 || aquarium.preset >= kPresets) std::abort();
            for (const auto& p : aquarium.presets)
                for (float v : p.values)
                    if (!std::isfinite(v)) std::abort();
            if (aquarium.Save().size() != kAquariumSettingsSize) std::abort();
        }
    }
    return 0;
}

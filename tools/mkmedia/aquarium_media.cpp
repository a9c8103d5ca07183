// tools/mkmedia/aquarium_media.cpp
#include "tools/mkmedia/aquarium_media.h"

#include <cstdio>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "persist/block_store.h"
#include "saver/saver_settings.h"
#include "tools/mkmedia/aquarium_tank.h"
#include "tools/mkmedia/aquarium_textures.h"
#include "tools/mkmedia/fish_models.h"
#include "tools/mkmedia/media_file.h"

namespace orv::mkmedia {
namespace {

namespace fs = std::filesystem;
using saver::AquariumSettings;

// A settings file holding one aquarium entry under key 3763.
std::vector<uint8_t> SettingsFileBytes(const std::vector<uint8_t>& aquariumBlock) {
    // Block 1 of the entry is default saver settings and block 2 is the aquarium block given; the
    // entry's bytes go into the file under saver::kSettingsKey.
    persist::BlockStore file, entry;
    entry.Put(1, saver::SaverSettings{}.Save());
    entry.Put(2, aquariumBlock);
    file.Put(saver::kSettingsKey, entry.Serialize());
    return file.Serialize();
}

bool WriteSettingsFixtures(const fs::path& folder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> fixtures;
    fixtures.emplace_back("defaults", AquariumSettings{}.Save());
    {
        AquariumSettings s;
        // Preset 9 gets ten explicit values; the same s is saved again below with fadeOn 0, so
        // fadeon0 keeps this brighter preset too.
        s.presets[9].values = {0.9f, 0.9f, 1.0f, 1.36f, 0.8f, 0.0f, 1.0f, 1.0f, 0.9f, 1.0f};
        fixtures.emplace_back("bright9", s.Save());
        s.fadeOn = 0;
        fixtures.emplace_back("fadeon0", s.Save());
    }
    // A block of the full settings size with every byte zero.
    fixtures.emplace_back("zeros", std::vector<uint8_t>(saver::kAquariumSettingsSize, 0));
    {
        AquariumSettings s;
        // The fish list is cleared first, so only the first four entries are non-zero.
        s.fish = {};
        s.fish[0] = -3, s.fish[1] = 43, s.fish[2] = 1000, s.fish[3] = 5;
        fixtures.emplace_back("indices", s.Save());
    }
    {
        AquariumSettings s;
        s.presets[1].values[0] = 0.05f;
        fixtures.emplace_back("dim", s.Save());
    }
    {
        AquariumSettings s;
        s.water = s.bubbles = false;
        fixtures.emplace_back("nowater", s.Save());
    }
    {
        AquariumSettings s;
        s.fifo = s.alternatePreset = s.fadeOn = nan;
        s.volumeFirst = s.volumeSecond = nan;
        // Every preset value becomes NaN as well as the five fields above.
        for (auto& p : s.presets) p.values.fill(nan);
        fixtures.emplace_back("nan", s.Save());
    }
    {
        std::vector<uint8_t> block = AquariumSettings{}.Save();
        // Cut to its first 100 bytes.
        block.resize(100);
        fixtures.emplace_back("short", block);
    }
    // Each fixture is written as ssconf2_NAME.bin; the first failed write stops the loop, and
    // files already written stay.
    for (const auto& [name, block] : fixtures)
        if (!WriteMediaFile(folder / ("ssconf2_" + name + ".bin"), SettingsFileBytes(block))) return false;
    return true;
}

}  // namespace

bool WriteAquariumMedia(const fs::path& folder) {
    const fs::path aquarium = folder / kAquariumFolder;
    std::error_code ec;
    fs::create_directories(aquarium, ec);
    // A folder that cannot be created is reported on stderr, and nothing is written.
    if (ec) {
        std::fprintf(stderr, "mkmedia: %s: cannot create folder: %s\n", aquarium.c_str(), ec.message().c_str());
        return false;
    }
    // && stops at the first writer that fails, so the parts after it are not written.
    return WriteFishModels(aquarium) && WriteAquariumTextures(aquarium) && WriteSettingsFixtures(aquarium) &&
           WriteAquariumTank(aquarium);
}

}  // namespace orv::mkmedia

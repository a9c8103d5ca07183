// aquarium/test/fish_media_test.cpp
// The generated aquarium media: every species' mesh has its named frames and skins, every
// texture is the size and format its species asks for, and species.json gives its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "aquarium/fish_frames.h"
#include "aquarium/fish_species.h"
#include "platform/file_io.h"
#include "platform/image/dds_reader.h"
#include "scene/skinned_model.h"

namespace orv::aquarium {
namespace {

namespace fs = std::filesystem;
const fs::path kAquarium = fs::path(ORV_MEDIA_DIR) / "aquarium";

TEST(FishMedia, EveryMeshHasItsNamedFramesAndSkins) {
    std::vector<std::string> files = SpeciesMeshFiles();
    // nomouth.X is not a species mesh but ships with them, so it is added to be checked too: it
    // has 34 named frames and 17 body bones instead of 36 and 19.
    files.push_back("nomouth.X");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        scene::SkinnedModel model;
        ASSERT_TRUE(model.Load((kAquarium / file).string()).ok());
        const FishFrames frames = FindFishFrames(model);
        // These two meshes have no pelvic fins: 30 named frames and no _pbr skin.
        const bool noPelvic = file == "mandarin.X" || file == "dragonet.X";
        EXPECT_EQ(CountFound(frames), noPelvic ? 30 : file == "nomouth.X" ? 34 : 36);
        const scene::SkinnedModelData& data = *model.data();
        std::map<std::string, size_t> bones;
        size_t triangles = 0;
        for (const scene::SkinnedMeshContainer& c : data.containers) {
            triangles += c.mesh.FaceCount();
            if (!c.skinned) continue;
            // Keyed by the name of the frame the skinned container hangs on. operator[] below
            // inserts 0 for a missing key, so a mesh without that skin fails the count instead of
            // crashing.
            bones[data.frames[size_t(c.frame)].name] = c.boneNames.size();
            // Consecutive influenceStart entries bound one vertex's influences, so their
            // difference is its influence count, which must not exceed 2.
            for (size_t v = 0; v + 1 < c.influenceStart.size(); ++v)
                ASSERT_LE(c.influenceStart[v + 1] - c.influenceStart[v], 2u);
            for (int32_t f : c.boneFrames) EXPECT_GE(f, 0);
        }
        EXPECT_EQ(bones["_body"], file == "nomouth.X" ? 17u : 19u);
        EXPECT_EQ(bones["_pr"], 3u);
        EXPECT_EQ(bones["_pl"], 3u);
        // count() is checked before operator[], which would otherwise insert _pbr and make it look
        // present.
        EXPECT_EQ(bones.count("_pbr"), noPelvic ? 0u : 1u);
        if (!noPelvic) EXPECT_EQ(bones["_pbr"], 2u);
        // Triangles are summed over every container, skinned or not.
        EXPECT_GT(triangles, 700u);
        EXPECT_LT(triangles, 1000u);
    }
}

TEST(FishMedia, TexturesHaveTheirFormatsAndSpeciesColours) {
    const auto json = platform::ReadWholeFile(kAquarium / "species.json");
    ASSERT_TRUE(json.ok());
    const std::string text(json->begin(), json->end());
    for (const std::string& file : SpeciesTextureFiles()) {
        SCOPED_TRACE(file);
        const auto bytes = platform::ReadWholeFile(kAquarium / file);
        ASSERT_TRUE(bytes.ok());
        const auto dds = image::ReadDds(*bytes, file);
        ASSERT_TRUE(dds.ok());
        EXPECT_EQ(dds->width, 256u);
        EXPECT_EQ(dds->height, 128u);
        EXPECT_EQ(dds->levelCount, 9u);
        // rfind(prefix, 0) == 0 is a starts-with test: Triggerfish textures are DXT1, tang_
        // textures DXT5, all others uncompressed A8R8G8B8.
        const gfx::Format expected = file.rfind("Triggerfish", 0) == 0 ? gfx::Format::Dxt1
                                     : file.rfind("tang_", 0) == 0     ? gfx::Format::Dxt5
                                                                       : gfx::Format::A8R8G8B8;
        EXPECT_EQ(dds->format, expected);
        // species.json is searched as plain text for the exact pair, so its spacing and quoting
        // must match this string.
        EXPECT_NE(text.find("\"texture\": \"" + file + "\""), std::string::npos);
        // Only uncompressed textures can have their alpha read byte by byte.
        if (expected != gfx::Format::A8R8G8B8) continue;
        // Body opaque, fins fading toward the edge (A8R8G8B8 rows of 256 pixels, BGRA).
        const auto& top = dds->Level(0, 0);
        // Byte (y * 256 + x) * 4 + 3 is the alpha of pixel (x, y) in the top mip level, as the
        // fourth byte of each BGRA pixel.
        const auto alpha = [&](uint32_t x, uint32_t y) { return top[(size_t(y) * 256 + x) * 4 + 3]; };
        EXPECT_EQ(alpha(100, 64), 255);
        EXPECT_EQ(alpha(192, 64), 255);
        // On the middle row the rightmost column is at most 1, and alpha falls from column 220 to
        // column 250.
        EXPECT_LE(alpha(255, 64), 1);
        EXPECT_GT(alpha(220, 64), alpha(250, 64));
    }
    // The remaining media are only checked to exist.
    for (const char* name : {"caust00.png", "caust15.png", "water.png", "sand.png", "bubble.tga", "help1.png", "help2.png",
                             "ssconf2_defaults.bin", "ssconf2_nan.bin", "ssconf2_short.bin"})
        EXPECT_TRUE(fs::exists(kAquarium / name)) << name;
}

}  // namespace
}  // namespace orv::aquarium

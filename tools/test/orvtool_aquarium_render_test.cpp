// tools/test/orvtool_aquarium_render_test.cpp
// The generated tank rendered by EGL: the two set-up frames show the clear colour only, the
// scene follows, and a seed replays the frames byte for byte.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Read(const fs::path& path) {
    auto bytes = orv::platform::ReadWholeFile(path);
    EXPECT_TRUE(bytes.ok()) << path;
    return bytes.ok() ? *bytes : std::vector<uint8_t>{};
}

TEST(OrvtoolAquariumRender, SetUpFramesAreBlankAndASeedReplays) {
    const fs::path dir = fs::temp_directory_path() / ("aquarium_render_" + std::to_string(::getpid()));
    const std::string project = (fs::path(ORV_MEDIA_DIR) / "aquarium" / "aquarium.p3").string();
    for (const char* run : {"a", "b"}) {
        fs::create_directories(dir / run);
        const std::string command = std::string(ORVTOOL) + " render " + project +
                                    " --frames 4 --step 0.0166667 --seed 1 --size 160x120 --out " +
                                    (dir / run / "shot.png").string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const auto frame = [&](const char* run, int i) {
        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.png", i);
        return Read(dir / run / name);
    };
    EXPECT_EQ(frame("a", 0), frame("a", 1));  // clear colour only
    EXPECT_NE(frame("a", 1), frame("a", 2));  // the scene appears
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame("a", i), frame("b", i)) << i;
    fs::remove_all(dir);
}

}  // namespace

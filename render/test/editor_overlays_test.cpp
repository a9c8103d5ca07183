// render/test/editor_overlays_test.cpp
// The editor's display settings, the grid's geometry and the statistics lines, without a device.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "render/editor_overlays.h"
#include "render/stats_text.h"

namespace orv::render {
namespace {

using math::Vec3;

// With boxMask set to 4 only the light symbols are shown, so Shows answers each flag from a
// different part of the mask rather than from the mask being non-zero.
TEST(EditorDisplay, DefaultsAndFlags) {
    const EditorDisplay d;
    EXPECT_EQ(d.boxMask, 7);
    EXPECT_FALSE(d.useGrid);
    EXPECT_EQ(d.gridSize, 100.0f);
    EXPECT_EQ(d.gridCount, 30);
    EXPECT_EQ(d.gridDist, 15.0f);
    EXPECT_EQ(math::PackColor(d.gridColor), 0x0000B400u);
    EditorDisplay lightsOnly;
    lightsOnly.boxMask = 4;
    EXPECT_FALSE(lightsOnly.Shows(DisplayFlag::SelectionBox));
    EXPECT_FALSE(lightsOnly.Shows(DisplayFlag::CameraSymbols));
    EXPECT_TRUE(lightsOnly.Shows(DisplayFlag::LightSymbols));
}

// Clamped returns a corrected copy: a count below 1 becomes 1 and one above 1000 becomes 1000, a
// size that is zero, negative or not finite falls back to 100, and a distance that is not a number
// falls back to 15. A negative distance such as -3 is kept.
TEST(EditorDisplay, ClampsTheGridValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float size;
        int32_t count;
        float dist;
        float wantSize;
        int32_t wantCount;
        float wantDist;
    };
    const Case cases[] = {
        {"in range", 40, 8, -3, 40, 8, -3},
        {"count 0", 100, 0, 15, 100, 1, 15},
        {"negative count", 100, -7, 15, 100, 1, 15},
        {"count above the limit", 100, 5000, 15, 100, 1000, 15},
        {"size 0", 0, 30, 15, 100, 30, 15},
        {"negative size", -20, 30, 15, 100, 30, 15},
        {"size not a number", nan, 30, 15, 100, 30, 15},
        {"infinite size", inf, 30, 15, 100, 30, 15},
        {"distance not a number", 100, 30, nan, 100, 30, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditorDisplay d;
        d.gridSize = c.size;
        d.gridCount = c.count;
        d.gridDist = c.dist;
        const EditorDisplay clamped = d.Clamped();
        EXPECT_EQ(clamped.gridSize, c.wantSize);
        EXPECT_EQ(clamped.gridCount, c.wantCount);
        EXPECT_EQ(clamped.gridDist, c.wantDist);
    }
}

// The spacing is gridSize / gridCount, here 100 / 4 = 25, and the half size h is 50. Line k lies
// at -h + 25k for k = 0..count-1 and runs from -h to h - spacing, so the last line sits at 25 and
// no line reaches +50.
TEST(EditorGrid, LinesStopOneSpacingShortOfTheFarEdge) {
    EditorDisplay d;
    d.gridSize = 100;
    d.gridCount = 4;  // spacing 25
    const auto v = GridLineVertices(d);
    // 16 vertices are 4 lines times 2 ends times 2 directions.
    ASSERT_EQ(v.size(), 16u);
    // Lines parallel to z first, at x = -50, -25, 0, 25.
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(v[2 * m], Vec3(-50 + 25 * m, 0, -50));
        EXPECT_EQ(v[2 * m + 1], Vec3(-50 + 25 * m, 0, 25));
        // The second half, from index 8, holds the lines parallel to x, at z = -50, -25, 0 and 25.
        EXPECT_EQ(v[8 + 2 * m], Vec3(-50, 0, -50 + 25 * m));
        EXPECT_EQ(v[8 + 2 * m + 1], Vec3(25, 0, -50 + 25 * m));
    }
    // A count of 0 draws one line each way, from -h to -h.
    d.gridCount = 0;
    const auto one = GridLineVertices(d);
    // 4 vertices are one line in each direction; a count of 0 is handled like a count of 1.
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[1], Vec3(-50, 0, -50));
}

// The centre keeps x and z truncated toward zero to a whole multiple of the spacing and sets y to
// 0. With spacing 10, x 23 gives 20, z 19.9 gives 10, x -17 gives -10 and z -9.5 gives 0. A
// missing or non-finite camera gives the origin.
TEST(EditorGrid, CentreFollowsTheCameraInWholeSpacings) {
    EditorDisplay d;
    d.gridSize = 100;
    d.gridCount = 10;  // spacing 10
    struct Case {
        const char* what;
        std::optional<Vec3> camera;
        Vec3 want;
    };
    const Case cases[] = {
        {"no camera", std::nullopt, Vec3(0)},
        {"positive", Vec3(23, 40, 19.9f), Vec3(20, 0, 10)},
        {"negative truncates toward zero", Vec3(-17, -5, -9.5f), Vec3(-10, 0, 0)},
        {"on a line", Vec3(30, 0, -30), Vec3(30, 0, -30)},
        {"not finite", Vec3(std::numeric_limits<float>::infinity(), 0, 5), Vec3(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GridCentre(d, c.camera), c.want);
    }
}

TEST(StatsText, LinesAreFormattedAsShown) {
    // The memory figure is the byte count divided by a million with two decimals, so 123456789
    // prints 123.46. The rate has one decimal, so 59.94 prints 59.9.
    EXPECT_EQ(EditorStatsLine(59.94, 123456789), "FPS: 59.9     Mem Free: 123.46 Mb");
    EXPECT_EQ(EditorStatsLine(0, 0), "FPS: 0.0     Mem Free: 0.00 Mb");
    // The saver shows the rate it measured.
    EXPECT_EQ(SaverStatsLine(40.0), "FPS: 40");
    // The saver rounds to a whole number, so 59.6 prints 60.
    EXPECT_EQ(SaverStatsLine(59.6), "FPS: 60");
}

}  // namespace
}  // namespace orv::render

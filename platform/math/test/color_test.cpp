// platform/math/test/color_test.cpp
#include "platform/math/color.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace orv::math {
namespace {

TEST(Color, ChannelsPackClampedAndRoundedWithNonFiniteAsZero) {
    struct Case { const char* what; float channel; uint8_t byte; };
    const float inf = std::numeric_limits<float>::infinity();
    // 0.5 gives 0.5 * 255 + 0.5 = 128 after truncation; 0.5 / 255 gives 0.5 + 0.5, which truncates
    // to 1.
    const Case cases[] = {
        {"zero", 0.0f, 0},      {"one", 1.0f, 255},     {"half rounds up", 0.5f, 128},
        {"below zero", -1.0f, 0}, {"above one", 2.0f, 255}, {"NaN", std::nanf(""), 0},
        {"+inf", inf, 0},        {"-inf", -inf, 0},       {"just under a half step", 0.5f / 255, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColorByte(c.channel), c.byte);
        // Each channel lands in its own byte of A8R8G8B8.
        EXPECT_EQ(PackColor({c.channel, 0, 0, 0}), uint32_t(c.byte) << 16);
        EXPECT_EQ(PackColor({0, 0, 0, c.channel}), uint32_t(c.byte) << 24);
    }
    // Alpha 0.8, red 0.2, green 0.4 and blue 0.6 become 204, 51, 102 and 153, which are 0xcc,
    // 0x33, 0x66 and 0x99 in A8R8G8B8 order.
    EXPECT_EQ(PackColor({0.2f, 0.4f, 0.6f, 0.8f}), 0xcc336699u);
}

TEST(Color, UnpackingThenPackingGivesTheSameBytes) {
    // Each byte b unpacks to b / 255 and packs back as b / 255 * 255 + 0.5, truncated, which is b
    // again.
    for (uint32_t argb : {0x00000000u, 0xffffffffu, 0x80402010u, 0x01fe7f80u}) {
        SCOPED_TRACE(argb);
        EXPECT_EQ(PackColor(UnpackColor(argb)), argb);
    }
    // 0xff000080 has alpha 255, blue 128 and zero red and green.
    EXPECT_EQ(UnpackColor(0xff000080u), (ColorValue{0, 0, 128 / 255.0f, 1}));
}

}  // namespace
}  // namespace orv::math

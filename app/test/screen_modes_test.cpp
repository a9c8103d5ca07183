// app/test/screen_modes_test.cpp
#include <gtest/gtest.h>

#include "app/qt_host.h"

namespace orv::app {
namespace {

using render::DisplayMode;
using render::Format;

TEST(ScreenModes, DesktopSizeThenStandardSizesThatFitInBothFormats) {
    // A 600x380 desktop is smaller than 640x480, so none of the checked standard sizes fits. The
    // result is only the desktop size, once in each format, with the desktop's own format first.
    const std::vector<DisplayMode> small = ScreenModes(600, 380, Format::X8R8G8B8);
    EXPECT_EQ(small, (std::vector<DisplayMode>{{600, 380, Format::X8R8G8B8}, {600, 380, Format::R5G6B5}}));

    const std::vector<DisplayMode> modes = ScreenModes(1280, 1024, Format::R5G6B5);
    EXPECT_EQ(modes.front(), (DisplayMode{1280, 1024, Format::R5G6B5}));
    for (Format f : {Format::X8R8G8B8, Format::R5G6B5}) {
        // 1280x1024 is both the desktop size and one of the standard sizes, yet it must appear
        // only once per format.
        EXPECT_EQ(std::count(modes.begin(), modes.end(), DisplayMode{1280, 1024, f}), 1);
        EXPECT_EQ(std::count(modes.begin(), modes.end(), DisplayMode{1024, 768, f}), 1);
        EXPECT_EQ(std::count(modes.begin(), modes.end(), DisplayMode{640, 480, f}), 1);
    }
    // No mode may be wider or taller than the desktop.
    for (const DisplayMode& m : modes) EXPECT_TRUE(m.width <= 1280 && m.height <= 1024);
}

}  // namespace
}  // namespace orv::app

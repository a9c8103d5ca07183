// platform/gfx/test/text_font_test.cpp
#include "platform/gfx/text_font.h"

#include "platform/gfx/test/gl_fixture.h"

namespace orv::gfx::test {
namespace {

// A height of 11 is within the 256 atlas band. Two lines of text must be more than 20 pixels tall,
// and "Hi" more than 10 pixels wide.
TEST_F(GlDeviceTest, TextFontDrawsGlyphsAndRestoresTheStates) {
    TextFont font("Arial", 11, TextFont::kBold);
    const Status created = font.CreateDeviceObjects(*device_);
    ASSERT_TRUE(created.ok()) << created.error().message;
    EXPECT_FALSE(font.FontFile().empty());
    EXPECT_EQ(font.TextureSize(), 256u);
    const auto extent = font.TextExtent("Hi\nthere");
    EXPECT_GT(extent[0], 10.0f);
    EXPECT_GT(extent[1], 20.0f);

    // Depth testing, clockwise culling and an Add on stage 1 all differ from what DrawString sets,
    // so restoring them is observable.
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    device_->SetRenderState(RenderState::ZEnable, 1);
    device_->SetRenderState(RenderState::CullMode, uint32_t(Cull::Cw));
    device_->SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(TextureOp::Add));
    const DeviceState before = device_->State();
    // \x01 and \x7f are outside the printable range and must produce nothing.
    font.DrawString(2, 2, 0xFFFFDD00, "HH\x01\x7f");
    EXPECT_EQ(device_->State().renderStates, before.renderStates);
    EXPECT_EQ(device_->State().stageStates, before.stageStates);
    EXPECT_EQ(device_->GetTexture(0), nullptr);

    const Image image = device_->ReadBackBuffer();
    int lit = 0, outside = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const bool on = (image.At(x, y) & 0xFFFFFF) != 0;
            // The allowed box is the measured width of "HH" plus one pixel, from row 2 up to row
            // 19.
            const bool inText = x >= 2 && x < 2 + uint32_t(font.TextExtent("HH")[0]) + 1 && y >= 2 && y < 20;
            if (on && inText) ++lit;
            if (on && !inText) ++outside;
        }
    EXPECT_GT(lit, 20);  // two bold capital H
    EXPECT_EQ(outside, 0);
    // The solid middle of the H's left stem is the text colour itself.
    bool exact = false;
    // One pixel on the left stem must match the text colour within 2 per channel, with alpha
    // ignored.
    for (uint32_t y = 4; y < 16 && !exact; ++y)
        for (uint32_t x = 2; x < 8 && !exact; ++x) exact = ColorNear(image.At(x, y), 0xFFFFDD00, 2);
    EXPECT_TRUE(exact);
}

}  // namespace
}  // namespace orv::gfx::test

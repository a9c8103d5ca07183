// platform/image/test/dds_texture_test.cpp
// DDS textures drawn through the GL device show their texels exactly.
#include <algorithm>
#include <random>

#include "platform/gfx/test/gl_fixture.h"
#include "platform/image/dds_reader.h"
#include "platform/image/dds_writer.h"

namespace orv::gfx::test {
namespace {

using image::DecodeToArgb;

// Shares the GL device from GlDeviceTest. Render state set in a test body, such as blending, is
// still in force when ExpectTexels draws.
class DdsTextureTest : public GlDeviceTest {
protected:
    // Draws texels [u0, u0 + 64) x [v0, v0 + 64) of level `level` one to one and compares them.
    void ExpectTexels(const image::DdsImage& dds, uint32_t level, uint32_t u0, uint32_t v0) {
        auto texture = image::CreateTextureFromDds(*device_, dds);
        ASSERT_TRUE(texture.ok()) << texture.error().message;
        device_->SetTexture(0, *texture);
        device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
        device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
        device_->SetTextureStageState(0, TextureStageState::MipFilter, uint32_t(TextureFilter::Point));
        // The size of the drawn level, floored at 1. For example, a 256 texture at level 2 is 64.
        const uint32_t w = std::max(1u, dds.width >> level), h = std::max(1u, dds.height >> level);
        const float s = 64.0f;
        // The -0.5 offsets put each pixel centre on a texel centre. The texture coordinates span
        // exactly 64 texels of the level, so each pixel shows one texel.
        const RhwVertex v[4] = {
            {-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, float(u0) / w, float(v0) / h},
            {s - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, float(u0 + 64) / w, float(v0) / h},
            {-0.5f, s - 0.5f, 0.5f, 1, 0xFFFFFFFF, float(u0) / w, float(v0 + 64) / h},
            {s - 0.5f, s - 0.5f, 0.5f, 1, 0xFFFFFFFF, float(u0 + 64) / w, float(v0 + 64) / h},
        };
        // Drawn one to one with that level, the rasterizer picks the level itself.
        device_->SetVertexShader(kRhwFvf);
        device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(RhwVertex));
        // Expected colours come from the software decoder, so the GPU's sampling is checked
        // against DecodeToArgb rather than against fixed values.
        const auto expected = DecodeToArgb(dds.format, w, h, dds.Level(0, level));
        const Image image = device_->ReadBackBuffer();
        int bad = 0;
        // Failures stop after 5 so that one systematic error does not flood the log.
        for (uint32_t y = 0; y < 64 && bad < 5; ++y)
            for (uint32_t x = 0; x < 64 && bad < 5; ++x) {
                // Each channel may differ by 2, which absorbs rounding in the device's format
                // conversion.
                const auto r = ColorNear(image.At(x, y), expected[(v0 + y) * w + u0 + x], 2);
                if (!r) {
                    ++bad;
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << r.message();
                }
            }
    }
};

TEST_F(DdsTextureTest, LargeDxt1DrawsItsTexels) {
    std::mt19937 random(7);
    // 256 × 256 blocks of 8 bytes is exactly one 1024x1024 DXT1 level. The fixed seed 7 makes the
    // random blocks repeatable.
    std::vector<uint8_t> blocks(size_t(256) * 256 * 8);
    for (auto& b : blocks) b = uint8_t(random());
    const std::vector<std::vector<uint8_t>> levels = {blocks};
    auto dds = image::ReadDds(image::WriteDds(Format::Dxt1, 1024, 1024, levels), "big.dds");
    ASSERT_TRUE(dds.ok()) << dds.error().message;
    // Opaque texels only: a transparent DXT1 texel has undefined colour on some decoders.
    device_->SetRenderState(RenderState::AlphaTestEnable, 0);
    // The 64x64 window at (512, 256) lies inside the texture, away from its edges.
    ExpectTexels(*dds, 0, 512, 256);
}

TEST_F(DdsTextureTest, ArgbWithMipsDrawsEachLevel) {
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t l = 0; l < 3; ++l) {
        const uint32_t size = 256 >> l;
        std::vector<uint8_t> bytes(size_t(size) * size * 4);
        // The `i >> 10` term keeps the pattern from repeating with a short period, so a wrong row
        // or level shows.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + l * 77 + (i >> 10));
        levels.push_back(std::move(bytes));
    }
    auto dds = image::ReadDds(image::WriteDds(Format::A8R8G8B8, 256, 256, levels), "mips.dds");
    ASSERT_TRUE(dds.ok()) << dds.error().message;
    ExpectTexels(*dds, 0, 0, 64);
    ExpectTexels(*dds, 1, 32, 0);
    // Level 2 is 64x64, so this draws the whole level.
    ExpectTexels(*dds, 2, 0, 0);
}

TEST_F(DdsTextureTest, EveryFormatSamplesAsItsDecodedTexels) {
    const Format formats[] = {Format::A8R8G8B8, Format::X8R8G8B8, Format::R5G6B5, Format::X1R5G5B5,
                              Format::A1R5G5B5, Format::A4R4G4B4, Format::Dxt1, Format::Dxt3, Format::Dxt5};
    std::mt19937 random(11);
    for (const Format format : formats) {
        SCOPED_TRACE(uint32_t(format));
        // RowPitch × RowCount gives each format's 64x64 level size; for the DXT formats that is
        // 16x16 blocks.
        std::vector<uint8_t> bytes(size_t(RowPitch(format, 64)) * RowCount(format, 64));
        for (auto& b : bytes) b = uint8_t(random());
        const std::vector<std::vector<uint8_t>> levels = {bytes};
        auto dds = image::ReadDds(image::WriteDds(format, 64, 64, levels), "format.dds");
        ASSERT_TRUE(dds.ok()) << dds.error().message;
        // Alpha as well as colour: the stage passes the texel's alpha, which blending then shows.
        device_->Clear(ClearFlags::Target, 0xFF000000, 1.0f);
        device_->SetRenderState(RenderState::AlphaBlendEnable, 1);
        device_->SetRenderState(RenderState::SrcBlend, uint32_t(Blend::One));
        device_->SetRenderState(RenderState::DestBlend, uint32_t(Blend::Zero));
        device_->SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(TextureOp::SelectArg1));
        device_->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
        ExpectTexels(*dds, 0, 0, 0);
        const auto expected = DecodeToArgb(format, 64, 64, dds->Level(0, 0));
        const Image image = device_->ReadBackBuffer();
        int bad = 0;
        for (uint32_t i = 0; i < 64 * 64 && bad < 3; ++i) {
            // Transparent DXT1 texels may keep any colour; their alpha must still be 0.
            const uint32_t want = expected[i];
            const uint32_t got = image.At(i % 64, i / 64);
            // In DecodeToArgb, 0 is transparent black. For DXT1 only such a texel's alpha is
            // compared; every other texel must be near the decoded colour.
            if (format == Format::Dxt1 && want == 0 ? (got >> 24) != 0 : !ColorNear(got, want, 2, true)) {
                ++bad;
                ADD_FAILURE() << std::hex << "texel " << std::dec << i << ": " << std::hex << got << " vs " << want;
            }
        }
    }
}

}  // namespace
}  // namespace orv::gfx::test

// platform/glyphs/test/text_mesh_gl_test.cpp
// Draws text meshes with the GL device, seen from -z through an orthographic view of 200 pixels
// per em, and checks what they cover.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "platform/glyphs/text_mesh.h"
#include "platform/math/matrix.h"

namespace orv::glyphs {
namespace {

// 300 pixels at 200 pixels per em make the view 1.5 em wide and high.
constexpr uint32_t kSize = 300;
constexpr float kPixelsPerEm = 200;
// The view is centred on (0.5, 0.4) em.
float PixelX(float x) { return kSize / 2.0f + (x - 0.5f) * kPixelsPerEm; }
// Rows grow downward, so y is flipped. The baseline y = 0 lands at row 150 + 0.4 x 200 = 230, and
// x = 0.5 em lands at column 150.
float PixelY(float y) { return kSize / 2.0f - (y - 0.4f) * kPixelsPerEm; }

// The drawn text (white on black) and the extent of its pixels.
struct Drawn {
    gfx::Image image;
    // Min starts at kSize and max at -1, so an image with no covered pixel keeps min above max.
    int minX = kSize, maxX = -1, minY = kSize, maxY = -1;
    // This tests the low (blue) byte against half. The text is drawn white, so any one channel
    // shows coverage.
    bool Covered(float x, float y) const { return (image.At(uint32_t(PixelX(x)), uint32_t(PixelY(y))) & 0xFF) > 128; }
};

Drawn Draw(const std::string& text) {
    Drawn drawn;
    auto context = gfx::EglContext::Create();
    // The comma expression records a non-fatal failure and still returns `drawn`. ASSERT cannot be
    // used in a function that returns a value.
    if (!context.ok()) return ADD_FAILURE() << context.error().message, drawn;
    auto device = gfx::GlDevice::Create(**context, kSize, kSize);
    if (!device.ok()) return ADD_FAILURE() << device.error().message, drawn;
    gfx::Device& d = **device;
    TextMeshOptions options;
    options.text = text;
    options.fontName = "DejaVu Sans";
    auto made = CreateTextMesh(options);
    if (!made.ok()) return ADD_FAILURE() << made.error().message, drawn;
    const mesh::Mesh& m = made->mesh;

    auto vb = d.CreateVertexBuffer(uint32_t(m.VertexBytes().size()), gfx::Usage::WriteOnly, m.Format());
    auto ib = d.CreateIndexBuffer(uint32_t(m.Indices().size_bytes()), 0, gfx::Format::Index32);
    if (!vb.ok() || !ib.ok()) return ADD_FAILURE() << "buffers", drawn;
    std::memcpy((*vb)->Lock().data(), m.VertexBytes().data(), m.VertexBytes().size());
    (*vb)->Unlock();
    std::memcpy((*ib)->Lock().data(), m.Indices().data(), m.Indices().size_bytes());
    (*ib)->Unlock();

    // The camera sits at z = -5 and looks toward +z at (0.5, 0.4) em. It therefore sees the front
    // caps, which lie at z = -depth and face -z.
    d.SetTransform(gfx::TransformType::View, math::LookAtLH({0.5f, 0.4f, -5}, {0.5f, 0.4f, 0}, {0, 1, 0}));
    // The view is 1.5 em across, matching kPixelsPerEm. The near and far planes at 0.1 and 10
    // enclose the whole extruded depth.
    d.SetTransform(gfx::TransformType::Projection, math::OrthoLH(kSize / kPixelsPerEm, kSize / kPixelsPerEm, 0.1f, 10));
    d.SetTransform(gfx::TransformType::World, math::Matrix::Identity());
    d.SetRenderState(gfx::RenderState::Lighting, 1);
    d.SetRenderState(gfx::RenderState::Ambient, 0xFFFFFFFF);
    d.SetRenderState(gfx::RenderState::ZEnable, 1);
    // Diffuse is black and ambient is white under a white ambient light. Every face therefore
    // comes out plain white whatever its normal, so the image shows coverage and not shading.
    d.SetMaterial({{0, 0, 0, 1}, {1, 1, 1, 1}, {}, {}, 0});
    // Opaque black makes every uncovered pixel read 0 in the low byte.
    d.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    d.BeginScene();
    d.SetStreamSource(0, *vb, m.Stride());
    d.SetIndices(*ib, 0);
    d.SetVertexShader(m.Format());
    d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, m.VertexCount(), 0, m.FaceCount());
    d.EndScene();
    drawn.image = d.ReadBackBuffer();
    for (int y = 0; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x)
            if ((drawn.image.At(uint32_t(x), uint32_t(y)) & 0xFF) > 128) {
                drawn.minX = std::min(drawn.minX, x), drawn.maxX = std::max(drawn.maxX, x);
                drawn.minY = std::min(drawn.minY, y), drawn.maxY = std::max(drawn.maxY, y);
            }
    return drawn;
}

TEST(TextMeshGl, HiFacingTheCameraCoversItsGlyphs) {
    const Drawn hi = Draw("Hi");
    EXPECT_NEAR(hi.minX, PixelX(0.098f), 2);
    // maxX is the last covered column, and its right edge is maxX + 1. Likewise maxY + 1 is the
    // bottom edge, which should meet the baseline at PixelY(0).
    EXPECT_NEAR(hi.maxX + 1, PixelX(0.936f), 2);
    EXPECT_NEAR(hi.maxY + 1, PixelY(0.0f), 2);
    EXPECT_NEAR(hi.minY, PixelY(0.760f), 2);
    // Between the i's stem (top 0.547) and its dot (from 0.646) lies background.
    EXPECT_TRUE(hi.Covered(0.85f, 0.45f));
    // 0.597 lies midway between the stem top at 0.547 and the dot at 0.646.
    EXPECT_FALSE(hi.Covered(0.85f, 0.597f));
    EXPECT_TRUE(hi.Covered(0.85f, 0.70f));
}

TEST(TextMeshGl, TheCounterOfAnOIsBackground) {
    const Drawn o = Draw("O");
    // This point lies inside the O's counter, while x = 0.10 falls on its left stroke.
    EXPECT_FALSE(o.Covered(0.394f, 0.364f));
    EXPECT_TRUE(o.Covered(0.10f, 0.364f));
}

}  // namespace
}  // namespace orv::glyphs

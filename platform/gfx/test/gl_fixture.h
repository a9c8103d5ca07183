// platform/gfx/test/gl_fixture.h
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/gl_device.h"

namespace orv::gfx::test {

// A screen-space vertex: position with rhw, colour, one coordinate set.
struct RhwVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kRhwFvf = Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1;

// A lit vertex: position, normal, one coordinate set.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr uint32_t kLitFvf = Fvf::Xyz | Fvf::Normal | Fvf::Tex1;

// One headless context for the whole test program and a fresh 64 x 64 device per test.
class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kSize = 64;
    void SetUp() override;
    void TearDown() override;

    // A quad covering pixels [x0, x1) x [y0, y1) with texture coordinates 0..1 and one colour.
    void DrawRhwQuad(float x0, float y0, float x1, float y1, uint32_t diffuse, float z = 0.5f);
    // A quad in the z = `z` plane from (x0, y0) to (x1, y1), facing -z, drawn with the current
    // transforms through a vertex buffer.
    void DrawLitQuad(float x0, float y0, float x1, float y1, float z);
    std::shared_ptr<Texture> MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb);

    static GlContext* context_;
    std::unique_ptr<GlDevice> device_;
};

// Whether two A8R8G8B8 colours differ by at most `tolerance` in every channel (alpha included
// when `alpha` is set).
::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance, bool alpha = false);

}  // namespace orv::gfx::test

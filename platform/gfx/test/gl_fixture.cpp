// platform/gfx/test/gl_fixture.cpp
#include "platform/gfx/test/gl_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orv::gfx::test {

// The first SetUp fills this and every later test reuses it; it is never freed, so the context
// outlives all devices made from it.
GlContext* GlDeviceTest::context_ = nullptr;

// ASSERT_TRUE returns from SetUp when it fails, so a failed context or device leaves device_ null
// and the test body is skipped by gtest.
void GlDeviceTest::SetUp() {
    if (!context_) {
        auto context = EglContext::Create();
        ASSERT_TRUE(context.ok()) << context.error().message;
        context_ = context->release();  // lives as long as the test program
    }
    auto device = GlDevice::Create(*context_, kSize, kSize);
    ASSERT_TRUE(device.ok()) << device.error().message;
    device_ = std::move(*device);
}

// Any shader error left on the device fails the test that caused it; the check is skipped when
// SetUp never made a device.
void GlDeviceTest::TearDown() {
    if (device_) {
        EXPECT_EQ(device_->LastShaderError(), "");
    }
    device_.reset();
}

// Strip order is top-left, top-right, bottom-left, bottom-right. Example: x0 = 2, x1 = 4 puts the
// edges at 1.5 and 3.5, which covers the centres of pixels 2 and 3 only.
void GlDeviceTest::DrawRhwQuad(float x0, float y0, float x1, float y1, uint32_t diffuse, float z) {
    // Corners on pixel edges: pixel centres sit on integers, so edges are at -0.5.
    const RhwVertex v[4] = {
        {x0 - 0.5f, y0 - 0.5f, z, 1, diffuse, 0, 0},
        {x1 - 0.5f, y0 - 0.5f, z, 1, diffuse, 1, 0},
        {x0 - 0.5f, y1 - 0.5f, z, 1, diffuse, 0, 1},
        {x1 - 0.5f, y1 - 0.5f, z, 1, diffuse, 1, 1},
    };
    device_->SetVertexShader(kRhwFvf);
    device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(RhwVertex));
}

// v runs from 0 at y1 to 1 at y0, and every normal is (0, 0, -1).
void GlDeviceTest::DrawLitQuad(float x0, float y0, float x1, float y1, float z) {
    const LitVertex v[4] = {
        {x0, y1, z, 0, 0, -1, 0, 0},
        {x1, y1, z, 0, 0, -1, 1, 0},
        {x0, y0, z, 0, 0, -1, 0, 1},
        {x1, y0, z, 0, 0, -1, 1, 1},
    };
    // A new buffer is made for each quad; if creation fails, ASSERT_TRUE returns before anything
    // is drawn.
    auto vb = device_->CreateVertexBuffer(sizeof(v), Usage::WriteOnly, kLitFvf);
    ASSERT_TRUE(vb.ok());
    auto bytes = (*vb)->Lock();
    std::memcpy(bytes.data(), v, sizeof(v));
    (*vb)->Unlock();
    // The stride is one LitVertex, eight floats (32 bytes), and DrawPrimitive draws two strip
    // triangles starting at vertex 0.
    device_->SetStreamSource(0, *vb, sizeof(LitVertex));
    device_->SetVertexShader(kLitFvf);
    device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
}

// Returns nullptr when either the texture creation or the upload of level 0 fails.
std::shared_ptr<Texture> GlDeviceTest::MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb) {
    auto t = device_->CreateTexture(w, h, 1, 0, Format::A8R8G8B8);
    if (!t.ok()) return nullptr;
    std::vector<uint8_t> bytes(argb.size() * 4);
    std::memcpy(bytes.data(), argb.data(), bytes.size());  // little-endian: B, G, R, A
    if (!(*t)->Update(0, bytes)) return nullptr;
    return *t;
}

::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance, bool alpha) {
    // Channels are compared from the low byte up: blue, green, red, and alpha only when asked.
    // Example: 0xFFFFDB00 against 0xFFFFDD00 with tolerance 2 differs by 2 in green and passes.
    for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8) {
        const int a = int((actual >> shift) & 255), e = int((expected >> shift) & 255);
        if (std::abs(a - e) > tolerance) {
            char text[96];
            // The message gives both whole colours rather than the channel that failed; snprintf
            // truncates if the text would ever exceed the buffer.
            std::snprintf(text, sizeof(text), "got %08x, expected %08x (tolerance %d)", actual, expected, tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace orv::gfx::test

// scene/test/lights_gl_test.cpp
// Cameras and lights drawn through the GL device, against colours computed on the CPU.
#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "persist/block_store.h"
#include "platform/gfx/test/gl_fixture.h"
#include "platform/little_endian.h"
#include "scene/camera.h"
#include "scene/camera_track.h"
#include "scene/light.h"
#include "scene/scene_context.h"
#include "scene/symbol_meshes.h"

namespace orv::scene {
namespace {

using gfx::test::ColorNear;
using gfx::test::GlDeviceTest;

// Layout matches kColorFvf: position, then one packed diffuse colour. sizeof gives the stride for
// DrawPrimitiveUP.
struct ColorVertex {
    float x, y, z;
    uint32_t diffuse;
};
constexpr uint32_t kColorFvf = gfx::Fvf::Xyz | gfx::Fvf::Diffuse;
struct TexVertex {
    float x, y, z, u, v;
};
constexpr uint32_t kTexFvf = gfx::Fvf::Xyz | gfx::Fvf::Tex1;

// The diffuse light a white material receives at `point` with normal `normal`, as the fixed
// pipeline computes it: each light's colour x N.L x attenuation, summed and clamped.
uint32_t ReferenceLit(const Vec3& point, const Vec3& normal, std::span<const gfx::Light> lights) {
    Vec3 sum(0.0f);
    for (const gfx::Light& l : lights) {
        Vec3 toLight;
        float att = 1;
        // Light travels along `direction`, so the vector to the light is its negation, with no
        // attenuation.
        if (l.type == gfx::LightType::Directional) {
            toLight = -Vec3(l.direction.x, l.direction.y, l.direction.z);
        } else {
            const Vec3 d = Vec3(l.position.x, l.position.y, l.position.z) - point;
            const float dist = glm::length(d);
            toLight = d / dist;
            // Point and spot lights: unit vector to the light and 1 / (a0 + a1 d + a2 d^2) falloff
            // at distance d.
            att = 1 / (l.attenuation0 + l.attenuation1 * dist + l.attenuation2 * dist * dist);
        }
        sum += Vec3(l.diffuse.r, l.diffuse.g, l.diffuse.b) * std::max(0.0f, glm::dot(normal, toLight)) * att;
    }
    // Masking off alpha leaves an 0xRRGGBB value to compare with read-back pixels.
    return gfx::PackColor({sum.r, sum.g, sum.b, 1}) & 0xffffff;
}

class LightsGlTest : public GlDeviceTest {
protected:
    // A white material and zero ambient make a lit pixel equal the summed diffuse light alone.
    void SetUp() override {
        GlDeviceTest::SetUp();
        gfx::Material white;
        white.diffuse = {1, 1, 1, 1};
        device_->SetMaterial(white);
        device_->SetRenderState(gfx::RenderState::Ambient, 0);
    }

    // Makes `camera` the view: placed at `eye` looking along `direction`.
    void View(Camera& camera, const Vec3& eye, const Vec3& direction = {0, 0, 1}) {
        camera.SetPosition(eye.x, eye.y, eye.z);
        camera.SetDirectionAndUp(direction, {0, 1, 0});
        // Update runs first, so view() and projection() reflect the new placement.
        camera.Update(0, {});
        device_->SetTransform(gfx::TransformType::View, camera.view());
        device_->SetTransform(gfx::TransformType::Projection, camera.projection());
    }
    // A quad in the plane z = `z` from (x0, y0) to (x1, y1): red above y = (y0 + y1) / 2 and blue
    // below when `split`, else all `color`; unlit.
    void DrawColorQuad(float x0, float y0, float x1, float y1, float z, uint32_t top, uint32_t bottom) {
        // Two strips share the middle row ym: the first runs from y1 down to ym in `top`, the
        // second from ym to y0 in `bottom`. Lighting is turned off for the draw and set back to 1
        // afterwards.
        const float ym = (y0 + y1) / 2;
        const ColorVertex v[8] = {{x0, y1, z, top}, {x1, y1, z, top}, {x0, ym, z, top}, {x1, ym, z, top},
                                  {x0, ym, z, bottom}, {x1, ym, z, bottom}, {x0, y0, z, bottom}, {x1, y0, z, bottom}};
        device_->SetRenderState(gfx::RenderState::Lighting, 0);
        device_->SetVertexShader(kColorFvf);
        device_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof(ColorVertex));
        device_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v + 4, sizeof(ColorVertex));
        device_->SetRenderState(gfx::RenderState::Lighting, 1);
    }
    // A quad like DrawColorQuad showing `texture` (v = 0 at the top), unlit.
    void DrawTexturedQuad(float x0, float y0, float x1, float y1, float z, std::shared_ptr<gfx::BaseTexture> texture) {
        const TexVertex v[4] = {{x0, y1, z, 0, 0}, {x1, y1, z, 1, 0}, {x0, y0, z, 0, 1}, {x1, y0, z, 1, 1}};
        device_->SetRenderState(gfx::RenderState::Lighting, 0);
        device_->SetTexture(0, std::move(texture));
        device_->SetVertexShader(kTexFvf);
        device_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof(TexVertex));
        // Unbinds the texture so later draws are untextured.
        device_->SetTexture(0, nullptr);
        device_->SetRenderState(gfx::RenderState::Lighting, 1);
    }

    SceneContext context_;
};

// A scene of one marker quad, red on top and blue below, at z = 5 in front of the origin.
class MarkerScene : public OutputScene {
public:
    MarkerScene(std::function<void(uint32_t, uint32_t)> draw) : draw_(std::move(draw)) {}
    SceneContext& Context() override { return context; }
    // Black with an alpha below full, so the blended display in the output test shows whether the
    // camera output keeps this alpha.
    uint32_t BackgroundColor() const override { return 0x22000000; }
    // Ignores the camera and draws with whatever `top` and `bottom` currently hold; the
    // double-buffer test changes them per frame.
    void DrawForCamera(Camera&) override { draw_(top, bottom); }
    uint32_t top = 0xffff0000, bottom = 0xff0000ff;
    SceneContext context;

private:
    std::function<void(uint32_t, uint32_t)> draw_;
};

TEST_F(LightsGlTest, DirectionalLightsShineTenfoldPointLightsFadeWithDistance) {
    Camera camera;
    // A 90-degree, square view from the origin along +z; the 0.4-wide quad at z = 1 covers the
    // centre pixel.
    camera.SetFov(std::numbers::pi_v<float> / 2);
    camera.SetAspect(1);
    camera.BuildProjection();
    View(camera, {0, 0, 0});
    struct Case {
        const char* what;
        gfx::LightType type;
        float distance;  // of a point light in front of the plane
        uint32_t expected;
    };
    // Both the directional light (diffuse 0.1 with tenfold gain) and the point light 5 units away
    // saturate to white, while the point light 100 units away fades to black.
    const Case cases[] = {
        {"directional 0.1", gfx::LightType::Directional, 0, 0xffffff},
        {"point 0.1 at 100", gfx::LightType::Point, 100, 0},
        {"point 0.1 at 5", gfx::LightType::Point, 5, 0xffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Light light(c.type);
        light.SetEnabled(true);
        light.SetDiffuse({0.1f, 0.1f, 0.1f, 1});
        // Puts the light `distance` in front of the quad plane z = 1, on its centre line.
        light.SetPosition(0, 0, 1 - c.distance);
        light.SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
        Light* lights[kLightSlots] = {&light};
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff000000, 1.0f);
        ApplyLights(*device_, lights, {}, nullptr);
        DrawLitQuad(-0.2f, -0.2f, 0.2f, 0.2f, 1);
        const gfx::Light d = light.d3dLight();
        // The reference uses the device light after gain, with the quad's normal facing the
        // camera. It is checked against both the expected colour and the centre pixel.
        const uint32_t reference = ReferenceLit({0, 0, 1}, {0, 0, -1}, std::span(&d, 1));
        EXPECT_TRUE(ColorNear(reference, c.expected, 6));
        EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), reference, 6));
    }
}

TEST_F(LightsGlTest, NineLightsLightNineQuads) {
    // Nine point lights, each 5 units in front of its own quad; the quads lie 100 units apart.
    Light storage[kLightSlots];
    Light* lights[kLightSlots];
    std::vector<gfx::Light> set;
    for (int i = 0; i < kLightSlots; ++i) {
        storage[i].SetType(gfx::LightType::Point);
        storage[i].SetEnabled(true);
        storage[i].SetDiffuse({0.1f, 0.1f, 0.1f, 1});
        // Light i sits at x = 100 i, 5 units in front of its quad at z = 0.
        storage[i].SetPosition(100.0f * float(i), 0, -5);
        lights[i] = &storage[i];
    }
    ApplyLights(*device_, lights, {}, nullptr);
    // Copied after ApplyLights so the reference uses the values the device was given.
    for (const Light& l : storage) set.push_back(l.d3dLight());
    Camera camera;
    camera.SetAspect(1);
    camera.BuildProjection();
    for (int i = 0; i < kLightSlots; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(device_->GetLightEnable(uint32_t(i)));
        const float x = 100.0f * float(i);
        // Each view looks down +z from 1 unit in front of its own quad.
        View(camera, {x, 0, -1});
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff000000, 1.0f);
        DrawLitQuad(x - 0.2f, -0.2f, x + 0.2f, 0.2f, 0);
        // The reference sums all the lights and must still come out exactly white.
        const uint32_t reference = ReferenceLit({x, 0, 0}, {0, 0, -1}, set);
        EXPECT_TRUE(ColorNear(reference, 0xffffff, 0));
        EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), reference, 6));
    }
}

TEST_F(LightsGlTest, TheCameraTrackPicksTheView) {
    // Camera 0 looks at a red quad along +z, camera 2 at a blue one along -z.
    Camera c0(0), c2(2);
    Camera* cameras[kCameraSlots] = {&c0, nullptr, &c2};
    CameraTrack track;
    // Keys 10 to 20 select camera 2; outside them the track answers camera 0.
    for (int32_t k = 10; k <= 20; ++k) track.Paint(k, 2);
    int32_t active = 0;
    // At time 2 camera 2 is active and sees blue (0xff); at time 4 camera 0 is active and sees red
    // (0xff0000).
    for (const auto& [time, color] : {std::pair{2.0, 0xffu}, std::pair{4.0, 0xff0000u}}) {
        SCOPED_TRACE(time);
        // The previous answer is passed back in, as a caller would do from frame to frame.
        active = track.ActiveCameraAt(time, context_.keysPerSecond, active, cameras);
        View(c0, {0, 0, 0}, {0, 0, 1});
        View(c2, {0, 0, 0}, {0, 0, -1});
        // The view is rebuilt from the chosen camera's own position and direction, so the pixel
        // shows which camera was picked.
        View(*cameras[active], cameras[active]->position(), cameras[active]->direction());
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff000000, 1.0f);
        DrawColorQuad(-50, -50, 50, 50, 10, 0xffff0000, 0xffff0000);
        // Its x corners run from 50 to -50, mirroring the red quad's corner order for the quad
        // behind the origin.
        DrawColorQuad(50, -50, -50, 50, -10, 0xff0000ff, 0xff0000ff);
        EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), color, 2));
    }
}

TEST_F(LightsGlTest, ACameraOutputShowsOnATextureUprightAndOpaque) {
    Camera main(0), filming(1);
    Camera* cameras[kCameraSlots] = {&main, &filming};
    MarkerScene scene([this](uint32_t top, uint32_t bottom) { DrawColorQuad(-1, -1, 1, 1, 5, top, bottom); });
    filming.SetAspect(1);
    filming.BuildProjection();
    filming.SetRenderToTexture(true);
    filming.SetOutputSize(32);
    filming.Update(0, {});
    // Renders the marker scene once into the 32x32 output texture.
    ASSERT_TRUE(filming.CreateOutput(*device_, scene).ok());

    const gfx::Image output = device_->ReadSurface(*filming.outputTexture(0)->GetSurfaceLevel(0));
    ASSERT_EQ(output.width, 32u);
    // Row 11 is red and row 20 is blue, so the top of the scene lands at the top of the texture;
    // the corner shows the background.
    EXPECT_TRUE(ColorNear(output.At(16, 11), 0xff0000, 2));
    EXPECT_TRUE(ColorNear(output.At(16, 20), 0x0000ff, 2));
    EXPECT_TRUE(ColorNear(output.At(1, 1), 0x000000, 2));

    // Shown blended over green: an output with alpha would let the green through.
    View(main, {0, 0, 0});
    device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff00ff00, 1.0f);
    device_->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    device_->SetRenderState(gfx::RenderState::SrcBlend, uint32_t(gfx::Blend::SrcAlpha));
    device_->SetRenderState(gfx::RenderState::DestBlend, uint32_t(gfx::Blend::InvSrcAlpha));
    // The texture's v = 0 edge is drawn at the top, so red above blue here means the output is
    // shown upright.
    DrawTexturedQuad(-4, -4, 4, 4, 10, CameraOutputTexture(cameras, 2101));
    const gfx::Image shown = device_->ReadBackBuffer();
    EXPECT_TRUE(ColorNear(shown.At(32, 20), 0xff0000, 4));
    EXPECT_TRUE(ColorNear(shown.At(32, 44), 0x0000ff, 4));
    // Black rather than green: the background's alpha did not let the green clear colour show
    // through.
    EXPECT_TRUE(ColorNear(shown.At(32, 2), 0x000000, 4));  // the output's own background
    // Fetching the texture for display marks the output as used.
    EXPECT_TRUE(filming.outputUsed());
}

TEST_F(LightsGlTest, ADoubleBufferedOutputShowsThePreviousFrame) {
    Camera main(0), filming(1);
    Camera* cameras[kCameraSlots] = {&main, &filming};
    MarkerScene scene([this](uint32_t top, uint32_t bottom) { DrawColorQuad(-5, -5, 5, 5, 5, top, bottom); });
    filming.SetRenderToTexture(true);
    filming.SetDoubleBuffered(true);
    filming.SetOutputSize(32);
    filming.Update(0, {});
    const uint32_t colors[] = {0xffff0000, 0xff00ff00, 0xff0000ff};
    // Each frame renders a new colour; from frame 1 on, the displayed texture must show the
    // previous frame's colour.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        scene.top = scene.bottom = colors[frame];
        if (frame == 0)
            ASSERT_TRUE(filming.CreateOutput(*device_, scene).ok());
        else
            ASSERT_TRUE(filming.RenderOutput(*device_, scene).ok());
        // Frame 0 only creates the output and has nothing earlier to show.
        if (frame == 0) continue;
        View(main, {0, 0, 0});
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff000000, 1.0f);
        DrawTexturedQuad(-10, -10, 10, 10, 10, CameraOutputTexture(cameras, 2101));
        // Alpha is masked off because read-back pixels compare as 0xRRGGBB.
        EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), colors[frame - 1] & 0xffffff, 4));
    }
}

TEST_F(LightsGlTest, SymbolsDrawInTheLightsColour) {
    SymbolMeshes symbols;
    ASSERT_TRUE(symbols.Load(*device_, ORV_MEDIA_DIR).ok());
    ASSERT_TRUE(symbols.ready());
    Camera camera;
    View(camera, {0, 0, -10});
    Light light(gfx::LightType::Point);
    light.SetDiffuse({1, 0.5f, 0, 1});
    Light* lights[kLightSlots] = {&light};
    device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff000000, 1.0f);
    ApplyLights(*device_, lights, {}, &symbols);
    // The light is never enabled, yet its symbol is drawn in its diffuse colour: (1, 0.5, 0) reads
    // back as 0xff8000.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), 0xff8000, 2));

    // A camera in slot 3 with a green symbol colour; full white ambient lets that colour show
    // unlit.
    Camera symbol(3);
    symbol.SetSymbolColor(0xff00ff00);
    symbol.SetPosition(0, 0, 0);
    symbol.Update(0, {});
    device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff000000, 1.0f);
    device_->SetRenderState(gfx::RenderState::Ambient, 0xffffffff);
    symbol.DrawSymbol(*device_, symbols);
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), 0x00ff00, 2));
}

TEST_F(LightsGlTest, ACraftedRecordSetLoadsAndDraws) {
    persist::BlockStore cameraRecord;
    // A lens of all zeros, an output block with three nonzero ints, and a three-byte block 10.
    uint8_t lens[28] = {};  // fov 0, aspect 0, planes 0 and 0
    cameraRecord.Put(0, lens);
    uint8_t output[24] = {};
    platform::StoreI32(output + 4, 100000);
    platform::StoreI32(output + 12, 1);
    platform::StoreI32(output + 20, 1);
    cameraRecord.Put(2, output);
    cameraRecord.Put(10, std::vector<uint8_t>{1, 2, 3});
    Camera filming(1);
    ASSERT_TRUE(filming.LoadRecord(cameraRecord.Serialize()));
    // The crafted record still loads and reports an output size of 512.
    EXPECT_EQ(filming.outputSize(), 512);

    Light source(gfx::LightType::Point);
    persist::BlockStore lightRecord;
    ASSERT_EQ(lightRecord.Deserialize(source.SaveRecord()), persist::LoadError::None);
    std::vector<uint8_t> block(lightRecord.Get(0)->begin(), lightRecord.Get(0)->end());
    // An out-of-range type and a one-byte block 1 still load, and the type falls back to
    // Directional.
    platform::StoreU32(block.data(), 7);
    lightRecord.Put(0, block);
    lightRecord.Put(1, std::vector<uint8_t>{0xff});
    Light light;
    ASSERT_TRUE(light.LoadRecord(lightRecord.Serialize()));
    EXPECT_EQ(light.type(), gfx::LightType::Directional);

    CameraTrack track;
    // Key 0 names slot 40, which is not one of the cameras given, and the track still answers
    // camera 0.
    track.Paint(0, 40);
    Camera main(0);
    Camera* cameras[kCameraSlots] = {&main, &filming};
    Light* lights[kLightSlots] = {&light};
    MarkerScene scene([this](uint32_t top, uint32_t bottom) { DrawColorQuad(-5, -5, 5, 5, 5, top, bottom); });
    EXPECT_EQ(track.ActiveCameraAt(0, 6, 0, cameras), 0);
    filming.Update(0, {});
    ASSERT_TRUE(filming.CreateOutput(*device_, scene).ok());
    // Makes no expectations: it passes if loading, rendering, lighting and drawing all complete
    // with the crafted records.
    ApplyLights(*device_, lights, {}, nullptr);
    View(main, {0, 0, 0});
    DrawTexturedQuad(-10, -10, 10, 10, 10, CameraOutputTexture(cameras, 2101));
    DrawLitQuad(-1, -1, 1, 1, 2);
}

}  // namespace
}  // namespace orv::scene

// scene/test/camera_test.cpp
#include "scene/camera.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "anim/animation_clock.h"
#include "persist/block_store.h"
#include "platform/gfx/null_device.h"
#include "platform/little_endian.h"
#include "scene/camera_track.h"
#include "scene/scene_context.h"

namespace orv::scene {
namespace {

using gfx::NullDevice;

// Checks all 16 entries with an absolute tolerance and tags each failure with its row and column.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

// A scene that records what the camera asked of it.
class FakeScene : public OutputScene {
public:
    explicit FakeScene(gfx::Device& device, std::span<Camera* const> cameras) : device_(device), cameras_(cameras) {}
    SceneContext& Context() override { return context; }
    uint32_t BackgroundColor() const override { return 0x22112233; }
    // Records, at the moment of drawing, the device's render target and view transform, the
    // context's activeCamera and what CameraOutputTexture returns for this camera's own id, so
    // tests can see the state the camera set up around the draw.
    void DrawForCamera(Camera& camera) override {
        ++draws;
        drawnBy = &camera;
        target = device_.GetRenderTarget();
        view = device_.GetTransform(gfx::TransformType::View);
        activeCamera = context.activeCamera;
        ownTexture = CameraOutputTexture(cameras_, kCameraTextureBase + camera.slotIndex());
    }

    int draws = 0;
    Camera* drawnBy = nullptr;
    std::shared_ptr<gfx::Surface> target;
    gfx::Matrix view;
    std::optional<Matrix> activeCamera;
    std::shared_ptr<gfx::BaseTexture> ownTexture;
    SceneContext context;

private:
    gfx::Device& device_;
    std::span<Camera* const> cameras_;
};

// A device that can refuse render-target textures.
class RefusingDevice : public NullDevice {
public:
    // Counts every texture request; while refuse is set each one fails instead of reaching
    // NullDevice.
    Result<std::shared_ptr<gfx::Texture>> CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage,
                                                        gfx::Format format) override {
        ++attempts;
        if (refuse) return Error{"no texture memory"};
        return NullDevice::CreateTexture(w, h, levels, usage, format);
    }
    bool refuse = true;
    int attempts = 0;
};

TEST(Camera, DefaultsAndProjection) {
    Camera camera(3);
    EXPECT_EQ(camera.slotIndex(), 3);
    EXPECT_FLOAT_EQ(camera.fov(), 0.7853982f);
    EXPECT_FLOAT_EQ(camera.aspect(), 1.33f);
    EXPECT_EQ(camera.outputSize(), 512);
    EXPECT_EQ(camera.interval(), 1);
    EXPECT_TRUE(camera.drawTexturedObjects());
    // A camera that has never been updated reports a last lens time of -2; a loaded one reports
    // -1.
    EXPECT_FLOAT_EQ(camera.lastLensTime(), -2);

    camera.SetFov(1.0f);
    camera.SetAspect(2.0f);
    camera.SetNear(1.0f);
    camera.SetFar(101.0f);
    camera.BuildProjection();
    // c is the cotangent of half the fov (1.0 / 2 = 0.5) and q is far / (far - near) = 101 / 100;
    // the left-handed perspective puts c / aspect = c / 2 in [0][0], c in [1][1], q and 1 in
    // [2][2] and [2][3], and -near * q in [3][2], which is -q since near is 1.
    const float c = std::cos(0.5f) / std::sin(0.5f), q = 101.0f / 100.0f;
    Matrix expected;
    std::memset(expected.m, 0, sizeof(expected.m));
    expected.m[0][0] = c / 2;
    expected.m[1][1] = c;
    expected.m[2][2] = q;
    expected.m[2][3] = 1;
    expected.m[3][2] = -q;
    ExpectMatrixNear(camera.projection(), expected);
}

TEST(Camera, UpdateGivesViewAsInverseOfLocalAndOrientationWithoutTranslation) {
    Camera camera;
    camera.SetPosition(-10, 3, 0);
    camera.SetDirectionAndUp({1, 0, 0}, {0, 1, 0});
    // Update returns the local matrix; the view is its inverse, so view * local is the identity,
    // and the orientation is the local matrix with the translation removed, sharing its direction
    // row.
    const Matrix local = camera.Update(0.5f, {});
    ExpectMatrixNear(camera.view() * local, Matrix::Identity());
    EXPECT_EQ(camera.orientation().Translation(), Vec3(0.0f));
    EXPECT_EQ(camera.orientation().Row(2), local.Row(2));
    EXPECT_FLOAT_EQ(camera.lastLensTime(), 0.5f);
    // The view maps the camera's position to the origin and its direction to +z.
    const Vec3 ahead = TransformCoord(Vec3(-5, 3, 0), camera.view());
    EXPECT_NEAR(ahead.x, 0, 1e-5);
    EXPECT_NEAR(ahead.z, 5, 1e-5);
}

TEST(Camera, LensTracksApplyOnlyWithLensKeys) {
    auto context = std::make_shared<SceneContext>();
    // With record mode on, setters write keys only when lens keys are enabled; the first SetFov
    // happens while they are off and adds no track.
    anim::RecordMode = true;
    Camera camera;
    camera.SetScene(context);
    camera.SetFov(0.5f);  // lensKeys clear: no key
    EXPECT_FALSE(camera.fovTrack().hasTrack());
    camera.SetLensKeys(true);
    context->time = 1.0;
    camera.SetFov(1.2f);
    camera.SetAspect(2.0f);
    anim::RecordMode = false;
    // Time 1.0 lands on key 6, so keys here are six per unit of time.
    EXPECT_TRUE(camera.fovTrack().track()->Contains(6));

    camera.SetFov(0.3f);
    camera.SetLensKeys(false);
    // With lens keys off, Update keeps the directly set fov 0.3; turned back on, Update at 1.1
    // reads the keyed fov 1.2 and aspect 2 and rebuilds the projection with the default near 0.01
    // and far 10000.
    camera.Update(1.0f, {});
    EXPECT_FLOAT_EQ(camera.fov(), 0.3f);  // keys ignored
    camera.SetLensKeys(true);
    camera.Update(1.1f, {});
    EXPECT_FLOAT_EQ(camera.fov(), 1.2f);
    EXPECT_FLOAT_EQ(camera.aspect(), 2.0f);
    ExpectMatrixNear(camera.projection(), PerspectiveFovLH(1.2f, 2.0f, 0.01f, 10000.0f));
}

TEST(Camera, RecordBlocksAreByteExactAndRoundTrip) {
    Camera camera(2);
    camera.SetFov(1.0f);
    camera.SetAspect(1.5f);
    camera.SetNear(0.5f);
    camera.SetFar(900.0f);
    camera.BuildProjection();
    camera.SetSymbolColor(0x80ff0010);
    camera.SetLensKeys(true);
    camera.SetInterval(7);
    camera.SetOutputSize(256);
    camera.SetDoubleBuffered(true);
    camera.SetDrawTexturedObjects(false);
    camera.SetRenderToTexture(true);
    camera.SetPosition(1, 2, 3);
    camera.fovTrack().SetKey(4, glm::vec4(0.9f, 0, 0, 0));
    const auto saved = camera.SaveRecord();

    persist::BlockStore store;
    ASSERT_EQ(store.Deserialize(saved), persist::LoadError::None);
    // Only blocks 0, 1, 2, 10 and 11 are written, in ascending id order.
    EXPECT_EQ(store.Ids(), (std::vector<int32_t>{0, 1, 2, 10, 11}));
    const auto lens = *store.Get(0);
    // The lens block is 28 bytes: fov at 0, far at 12, the symbol colour at 16, a float holding 6
    // here at 20 and the lens-keys flag at 24.
    ASSERT_EQ(lens.size(), 28u);
    EXPECT_FLOAT_EQ(platform::LoadF32(lens.data()), 1.0f);
    EXPECT_FLOAT_EQ(platform::LoadF32(lens.data() + 12), 900.0f);
    EXPECT_EQ(platform::LoadU32(lens.data() + 16), 0x80ff0010u);
    EXPECT_FLOAT_EQ(platform::LoadF32(lens.data() + 20), 6.0f);
    EXPECT_EQ(platform::LoadI32(lens.data() + 24), 1);
    const auto output = *store.Get(2);
    ASSERT_EQ(output.size(), 24u);
    // The output block is six int32 words: interval 7 and size 256 first, then four flag words
    // reading 0, 1, 0, 1 for the flags set above.
    const int32_t fields[] = {7, 256, 0, 1, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(platform::LoadI32(output.data() + 4 * i), fields[i]) << i;

    Camera again(2);
    ASSERT_TRUE(again.LoadRecord(saved));
    // Saving the loaded camera reproduces the bytes exactly, so every field of the record survives
    // a load.
    EXPECT_EQ(again.SaveRecord(), saved);
    EXPECT_FLOAT_EQ(again.lastLensTime(), -1);
    EXPECT_EQ(again.position(), Vec3(1, 2, 3));
    ExpectMatrixNear(again.projection(), camera.projection());
}

// A camera record with the given lens and output blocks.
std::vector<uint8_t> CameraRecord(float fov, float aspect, float nearPlane, float farPlane, int32_t size,
                                  int32_t interval = 1) {
    // Writes only blocks 0 and 2; lens bytes 16 to 27 stay zero, output words 2 to 4 stay zero and
    // word 5 is set to 1.
    persist::BlockStore store;
    uint8_t lens[28] = {};
    platform::StoreF32(lens, fov);
    platform::StoreF32(lens + 4, aspect);
    platform::StoreF32(lens + 8, nearPlane);
    platform::StoreF32(lens + 12, farPlane);
    store.Put(0, lens);
    uint8_t output[24] = {};
    platform::StoreI32(output, interval);
    platform::StoreI32(output + 4, size);
    platform::StoreI32(output + 20, 1);
    store.Put(2, output);
    return store.Serialize();
}

TEST(Camera, StoredValuesOutOfRangeFallBackToDefaults) {
    const float pi = std::numbers::pi_v<float>, nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        float fov, aspect, nearPlane, farPlane;
        int32_t size, interval;
    };
    // Each case names the stored values and the values expected after loading: fov 0, pi or NaN
    // fall back to 0.7853982; aspect 0 or below falls back to 1.33; near equal to or beyond far
    // resets both to 0.01 and 10000; sizes 100000, 100, 16 and -512 become 512 while 64, 32 and
    // 1024 are kept; interval 99 becomes 50.
    const Case cases[] = {
        {"all valid", CameraRecord(1.0f, 2.0f, 1, 50, 64, 3), 1.0f, 2.0f, 1, 50, 64, 3},
        {"fov 0", CameraRecord(0, 2.0f, 1, 50, 1024), 0.7853982f, 2.0f, 1, 50, 1024, 1},
        {"fov pi", CameraRecord(pi, 2.0f, 1, 50, 32), 0.7853982f, 2.0f, 1, 50, 32, 1},
        {"fov NaN, aspect 0", CameraRecord(nan, 0, 1, 50, 512), 0.7853982f, 1.33f, 1, 50, 512, 1},
        {"negative aspect", CameraRecord(1, -1, 1, 50, 512), 1, 1.33f, 1, 50, 512, 1},
        {"near equals far", CameraRecord(1, 1, 5, 5, 512), 1, 1, 0.01f, 10000, 512, 1},
        {"near beyond far", CameraRecord(1, 1, 9, 5, 512), 1, 1, 0.01f, 10000, 512, 1},
        {"size 100000", CameraRecord(1, 1, 1, 5, 100000), 1, 1, 1, 5, 512, 1},
        {"size 100", CameraRecord(1, 1, 1, 5, 100), 1, 1, 1, 5, 512, 1},
        {"size 16", CameraRecord(1, 1, 1, 5, 16), 1, 1, 1, 5, 512, 1},
        {"negative size, interval 99", CameraRecord(1, 1, 1, 5, -512, 99), 1, 1, 1, 5, 512, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera;
        ASSERT_TRUE(camera.LoadRecord(c.record));
        EXPECT_FLOAT_EQ(camera.fov(), c.fov);
        EXPECT_FLOAT_EQ(camera.aspect(), c.aspect);
        EXPECT_FLOAT_EQ(camera.nearPlane(), c.nearPlane);
        EXPECT_FLOAT_EQ(camera.farPlane(), c.farPlane);
        EXPECT_EQ(camera.outputSize(), c.size);
        EXPECT_EQ(camera.interval(), c.interval);
        // Every projection entry must be finite, so no fallback combination divides by zero or
        // produces NaN.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(camera.projection().m[r][k]));
    }
}

TEST(Camera, MissingBlocksKeepFieldsAndBadBytesAreRefused) {
    Camera camera;
    camera.SetOutputSize(128);
    camera.SetFov(1.0f);
    persist::BlockStore empty;
    // A record with no blocks loads successfully and leaves every field at its earlier value.
    EXPECT_TRUE(camera.LoadRecord(empty.Serialize()));
    EXPECT_EQ(camera.outputSize(), 128);
    EXPECT_FLOAT_EQ(camera.fov(), 1.0f);
    const uint8_t junk[] = {0xff, 0xff, 0xff, 0x7f, 1, 2};
    // Bytes that do not parse as a block store make LoadRecord return false.
    EXPECT_FALSE(camera.LoadRecord(junk));
}

TEST(CameraOutput, RendersIntoItsTargetAndRestoresTheDevice) {
    NullDevice device(64, 64);
    Camera camera(1);
    // The camera sits in slot 1, so its output is found through the slot array, not through the
    // camera directly.
    Camera* cameras[kCameraSlots] = {nullptr, &camera};
    FakeScene scene(device, cameras);
    const Matrix mainCamera = Translation(0, 0, -10);
    SceneContext& context = scene.Context();
    context.activeCamera = mainCamera;
    context.time = 2.5;
    camera.SetPosition(0, 0, -5);
    camera.Update(0, {});
    const gfx::Matrix view = gfx::Translation(1, 2, 3);
    device.SetTransform(gfx::TransformType::View, view);
    const auto backBuffer = device.GetRenderTarget();

    EXPECT_TRUE(camera.CreateOutput(device, scene).ok());
    // With render to texture off, CreateOutput succeeds but makes no texture and draws nothing.
    EXPECT_EQ(scene.draws, 0);  // render to texture is off
    EXPECT_EQ(camera.outputTexture(0), nullptr);

    camera.SetRenderToTexture(true);
    camera.SetOutputSize(64);
    // With it on, CreateOutput makes the texture and renders into it once straight away.
    ASSERT_TRUE(camera.CreateOutput(device, scene).ok());
    EXPECT_EQ(scene.draws, 1);
    EXPECT_EQ(scene.drawnBy, &camera);
    // During the draw the context's active camera is this camera's local matrix; afterwards the
    // main camera and the time are back as they were.
    EXPECT_EQ(scene.activeCamera, camera.local());
    EXPECT_EQ(context.activeCamera, mainCamera);
    EXPECT_EQ(context.time, 2.5);
    ASSERT_NE(camera.outputTexture(0), nullptr);
    EXPECT_EQ(camera.outputTexture(0)->Width(), 64u);
    EXPECT_EQ(camera.outputTexture(0)->GetFormat(), gfx::Format::X8R8G8B8);  // no alpha
    EXPECT_NE(scene.target, backBuffer);
    EXPECT_EQ(scene.view, camera.view());
    // While single-buffered, the camera's own id yields null during its own draw, so it never
    // samples the texture it is rendering into.
    EXPECT_EQ(scene.ownTexture, nullptr);  // its own single-buffered output is the target
    EXPECT_FALSE(camera.outputUsed());
    // The back buffer and view transform set before the call are restored on the device after it.
    EXPECT_EQ(device.GetRenderTarget(), backBuffer);
    EXPECT_EQ(device.GetTransform(gfx::TransformType::View), view);
    // The first recorded call is the clear, using the scene's background colour.
    EXPECT_EQ(device.Calls().front().clearColor, 0x22112233u);

    // 2101 is slot 1's id here, and looking a texture up marks the output as used.
    EXPECT_EQ(CameraOutputTexture(cameras, 2101), camera.outputTexture(0));
    EXPECT_TRUE(camera.outputUsed());
    // Ids for an empty slot, past the last slot and below the first slot all give null.
    EXPECT_EQ(CameraOutputTexture(cameras, 2100), nullptr);
    EXPECT_EQ(CameraOutputTexture(cameras, 2120), nullptr);
    EXPECT_EQ(CameraOutputTexture(cameras, 2099), nullptr);
}

TEST(CameraOutput, DoubleBufferedShowsThePreviousImage) {
    NullDevice device(64, 64);
    Camera camera(0);
    Camera* cameras[] = {&camera};
    FakeScene scene(device, cameras);
    camera.SetRenderToTexture(true);
    camera.SetDoubleBuffered(true);
    camera.SetOutputSize(32);
    ASSERT_TRUE(camera.CreateOutput(device, scene).ok());
    // After the first render the camera writes into texture 1 next while texture 0, the finished
    // image, is what other lookups see and what it may film itself.
    EXPECT_EQ(camera.currentOutput(), 1);
    EXPECT_EQ(scene.ownTexture, camera.outputTexture(0));  // it may film its previous image
    EXPECT_EQ(CameraOutputTexture(cameras, 2100), camera.outputTexture(0));
    ASSERT_TRUE(camera.RenderOutput(device, scene).ok());
    // Each render swaps the two, so the visible texture is always the one currentOutput does not
    // name.
    EXPECT_EQ(camera.currentOutput(), 0);
    EXPECT_EQ(CameraOutputTexture(cameras, 2100), camera.outputTexture(1));
}

TEST(CameraOutput, AFailedCreationRendersNothingAndDoesNotLoop) {
    RefusingDevice device;
    Camera camera;
    Camera* cameras[] = {&camera};
    FakeScene scene(device, cameras);
    camera.SetRenderToTexture(true);
    EXPECT_FALSE(camera.CreateOutput(device, scene).ok());
    EXPECT_FALSE(camera.RenderOutput(device, scene).ok());
    EXPECT_EQ(scene.draws, 0);
    // One attempt by CreateOutput and one by RenderOutput: a failed creation is retried once per
    // call, never in a loop.
    EXPECT_EQ(device.attempts, 2);
    EXPECT_EQ(CameraOutputTexture(cameras, 2100), nullptr);

    device.refuse = false;  // a later render creates the missing output and renders once
    EXPECT_TRUE(camera.RenderOutput(device, scene).ok());
    EXPECT_EQ(scene.draws, 1);
}

TEST(CameraOutput, DueEveryIntervalFrames) {
    Camera camera;
    camera.SetRenderToTexture(true);
    camera.SetInterval(3);
    // Output is due on frames divisible by the interval: 0 and 6 with interval 3, not 1; an
    // interval of 0 is never due.
    EXPECT_TRUE(camera.OutputDue(0));
    EXPECT_FALSE(camera.OutputDue(1));
    EXPECT_TRUE(camera.OutputDue(6));
    camera.SetInterval(0);
    EXPECT_FALSE(camera.OutputDue(0));
}

TEST(CameraTrack, SwitchesToThePaintedCameraAndBackToCameraZero) {
    Camera c0(0), c2(2);
    Camera* cameras[kCameraSlots] = {&c0, nullptr, &c2};
    CameraTrack track;
    for (int32_t k = 10; k <= 20; ++k) track.Paint(k, 2);
    track.Paint(30, 40);  // no such slot
    track.Paint(31, 1);   // empty slot
    track.Paint(32, -3);
    // Frames are time times 6.0: time 2.0 is frame 12, painted slot 2; time 4.0 is frame 24,
    // unpainted, so control returns to camera 0 even when 2 was current.
    EXPECT_EQ(track.ActiveCameraAt(2.0, 6.0, 0, cameras), 2);
    EXPECT_EQ(track.ActiveCameraAt(4.0, 6.0, 2, cameras), 0);
    EXPECT_EQ(track.ActiveCameraAt(10 / 6.0, 6.0, 0, cameras), 2);
    // The small offset keeps the frame from rounding below 20 or 21; frame 20 is still painted and
    // frame 21 is not.
    EXPECT_EQ(track.ActiveCameraAt(20 / 6.0 + 0.01, 6.0, 0, cameras), 2);
    EXPECT_EQ(track.ActiveCameraAt(21 / 6.0 + 0.01, 6.0, 2, cameras), 0);
    // Frames painted with slot 40, the empty slot 1 or -3 keep the current camera, 2, instead of
    // switching.
    for (double t : {30 / 6.0, 31 / 6.0, 32 / 6.0}) EXPECT_EQ(track.ActiveCameraAt(t + 0.01, 6.0, 2, cameras), 2) << t;

    CameraTrack loaded;
    EXPECT_TRUE(loaded.Load(track.Save()));
    // Saving and loading keeps painted slots exactly, invalid ones included.
    EXPECT_EQ(loaded.SlotAt(30), 40);
    EXPECT_EQ(loaded.SlotAt(32), -3);
    const uint8_t bad[] = {9, 0, 0, 0};
    EXPECT_FALSE(loaded.Load(bad));
    // A failed load leaves the track empty, not half-filled.
    EXPECT_TRUE(loaded.track().empty());
}

TEST(CameraTrack, NextCameraWraps) {
    Camera c0(0), c5(5), c19(19);
    Camera* cameras[kCameraSlots] = {};
    cameras[0] = &c0;
    cameras[5] = &c5;
    cameras[19] = &c19;
    // NextCamera moves to the next occupied slot, wrapping from 19 to 0; a lone camera returns
    // itself.
    EXPECT_EQ(NextCamera(0, cameras), 5);
    EXPECT_EQ(NextCamera(5, cameras), 19);
    EXPECT_EQ(NextCamera(19, cameras), 0);
    Camera* alone[kCameraSlots] = {&c0};
    EXPECT_EQ(NextCamera(0, alone), 0);
}

}  // namespace
}  // namespace orv::scene

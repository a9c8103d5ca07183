// fuzz/camera_light_fuzz.cpp
// Loads arbitrary bytes as a camera record, a light record and a camera track. Whatever loads
// must save to a record that loads and saves to the same bytes, and must update, light, render
// its output and switch cameras without harm.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/gfx/null_device.h"
#include "scene/camera.h"
#include "scene/camera_track.h"
#include "scene/light.h"
#include "scene/scene_context.h"

using namespace orv;
using namespace orv::scene;

namespace {

// Aborting turns a broken invariant into a crash that the fuzzer records.
void Check(bool ok) {
    if (!ok) std::abort();
}

// A scene that draws nothing: for each camera it only looks up that camera's output texture, so
// the lookup runs while that camera is rendering.
class EmptyScene : public OutputScene {
public:
    explicit EmptyScene(std::span<Camera* const> cameras) : cameras_(cameras) {}
    SceneContext& Context() override { return context_; }
    uint32_t BackgroundColor() const override { return 0x22000000; }
    void DrawForCamera(Camera& camera) override {
        (void)CameraOutputTexture(cameras_, kCameraTextureBase + camera.slotIndex());
    }

private:
    std::span<Camera* const> cameras_;
    SceneContext context_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);

    // Slot 1 matches its place in cameras below, where main fills slot 0.
    Camera camera(1);
    if (camera.LoadRecord(bytes)) {
        const std::vector<uint8_t> saved = camera.SaveRecord();
        Camera again(1);
        Check(again.LoadRecord(saved));
        Check(again.SaveRecord() == saved);
    }
    Light light;
    if (light.LoadRecord(bytes)) {
        const std::vector<uint8_t> saved = light.SaveRecord();
        Light again;
        Check(again.LoadRecord(saved));
        Check(again.SaveRecord() == saved);
    }
    // The result is ignored, so a refused track still drives the camera switching below.
    CameraTrack track;
    (void)track.Load(bytes);

    gfx::NullDevice device(64, 64);
    Camera main(0);
    // Every slot past the first two is null, so any camera the track selects must be one of these
    // two for the check below to pass.
    Camera* cameras[kCameraSlots] = {&main, &camera};
    Light* lights[kLightSlots] = {&light};
    EmptyScene scene(cameras);
    int32_t active = 0;
    for (int frame = 0; frame < 3; ++frame) {
        // Three frames at t = 0, 1/6 and 1/3.
        const float t = float(frame) / 6.0f;
        active = track.ActiveCameraAt(t, scene.Context().keysPerSecond, active, cameras);
        Check(active >= 0 && active < kCameraSlots && cameras[active]);
        const anim::FrameTime time{frame / 60.0, 1 / 60.0};
        main.Update(t, time);
        camera.Update(t, time);
        ApplyLights(device, lights, {t, time}, nullptr);
        (void)(frame == 0 ? camera.CreateOutput(device, scene) : camera.RenderOutput(device, scene));
        (void)CameraOutputTexture(cameras, kCameraTextureBase + 1);
    }
    return 0;
}

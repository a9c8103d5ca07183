// fuzz/effects_fuzz_painter.h
#pragma once

#include <memory>

#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "scene/device_resources.h"
#include "scene/object_drawer.h"
#include "scene/painter.h"

namespace orv::fuzz {

// Draws special objects on a NullDevice: world matrices go to the device, boxes are plain meshes
// with bounds, and every point is visible from the middle of the view.
class NullPainter : public scene::Painter {
public:
    NullPainter() { (void)resources_.DeviceCreated(device_); }
    scene::Matrix World() const override { return device_.GetTransform(gfx::TransformType::World); }
    void SetWorld(const scene::Matrix& world) override { device_.SetTransform(gfx::TransformType::World, world); }
    void DrawMesh(scene::Frame&, const scene::DrawTime&, bool) override {}
    scene::DeviceResources* resources() override { return &resources_; }
    bool PointVisible(const scene::Vec3&, float& closeness) override {
        closeness = 1.0f;
        return true;
    }
    std::unique_ptr<scene::Mesh> CreateBoxMesh(std::string_view name, const scene::Vec3& size) override {
        auto mesh = std::make_unique<scene::Mesh>(name);
        mesh->meshBounds.min = -size * 0.5f;
        mesh->meshBounds.max = size * 0.5f;
        mesh->meshBounds.size = size;
        return mesh;
    }

    // Draws `owner`'s kind for `frames` frames of 1/30 s, the camera 20 units before the origin.
    void DrawFrames(scene::Frame& owner, int frames) {
        auto context = std::make_shared<scene::SceneContext>();
        context->activeCamera = math::Translation(0, 0, -20);
        owner.SetSceneForTree(context);
        for (int i = 0; i < frames; ++i) {
            scene::DrawTime time;
            time.scene = float(i) / 30.0f;
            time.frame = {double(i) / 30.0, 1.0 / 30.0};
            owner.UpdateCombinedMatrices(time, math::Matrix::Identity(), true);
            owner.extension()->Update(drawer_, time, 0, 1, 1);
        }
    }

private:
    gfx::NullDevice device_{64, 64};
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    scene::ObjectDrawer drawer_{*this, prompter_};
};

}  // namespace orv::fuzz

// render/device_painter.h
#pragma once

#include <utility>

#include "platform/gfx/device.h"
#include "render/picking.h"
#include "scene/device_resources.h"
#include "scene/material.h"
#include "scene/painter.h"
#include "scene/texture_wrap.h"

namespace orv::render {

// What drawing frames with bound materials needs besides the device: the scene's materials,
// where stage textures come from, the scene's shared texture wrap and its state for the frame.
struct MaterialScene {
    const scene::MaterialList* materials = nullptr;  // null: frames draw with their own materials
    scene::StageTextures* textures = nullptr;
    scene::TextureWrap* sharedWrap = nullptr;
    double keysPerSecond = 6.0;
    int32_t drawPass = 0;  // non-zero in a mirror view
    bool fogEnabled = false;
    bool aquariumMode = false;
    double aquariumSpeed = 1.0;
};

// Where the scene meets the graphics device: world transforms, meshes drawn with their own
// materials and textures, and frames drawn once per enabled pass of their bound material.
class DevicePainter : public scene::Painter {
public:
    explicit DevicePainter(gfx::Device& device) : device_(device) {}

    void SetMaterialScene(const MaterialScene& scene) { scene_ = scene; }
    const MaterialScene& materialScene() const { return scene_; }
    // Where the meshes the frames ask for are kept (a mirror's square); none makes no meshes.
    void SetResources(scene::DeviceResources* resources) { resources_ = resources; }
    scene::DeviceResources* resources() override { return resources_; }

    scene::Matrix World() const override;
    void SetWorld(const scene::Matrix& world) override;
    // A binding in use whose slot holds a material applies, with one row per pass.
    scene::MaterialPlan PlanMaterial(scene::Frame& frame, const scene::DrawTime& time) override;
    // Applies the row's wraps (when the pass uses them) and the pass. A disabled pass is skipped,
    // a pass held back by a texture that is not ready stops the frame, and a transparent first
    // pass defers the frame unless it is set not to sort.
    scene::RowResult BeginEffectRow(scene::Frame& frame, const scene::DrawTime& time, int32_t row) override;
    void EndEffectRows(scene::Frame& frame) override;
    // Draws the frame's mesh at the frame's combined matrix. Within a material's row the mesh
    // brings its own textures for a Null pass and a pass whose stage names "Default Texture", and
    // its own materials for a Null pass and a "Default Texture" pass without colours of its own;
    // outside a row its own textures always and its own materials when `ownMaterials`.
    void DrawMesh(scene::Frame& frame, const scene::DrawTime& time, bool ownMaterials) override;
    void RestoreDefaultState(int32_t drawPass) override;
    // The occlusion test of Picker::PointVisible against the scene being drawn, seen from its
    // active camera on the device's viewport; visible at closeness 0 without a scene or camera.
    bool PointVisible(const scene::Vec3& point, float& closeness) override;
    // The scene PointVisible tests against; null for none. Returns the one before.
    const scene::Scene* SetVisibilityScene(const scene::Scene* scene) { return std::exchange(visibilityScene_, scene); }
    // A box of `size` in the resources' mesh, with a white material; null without resources.
    std::unique_ptr<scene::Mesh> CreateBoxMesh(std::string_view name, const scene::Vec3& size) override;
    std::unique_ptr<scene::Mesh> CreateShapeMesh(std::string_view name, mesh::Mesh shape) override;

private:
    const scene::Material* BoundMaterial(const scene::Frame& frame) const;
    // What a pass applies and draws with at `time`.
    scene::PassContext Context(const scene::DrawTime& time);

    gfx::Device& device_;
    scene::DeviceResources* resources_ = nullptr;
    MaterialScene scene_;
    scene::ShaderEffect* rowPass_ = nullptr;  // the pass of the row being drawn
    const scene::Scene* visibilityScene_ = nullptr;
    Picker picker_;  // scratch of the occlusion tests
};

}  // namespace orv::render

// render/device_painter.cpp
#include "render/device_painter.h"

#include "platform/mesh/shapes.h"
#include "scene/effect_mesh.h"
#include "scene/exclusive_phase.h"
#include "scene/frame.h"
#include "scene/model_mesh.h"
#include "scene/texture_shader.h"

namespace orv::render {

// Implements the scene's painter on a graphics device: transforms and meshes go straight to the
// device, and a frame with a bound material is drawn in rows, one per pass. BeginEffectRow applies
// the pass of each row and records it in rowPass_. DrawMesh reads rowPass_ to decide whose
// textures and materials the mesh uses, and EndEffectRows clears it and resets device states.
// Context gathers what every pass needs, adding the resources' programs and textures when
// resources are set.
scene::Matrix DevicePainter::World() const {
    return device_.GetTransform(gfx::TransformType::World);
}

void DevicePainter::SetWorld(const scene::Matrix& world) {
    device_.SetTransform(gfx::TransformType::World, world);
}

const scene::Material* DevicePainter::BoundMaterial(const scene::Frame& frame) const {
    const scene::MaterialBinding* binding = frame.materialBinding();
    // With no material list, no binding, a binding not in use, or a slot of 0 or less, the frame
    // draws with its own materials.
    if (!scene_.materials || !binding || !binding->use || binding->slot <= 0) return nullptr;
    return scene_.materials->at(binding->slot);
}

scene::MaterialPlan DevicePainter::PlanMaterial(scene::Frame& frame, const scene::DrawTime&) {
    const scene::Material* material = BoundMaterial(frame);
    if (!material) return {};
    return {true, false, material->passCount()};
}

scene::RowResult DevicePainter::BeginEffectRow(scene::Frame& frame, const scene::DrawTime& time, int32_t row) {
    // Cleared first, so a skipped or stopped row leaves no pass behind for DrawMesh to read.
    rowPass_ = nullptr;
    const scene::Material* material = BoundMaterial(frame);
    scene::ShaderEffect* pass = material ? material->pass(row) : nullptr;
    if (!pass) return scene::RowResult::Skip;
    // Wraps are applied before the enabled test, so even a disabled pass gets its wraps applied.
    if (pass->useWraps) {
        frame.materialBinding()->ApplyWraps(device_, row, time.frame.delta, scene_.sharedWrap, scene_.aquariumSpeed);
    }
    if (!pass->enabled) return scene::RowResult::Skip;
    scene::PassContext context = Context(time);
    pass->Apply(context);
    if (pass->skip) return scene::RowResult::Stop;
    rowPass_ = pass;
    // Only the first row decides deferral, and a transparent pass without a fixed-function shader
    // always defers.
    if (row == 0 && pass->transparent) {
        const scene::TextureShader* shader = pass->fixedFunction();
        if (!shader || !shader->noSort) return scene::RowResult::Defer;
    }
    return scene::RowResult::Draw;
}

void DevicePainter::EndEffectRows(scene::Frame&) {
    rowPass_ = nullptr;
    scene::ResetDeviceStates(device_, scene_.drawPass, scene_.fogEnabled);
}

void DevicePainter::DrawMesh(scene::Frame& frame, const scene::DrawTime& time, bool ownMaterials) {
    scene::Mesh* mesh = frame.mesh();
    if (!mesh || scene::ExclusivePhaseActive()) return;  // an aquarium is setting up its fish
    bool ownTextures = true;
    // Example: a Null pass makes the mesh use its own textures and materials, whatever
    // ownMaterials was.
    if (rowPass_) {
        const bool null = rowPass_->kind() == scene::PassKind::Null;
        ownTextures = null || rowPass_->useMeshTextures;
        ownMaterials = null || (rowPass_->useMeshTextures && !rowPass_->ownMaterial);
    }
    SetWorld(frame.combined());
    if (rowPass_ && rowPass_->drawsEffectMesh()) {
        // The effect kinds draw the mesh rebuilt for them, with its own subset colours; one that
        // cannot be rebuilt draws as the mesh.
        if (scene::EffectMesh* clone = mesh->EffectClone(rowPass_->kind())) {
            scene::PassContext context = Context(time);
            rowPass_->DrawSubset(context, *clone, true);
            return;
        }
    }
    mesh->Render(device_, time.frame, ownMaterials, ownTextures);
}

scene::PassContext DevicePainter::Context(const scene::DrawTime& time) {
    scene::PassContext context{device_, double(time.scene), scene_.keysPerSecond, scene_.drawPass,
                               scene_.aquariumMode, scene_.textures};
    if (resources_) {
        context.programs = &resources_->effectPrograms();
        context.textureList = &resources_->textures();
    }
    return context;
}

std::unique_ptr<scene::Mesh> DevicePainter::CreateBoxMesh(std::string_view name, const scene::Vec3& size) {
    // Without resources no mesh is made, since the mesh is built into them.
    if (!resources_) return nullptr;
    auto shape = mesh::CreateBox(size.x, size.y, size.z);
    if (!shape.ok()) return nullptr;
    return CreateShapeMesh(name, std::move(*shape));
}

std::unique_ptr<scene::Mesh> DevicePainter::CreateShapeMesh(std::string_view name, mesh::Mesh shape) {
    if (!resources_) return nullptr;
    auto made = std::make_unique<scene::ModelMesh>(name, *resources_);
    if (!made->LoadFromShape(std::move(shape)).ok()) return nullptr;
    made->RestoreDeviceObjects();
    return made;
}

void DevicePainter::RestoreDefaultState(int32_t drawPass) {
    // Does nothing without a material list, unlike EndEffectRows, which always resets.
    if (scene_.materials) scene::ResetDeviceStates(device_, drawPass, scene_.fogEnabled);
}

bool DevicePainter::PointVisible(const scene::Vec3& point, float& closeness) {
    // Set to 0 first, so every early return reports visible at closeness 0; otherwise only the
    // picker sets it.
    closeness = 0.0f;
    if (!visibilityScene_) return true;
    const std::optional<ViewSetup> view = ActiveCameraView(*visibilityScene_, device_.GetViewport());
    if (!view) return true;
    return picker_.PointVisible(*visibilityScene_, point, *view, closeness);
}

}  // namespace orv::render

// scene/object_kind.cpp
#include "scene/object_kind.h"

#include <array>

#include "scene/object_extension.h"
#include "scene/lens_flare.h"
#include "scene/particle_system.h"
#include "scene/plane_mirror.h"
#include "scene/scene_link.h"
#include "scene/skinned_model.h"
#include "scene/text3d.h"

namespace orv::scene {
namespace {

// All ten ExtensionOperation bits, 1 << 0 through 1 << 9, set together.
constexpr uint16_t kAll = 0x3ff;

// A row's index is also its factory slot in Registry, so a row's position in this table must match
// the slot its factory is assigned to.
constexpr KindInfo kKinds[] = {
    {ObjectKind::Text3D, "3D Text", "3D Text Frame", kSettings | kOwner | kAttach | kUpdate | kSaveSettings | kLoadSettings},
    {ObjectKind::PlaneMirror, "Plane Mirror", nullptr, kSettings | kOwner | kAttach | kUpdate},
    {ObjectKind::ParticleSystem, "Particle System", "Particle System",
     kListTracks | kSettings | kOwner | kAttach | kUpdate | kSaveSettings | kLoadSettings},
    {ObjectKind::LensFlare, "Lens Flare", "Lens Flare",
     kSettings | kOwner | kAttach | kUpdate | kSaveSettings | kLoadSettings | kRestoreDeviceObjects |
         kInvalidateDeviceObjects},
    {ObjectKind::SkinnedMesh, "Load Skined Mesh", "Skinned Mesh", kAll & ~kDestroy},
    {ObjectKind::SceneAsObject, "Load Scene As Object", "Scene: not specified",
     kAll & ~(kDestroy | kInvalidateDeviceObjects)},
    {ObjectKind::Aquarium, "Aquarium", "Aquarium ", kAll & ~kSaveSettings},
    {ObjectKind::Kupus, "Kupus", "Kupus", kAll},
    {ObjectKind::Plant, "Plant", "Plant", kAll},
    {ObjectKind::Clam, "Clam", "Clam", kAll},
};

// Rows 6 to 9 (Aquarium, Kupus, Plant and Clam) start without a factory. Until RegisterKind fills
// them, CreateExtension returns null for these kinds and ExtensionForRecord keeps them as
// OpaqueExtension.
struct Registry {
    std::array<ExtensionFactory, std::size(kKinds)> factories{};
    Registry() {
        factories[0] = &MakeText3D;
        factories[1] = &MakePlaneMirror;
        factories[2] = &MakeParticleSystem;
        factories[3] = &MakeLensFlare;
        factories[4] = &MakeSkinnedMeshObject;
        factories[5] = &MakeSceneObjectLink;
    }
};

Registry& TheRegistry() {
    // A function-local static is built on the first call, so a RegisterKind call made during
    // start-up finds the registry already constructed.
    static Registry registry;
    return registry;
}

// Linear search by code; a code not in the table, such as 111, gives -1.
int IndexOf(int32_t code) {
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        if (int32_t(kKinds[i].kind) == code) return int(i);
    }
    return -1;
}

}  // namespace

std::span<const KindInfo> Kinds() { return kKinds; }

const KindInfo* FindKind(int32_t code) {
    const int i = IndexOf(code);
    return i < 0 ? nullptr : &kKinds[i];
}

void RegisterKind(ObjectKind kind, ExtensionFactory factory) {
    const int i = IndexOf(int32_t(kind));
    // A kind without a row is ignored without error.
    if (i >= 0) TheRegistry().factories[i] = factory;
}

std::unique_ptr<ObjectExtension> CreateExtension(int32_t code) {
    const int i = IndexOf(code);
    // An unknown code and an empty factory slot both give null.
    if (i < 0 || !TheRegistry().factories[i]) return nullptr;
    return TheRegistry().factories[i]();
}

std::unique_ptr<ObjectExtension> ExtensionForRecord(int32_t code) {
    // Code 0 gives no extension. A code that cannot be created, such as 111, becomes
    // OpaqueExtension(111), which keeps its code and settings bytes.
    if (code == int32_t(ObjectKind::None)) return nullptr;
    if (auto extension = CreateExtension(code)) return extension;
    return std::make_unique<OpaqueExtension>(code);
}

}  // namespace orv::scene

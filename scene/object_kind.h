// scene/object_kind.h
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace orv::scene {

class ObjectExtension;

// The special object kinds; the codes are stored in object records.
enum class ObjectKind : int32_t {
    None = 0,
    Text3D = 101,
    PlaneMirror = 102,
    ParticleSystem = 103,
    LensFlare = 104,
    SkinnedMesh = 105,
    SceneAsObject = 106,
    Aquarium = 110,
    Kupus = 112,
    Plant = 113,
    Clam = 114,
};

// The operations of ObjectExtension, as bits of KindInfo::provides.
enum ExtensionOperation : uint16_t {
    kListTracks = 1 << 0,
    kSettings = 1 << 1,
    kOwner = 1 << 2,
    kAttach = 1 << 3,
    kUpdate = 1 << 4,
    kSaveSettings = 1 << 5,
    kLoadSettings = 1 << 6,
    kDestroy = 1 << 7,
    kRestoreDeviceObjects = 1 << 8,
    kInvalidateDeviceObjects = 1 << 9,
};

// One row of the kind table.
struct KindInfo {
    ObjectKind kind;
    const char* menuCommand;  // the insert command's text
    const char* displayName;  // what Attach writes into the owner's frame name; null: none
    uint16_t provides;        // ExtensionOperation bits the kind implements
};

// Every kind, in code order.
std::span<const KindInfo> Kinds();
// The row of `code`; null for a code that is not a kind (111 "Worm" among them).
const KindInfo* FindKind(int32_t code);

// Makes the extension of a kind; null when it cannot be created.
using ExtensionFactory = std::unique_ptr<ObjectExtension> (*)();
// Installs the factory of a kind (the layer that implements the kind calls it once at start-up);
// null removes it. The plane mirror is built in.
void RegisterKind(ObjectKind kind, ExtensionFactory factory);
// A new extension of the kind `code`; null for an unknown or unavailable kind.
std::unique_ptr<ObjectExtension> CreateExtension(int32_t code);
// The extension a stored kind code loads into: the kind's own when it can be created, an
// OpaqueExtension keeping the code otherwise; null for 0 (no kind).
std::unique_ptr<ObjectExtension> ExtensionForRecord(int32_t code);

}  // namespace orv::scene

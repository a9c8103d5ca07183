// scene/device_resources.cpp
#include "scene/device_resources.h"

#include <iostream>

#include "platform/main_thread.h"
#include "scene/model_mesh.h"

namespace orv::scene {

Status DeviceResources::DeviceCreated(gfx::Device& device) {
    // Any device still held is dropped first; DeviceLost returns at once when there is none.
    DeviceLost();
    // device_ is set before the meshes restore, so MeshRestored puts them into meshes_ instead of
    // back into lostMeshes_.
    device_ = &device;
    textures_.DeviceCreated(device);
    Status status;
    // Only the symbol load reports a status here; a symbol error does not stop the meshes from
    // restoring.
    if (!symbolFolder_.empty()) status = symbols_.Load(device, symbolFolder_, symbolLoader_);
    // Restoring adds each mesh to `meshes_` again.
    const std::unordered_set<ModelMesh*> lost = std::move(lostMeshes_);
    // The moved-from set is cleared so that it is surely empty before the restores add meshes to
    // it.
    lostMeshes_.clear();
    for (ModelMesh* mesh : lost) mesh->RestoreDeviceObjects();
    return status;
}

void DeviceResources::DeviceLost() {
    if (device_ == nullptr) return;
    // Invalidating removes each mesh from `meshes_`; they are remembered once it is done.
    const std::unordered_set<ModelMesh*> holding = std::move(meshes_);
    // Cleared after the move so that the MeshInvalidated calls below erase from an empty set.
    meshes_.clear();
    for (ModelMesh* mesh : holding) mesh->InvalidateDeviceObjects();
    // Meshes are remembered only after the loop, because MeshInvalidated erases each one from both
    // sets while the loop runs.
    lostMeshes_.insert(holding.begin(), holding.end());
    symbols_.Release();
    effectPrograms_.DeviceLost();
    textures_.DeviceLost();
    // Cleared last so that every release above still runs while a device is known.
    device_ = nullptr;
}

Status DeviceResources::LoadSymbols(const std::filesystem::path& folder, SymbolMeshLoader loader) {
    symbolFolder_ = folder;
    symbolLoader_ = std::move(loader);
    // Without a device only the folder and loader are kept; DeviceCreated loads them later.
    if (device_ == nullptr) return {};
    return symbols_.Load(*device_, symbolFolder_, symbolLoader_);
}

// While there is no device, the mesh waits in lostMeshes_ until the next device arrives.
void DeviceResources::MeshRestored(ModelMesh& mesh) { (device_ ? meshes_ : lostMeshes_).insert(&mesh); }

void DeviceResources::MeshInvalidated(ModelMesh& mesh) {
    meshes_.erase(&mesh);
    // Erased from both sets, so the mesh is forgotten whether or not a device is held.
    lostMeshes_.erase(&mesh);
}

DeviceResources& Resources() {
    // The function-local statics are built on the first call in this order and destroyed in
    // reverse, so the resources' destructor, which calls DeviceLost, runs while the log still
    // exists.
    static platform::MainThreadCheck check;
    static platform::LogPrompter log(std::cerr);
    static DeviceResources resources(log);
    // The thread check runs on every call, not only on the first.
    check();
    return resources;
}

TextureList& Textures() { return Resources().textures(); }

}  // namespace orv::scene

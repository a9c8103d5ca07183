// scene/device_resources.h
#pragma once

#include <filesystem>
#include <unordered_set>

#include "platform/gfx/device.h"
#include "platform/prompter.h"
#include "platform/result.h"
#include "scene/effect_programs.h"
#include "scene/symbol_meshes.h"
#include "scene/texture_list.h"

namespace orv::scene {

class ModelMesh;

// Everything made on one device: its texture list, the editor's symbol meshes and the vertex and
// index buffers of the model meshes. The device's owner calls DeviceCreated once the device
// exists and DeviceLost before it is destroyed; outside that span nothing here holds a resource
// of a device or points to one. The meshes it knows must not outlive it.
class DeviceResources {
public:
    // Load errors of textures go to `prompter`: the editor's dialogs, or a LogPrompter in a saver.
    explicit DeviceResources(platform::Prompter& prompter) : textures_(prompter), effectPrograms_(prompter) {}
    ~DeviceResources() { DeviceLost(); }
    DeviceResources(const DeviceResources&) = delete;
    DeviceResources& operator=(const DeviceResources&) = delete;

    // `device` is the device from now on (one still held is lost first): file textures load
    // again, cube render textures are made again, the symbols load again from their folder, and
    // the meshes whose buffers went with the last device restore them. Returns the symbols'
    // load error; the rest is made as far as it can be.
    Status DeviceCreated(gfx::Device& device);
    // Releases every texture, symbol and mesh buffer made on the device and forgets it. Texture
    // entries stay as placeholders; the meshes are remembered to restore on the next device.
    // Nothing happens without a device.
    void DeviceLost();

    // The current device; null between DeviceLost and DeviceCreated.
    gfx::Device* device() const { return device_; }
    TextureList& textures() { return textures_; }
    const TextureList& textures() const { return textures_; }
    const SymbolMeshes& symbols() const { return symbols_; }
    // The effect passes' programs on the current device, deleted with it.
    EffectPrograms& effectPrograms() { return effectPrograms_; }

    // Loads the symbols from `folder` on the current device, and on every later one; without a
    // device they load with the next. Errors as SymbolMeshes::Load.
    Status LoadSymbols(const std::filesystem::path& folder, SymbolMeshLoader loader = LoadSymbolMesh);

    // A mesh made its device copy on the current device, or asked for one while there is no
    // device (it restores with the next one).
    void MeshRestored(ModelMesh& mesh);
    // A mesh released its device copy.
    void MeshInvalidated(ModelMesh& mesh);
    // How many meshes hold buffers of the current device.
    size_t meshesWithBuffers() const { return meshes_.size(); }

private:
    gfx::Device* device_ = nullptr;
    TextureList textures_;
    SymbolMeshes symbols_;
    EffectPrograms effectPrograms_;
    std::filesystem::path symbolFolder_;
    SymbolMeshLoader symbolLoader_;
    std::unordered_set<ModelMesh*> meshes_;      // holding buffers of `device_`
    std::unordered_set<ModelMesh*> lostMeshes_;  // waiting for the next device
};

// The resources of the process's device, for callers without an owner at hand; load errors
// are written to stderr as "orvane: <text>" lines. Main thread only (checked in debug builds).
DeviceResources& Resources();

}  // namespace orv::scene

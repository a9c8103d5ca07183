// scene/symbol_meshes.h
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/mesh/mesh.h"
#include "platform/result.h"

namespace orv::scene {

// A mesh the editor draws as the symbol of a camera or light, with whatever material and
// texture-stage state the caller set.
class SymbolMesh {
public:
    virtual ~SymbolMesh() = default;
    virtual void Draw(gfx::Device& device) const = 0;
};

// Loads one symbol model into device resources; an error names the file and the problem.
using SymbolMeshLoader =
    std::function<Result<std::unique_ptr<SymbolMesh>>(gfx::Device& device, const std::filesystem::path& path)>;

// `m` copied into vertex and index buffers of `device`, drawn as a triangle list; an error,
// prefixed with `name`, for a mesh without triangles or buffers the device cannot make.
Result<std::unique_ptr<SymbolMesh>> CreateDeviceMesh(gfx::Device& device, const mesh::Mesh& m, const std::string& name);

// The default loader: the model's meshes merged into one, in vertex and index buffers of
// `device`, drawn without the model's own materials.
Result<std::unique_ptr<SymbolMesh>> LoadSymbolMesh(gfx::Device& device, const std::filesystem::path& path);

// The symbols of the editor: "camera.x" (cameras and directional lights), "spot.x" and
// "point.x". They load only from a folder that holds "spot.x"; without it no symbol is drawn.
// They are device resources: Load again after a device reset, Release before it (a
// DeviceResources does both for the symbols it owns).
class SymbolMeshes {
public:
    // Loads all four from `folder`. A folder without "spot.x" loads nothing and is no error;
    // any other failure leaves no symbols and says which file failed.
    Status Load(gfx::Device& device, const std::filesystem::path& folder,
                const SymbolMeshLoader& loader = LoadSymbolMesh);
    void Release();

    bool ready() const { return camera_ && spot_ && point_ && directional_; }
    // Null while not ready.
    const SymbolMesh* camera() const { return ready() ? camera_.get() : nullptr; }
    const SymbolMesh* spot() const { return ready() ? spot_.get() : nullptr; }
    const SymbolMesh* point() const { return ready() ? point_.get() : nullptr; }
    const SymbolMesh* directional() const { return ready() ? directional_.get() : nullptr; }

private:
    std::unique_ptr<SymbolMesh> directional_, spot_, point_, camera_;
};

}  // namespace orv::scene

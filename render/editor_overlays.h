// render/editor_overlays.h
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/matrix.h"
#include "platform/result.h"
#include "scene/symbol_meshes.h"

namespace orv::scene {
class Frame;
}

namespace orv::render {

// Bits of EditorDisplay::boxMask: which editor outlines and symbols are drawn.
enum class DisplayFlag : uint16_t {
    SelectionBox = 1,   // the box around the selected object
    CameraSymbols = 2,  // the symbols of the cameras other than the active one
    LightSymbols = 4,   // the symbols of the lights
};

// The editor's display settings: outlines and symbols shown, and the ground grid.
struct EditorDisplay {
    static constexpr int32_t kMaxGridCount = 1000;

    uint16_t boxMask = 7;  // DisplayFlag bits
    bool useGrid = false;
    float gridSize = 100.0f;  // edge length of the grid
    int32_t gridCount = 30;   // lines each way
    float gridDist = 15.0f;   // height of the upper and lower grid above and below 0
    math::ColorValue gridColor{0.0f, 180.0f / 255.0f, 0.0f, 0.0f};

    bool Shows(DisplayFlag flag) const { return (boxMask & uint16_t(flag)) != 0; }

    // The settings as the grid uses them: the count clamped to 1..kMaxGridCount, a size that is
    // not above 0 (or not finite) back at 100, a distance that is not finite back at 15.
    EditorDisplay Clamped() const;
};

// The editor's ground grid in one line-list vertex buffer of position-only vertices: the grid
// lines, then the three lines of the axis marker.
class EditorGrid {
public:
    // Builds the buffer on `device` for `display` (clamped); a device error leaves no buffer.
    Status Create(gfx::Device& device, const EditorDisplay& display);
    void Release();
    bool ready() const { return buffer_ != nullptr; }

    // Draws the grid at heights 0, -gridDist and +gridDist, centred under `cameraPosition` (the
    // origin without one), then the axis marker, all in the grid colour through the texture
    // factor with no textures. The buffer is built again first when the grid's size or count
    // differ from the ones it was built for. Every state it changes is restored, the world
    // transform included. Nothing is drawn without a buffer; `display.useGrid` is the caller's
    // to check.
    void Draw(gfx::Device& device, const EditorDisplay& display, std::optional<math::Vec3> cameraPosition);

private:
    std::shared_ptr<gfx::VertexBuffer> buffer_;
    float builtSize_ = 0.0f;
    int32_t builtCount_ = 0;
};

// The grid lines of `display` (clamped), two vertices each: count lines parallel to z at
// x = -h + m d (m = 0..count-1) from z = -h to h - d, then count lines parallel to x likewise,
// with d = size / count and h = size / 2, so the grid stops one spacing short of +h.
std::vector<math::Vec3> GridLineVertices(const EditorDisplay& display);

// Where the grid is centred: the camera's x and z truncated toward zero to whole spacings of
// `display` (clamped), y 0; the origin without a camera.
math::Vec3 GridCentre(const EditorDisplay& display, std::optional<math::Vec3> cameraPosition);

// The editor's outline of the selected object: a box mesh of edge 2, drawn in wireframe.
class SelectionBox {
public:
    static constexpr uint32_t kColor = 0x990088;
    static constexpr uint32_t kMarkerColor = 0xFFFFFFFF;

    // Makes the box mesh on `device`; an error leaves none.
    Status Create(gfx::Device& device);
    void Release();
    bool ready() const { return box_ != nullptr; }

    // Draws the box scaled to `bounds.size` / 1.9 times `scale`, centred on the bounds' centre
    // carried through `objectMatrix` (so it lies around the object, 5% larger, along the world
    // axes), in kColor; then again at `objectMatrix` itself in kMarkerColor. Every state it
    // changes is restored, the world transform included. Nothing is drawn without the mesh or
    // for empty bounds; DisplayFlag::SelectionBox is the caller's to check.
    void Draw(gfx::Device& device, const math::Bounds& bounds, const math::Vec3& scale,
              const math::Matrix& objectMatrix);
    // The same for `frame`: the merged bounds of a root, the mesh's own bounds of a frame below
    // it, its scale and its combined matrix.
    void Draw(gfx::Device& device, const scene::Frame& frame);

private:
    std::unique_ptr<scene::SymbolMesh> box_;
};

}  // namespace orv::render

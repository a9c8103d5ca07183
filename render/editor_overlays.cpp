// render/editor_overlays.cpp
#include "render/editor_overlays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/mesh/shapes.h"
#include "scene/frame.h"

namespace orv::render {

using gfx::RenderState;
using gfx::TextureStageState;
using math::Matrix;
using math::Vec3;

namespace {

// Draws the editor's overlays: a ground grid with axis lines, and a wireframe box around the
// selection. EditorGrid::Create fills one vertex buffer with the grid lines followed by the six
// axis vertices. EditorGrid::Draw rebuilds that buffer when the clamped size or count differ from
// the built ones. SelectionBox::Create builds a box mesh that Draw scales around the bounds. Both
// Draws paint through FlatColorScope, and every use of the display settings passes through Clamped
// first.
constexpr float kAxisLength = 1000.0f;
constexpr float kAxisOffset = 0.001f;
constexpr float kBoxEdge = 2.0f;
// Example: bounds of size 1.9 give scale 1 and a box of edge 2, so the box comes out about 5%
// larger than the bounds.
constexpr float kBoxMargin = 1.9f;

// Draws in one flat colour (the texture factor, no textures) and puts back, on leaving, every
// state that such drawing changes: the world transform, the texture factor, the fill mode and
// stage 0's texture and colour operation.
class FlatColorScope {
public:
    explicit FlatColorScope(gfx::Device& device)
        : device_(device),
          world_(device.GetTransform(gfx::TransformType::World)),
          factor_(device.GetRenderState(RenderState::TextureFactor)),
          fill_(device.GetRenderState(RenderState::FillMode)),
          colorOp_(device.GetTextureStageState(0, TextureStageState::ColorOp)),
          colorArg1_(device.GetTextureStageState(0, TextureStageState::ColorArg1)),
          texture_(device.GetTexture(0)) {
        // With texture 0 removed and stage 0 taking only the texture factor, SetColor alone
        // decides the colour drawn.
        device.SetTexture(0, nullptr);
        device.SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::SelectArg1));
        device.SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::TFactor);
    }
    ~FlatColorScope() {
        device_.SetTransform(gfx::TransformType::World, world_);
        device_.SetRenderState(RenderState::TextureFactor, factor_);
        device_.SetRenderState(RenderState::FillMode, fill_);
        device_.SetTextureStageState(0, TextureStageState::ColorOp, colorOp_);
        device_.SetTextureStageState(0, TextureStageState::ColorArg1, colorArg1_);
        device_.SetTexture(0, std::move(texture_));
    }
    FlatColorScope(const FlatColorScope&) = delete;
    FlatColorScope& operator=(const FlatColorScope&) = delete;

    void SetColor(uint32_t argb) { device_.SetRenderState(RenderState::TextureFactor, argb); }

private:
    gfx::Device& device_;
    Matrix world_;
    uint32_t factor_, fill_, colorOp_, colorArg1_;
    std::shared_ptr<gfx::BaseTexture> texture_;
};

// The axis marker: lines through the origin along x, y and z.
const std::array<Vec3, 6> kAxisVertices = {
    Vec3(-kAxisLength, 0, 0), Vec3(kAxisLength, 0, 0), Vec3(0, -kAxisLength, 0),
    Vec3(0, kAxisLength, 0),  Vec3(0, 0, -kAxisLength), Vec3(0, 0, kAxisLength)};

}  // namespace

EditorDisplay EditorDisplay::Clamped() const {
    EditorDisplay d = *this;
    const EditorDisplay defaults;
    // Example: a gridCount of 0 becomes 1; a NaN, infinite, zero or negative gridSize takes the
    // default; gridDist only has to be finite.
    d.gridCount = std::clamp(gridCount, int32_t(1), kMaxGridCount);
    if (!(std::isfinite(gridSize) && gridSize > 0.0f)) d.gridSize = defaults.gridSize;
    if (!std::isfinite(gridDist)) d.gridDist = defaults.gridDist;
    return d;
}

std::vector<Vec3> GridLineVertices(const EditorDisplay& display) {
    const EditorDisplay d = display.Clamped();
    const int32_t n = d.gridCount;
    // Example: size 10 and count 5 give spacing 2 and lines at -5, -3, -1, 1 and 3, each running
    // from -5 to 3, so the grid never reaches +h.
    const float spacing = d.gridSize / float(n), h = d.gridSize / 2.0f;
    std::vector<Vec3> v;
    v.reserve(size_t(n) * 4);
    for (int32_t m = 0; m < n; ++m) {
        const float x = -h + float(m) * spacing;
        v.emplace_back(x, 0.0f, -h);
        v.emplace_back(x, 0.0f, h - spacing);
    }
    for (int32_t m = 0; m < n; ++m) {
        const float z = -h + float(m) * spacing;
        v.emplace_back(-h, 0.0f, z);
        v.emplace_back(h - spacing, 0.0f, z);
    }
    return v;
}

Vec3 GridCentre(const EditorDisplay& display, std::optional<Vec3> cameraPosition) {
    if (!cameraPosition) return Vec3(0.0f);
    const EditorDisplay d = display.Clamped();
    const float spacing = d.gridSize / float(d.gridCount);
    const auto snap = [spacing](float c) {
        // trunc snaps toward zero, so the grid moves in whole cells. Example: spacing 2 and camera
        // x 5.3 give 4, and x -5.3 gives -4.
        const float steps = std::trunc(c / spacing);
        return std::isfinite(steps) ? steps * spacing : 0.0f;
    };
    return Vec3(snap(cameraPosition->x), 0.0f, snap(cameraPosition->z));
}

Status EditorGrid::Create(gfx::Device& device, const EditorDisplay& display) {
    // Released first, so after a failure there is no buffer and Draw draws nothing.
    Release();
    const EditorDisplay d = display.Clamped();
    std::vector<Vec3> vertices = GridLineVertices(d);
    vertices.insert(vertices.end(), kAxisVertices.begin(), kAxisVertices.end());
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(Vec3));
    auto vb = device.CreateVertexBuffer(bytes, gfx::Usage::WriteOnly, gfx::Fvf::Xyz);
    if (!vb.ok()) return Error{"Editor grid: " + vb.error().message};
    auto out = (*vb)->Lock();
    if (out.size() != bytes) return Error{"Editor grid: the device could not hold the grid lines."};
    std::memcpy(out.data(), vertices.data(), bytes);
    (*vb)->Unlock();
    buffer_ = *vb;
    builtSize_ = d.gridSize;
    builtCount_ = d.gridCount;
    return {};
}

void EditorGrid::Release() {
    buffer_.reset();
    builtSize_ = 0.0f;
    builtCount_ = 0;
}

void EditorGrid::Draw(gfx::Device& device, const EditorDisplay& display, std::optional<Vec3> cameraPosition) {
    // Draw never makes the first buffer; Create must have succeeded once.
    if (!buffer_) return;
    const EditorDisplay d = display.Clamped();
    if (d.gridSize != builtSize_ || d.gridCount != builtCount_) {
        // A failed rebuild leaves no buffer, so the grid stays hidden until a Create succeeds.
        if (!Create(device, d).ok()) return;
    }
    FlatColorScope flat(device);
    // Alpha is masked to 0; only the colour channels come from the setting.
    flat.SetColor(math::PackColor(d.gridColor) & 0x00FFFFFF);
    device.SetStreamSource(0, buffer_, sizeof(Vec3));
    device.SetVertexShader(gfx::Fvf::Xyz);
    const Vec3 centre = GridCentre(d, cameraPosition);
    // gridCount lines each way make 2 x gridCount lines from 4 x gridCount vertices, which is
    // where the axis vertices start.
    const uint32_t gridLines = uint32_t(d.gridCount) * 2;
    // Drawn at height 0 and at gridDist below and above it, each copy centred on the snapped
    // camera position.
    for (float height : {0.0f, -d.gridDist, d.gridDist}) {
        device.SetTransform(gfx::TransformType::World, math::Translation(centre.x, height, centre.z));
        device.DrawPrimitive(gfx::PrimitiveType::LineList, 0, gridLines);
    }
    device.SetTransform(gfx::TransformType::World, math::Translation(kAxisOffset, kAxisOffset, kAxisOffset));
    device.DrawPrimitive(gfx::PrimitiveType::LineList, gridLines * 2, 3);
}

Status SelectionBox::Create(gfx::Device& device) {
    Release();
    auto box = mesh::CreateBox(kBoxEdge, kBoxEdge, kBoxEdge);
    if (!box.ok()) return box.error();
    auto made = scene::CreateDeviceMesh(device, *box, "selection box");
    if (!made.ok()) return made.error();
    box_ = std::move(*made);
    return {};
}

void SelectionBox::Release() { box_.reset(); }

void SelectionBox::Draw(gfx::Device& device, const math::Bounds& bounds, const Vec3& scale,
                        const Matrix& objectMatrix) {
    if (!box_ || bounds.empty()) return;
    FlatColorScope flat(device);
    device.SetRenderState(RenderState::FillMode, uint32_t(gfx::Fill::Wireframe));
    // The box also takes the frame's scale, and its centre is moved by the object matrix, but the
    // box itself is not rotated.
    const Vec3 boxScale = bounds.size / kBoxMargin * scale;
    const Vec3 centre = math::TransformCoord(bounds.centre, objectMatrix);
    device.SetTransform(gfx::TransformType::World, math::Translated(math::Scaling(boxScale), centre));
    flat.SetColor(kColor);
    box_->Draw(device);
    // Second draw: a box of edge kBoxEdge under the object's own matrix, in the marker colour.
    device.SetTransform(gfx::TransformType::World, objectMatrix);
    flat.SetColor(kMarkerColor);
    box_->Draw(device);
}

void SelectionBox::Draw(gfx::Device& device, const scene::Frame& frame) {
    // The root uses the frame's bounds and other frames their mesh's bounds; a non-root frame
    // without a mesh draws nothing.
    if (frame.isRoot()) {
        Draw(device, frame.bounds(), frame.scale(), frame.combined());
    } else if (frame.mesh()) {
        Draw(device, frame.mesh()->meshBounds, frame.scale(), frame.combined());
    }
}

}  // namespace orv::render

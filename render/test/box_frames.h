// render/test/box_frames.h
#pragma once

#include <memory>

#include "platform/mesh/shapes.h"
#include "scene/frame.h"

namespace orv::render::test {

// A mesh that has only a pick shape: a generated shape with its bounds.
class ShapeMesh final : public scene::Mesh {
public:
    explicit ShapeMesh(mesh::Mesh shape) : Mesh("Shape"), shape_(std::move(shape)) {
        meshBounds = math::Bounds::Empty();
        for (uint32_t v = 0; v < shape_.VertexCount(); ++v) meshBounds.Add(shape_.Position(v));
    }
    const mesh::Mesh* PickShape() const override { return &shape_; }

private:
    mesh::Mesh shape_;
};

// A frame at `position` holding a box of edge `edge` to pick.
inline std::unique_ptr<scene::Frame> BoxFrame(const math::Vec3& position, float edge = 2.0f) {
    auto frame = std::make_unique<scene::Frame>();
    frame->SetMesh(std::make_unique<ShapeMesh>(*mesh::CreateBox(edge, edge, edge)));
    frame->SetPosition(position.x, position.y, position.z);
    return frame;
}

}  // namespace orv::render::test

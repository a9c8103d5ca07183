// scene/plane_mirror.h
#pragma once

#include <memory>

#include "scene/object_extension.h"

namespace orv::scene {

// Settings of a plane mirror: half extents of its square, as factors of the box's unit size.
struct PlaneMirrorSettings {
    float width = 1;
    float height = 1;
    float reserved = 0;
};

// A flat square that shows the scene drawn again, clipped to the square as seen from the
// active camera.
class PlaneMirror final : public ObjectExtension {
public:
    ObjectKind kind() const override { return ObjectKind::PlaneMirror; }
    const void* Settings() const override { return &settings_; }
    Frame* Owner() const override { return owner_; }
    void Attach(Frame& owner) override { owner_ = &owner; }
    // Builds the square mesh on the first call; on row 0 draws the scene again through the
    // square (not from inside its own reflection).
    void Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) override;

    const PlaneMirrorSettings& settings() const { return settings_; }

private:
    Frame* owner_ = nullptr;
    PlaneMirrorSettings settings_;
    bool built_ = false;
    bool failed_ = false;
    bool reflecting_ = false;
};

std::unique_ptr<ObjectExtension> MakePlaneMirror();

}  // namespace orv::scene

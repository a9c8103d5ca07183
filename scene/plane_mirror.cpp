// scene/plane_mirror.cpp
#include "scene/plane_mirror.h"

#include "scene/frame.h"
#include "scene/object_drawer.h"
#include "platform/prompter.h"
#include "scene/scene_context.h"

namespace orv::scene {

std::unique_ptr<ObjectExtension> MakePlaneMirror() { return std::make_unique<PlaneMirror>(); }

void PlaneMirror::Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) {
    (void)time, (void)visible, (void)flag;
    // A failed build sets `failed_`, so later frames return here at once instead of trying to
    // create the mesh again.
    if (!owner_ || failed_) return;
    Painter& painter = drawer.painter();
    if (!built_) {
        // The box has no depth, so the mesh is a flat square in the owner's local XY plane.
        std::unique_ptr<Mesh> box = painter.CreateBoxMesh("Mesh Object", {2, 2, 0});
        if (!box) {
            failed_ = true;
            platform::ShowEditorMessage(drawer.prompter(), "errfdsfds");
            return;
        }
        owner_->SetMesh(std::move(box));
        owner_->ComputeBounds();
        built_ = true;
    }
    const std::optional<Matrix>& camera = owner_->scene().activeCamera;
    // `DrawAgain` can come back into this Update, so `reflecting_` stops a mirror from drawing
    // again inside its own redraw.
    if (row != 0 || reflecting_ || !camera || !drawer.CanDrawAgain()) return;

    const float w = settings_.width, h = settings_.height;
    const Matrix& space = owner_->combined();
    const Vec3 corners[4] = {
        TransformCoord({-w, h, 0}, space),
        TransformCoord({w, h, 0}, space),
        TransformCoord({w, -h, 0}, space),
        TransformCoord({-w, -h, 0}, space),
    };
    const Vec3 eye = camera->Translation();
    Plane planes[4];
    // Each plane runs through the eye and one edge of the square. Edge 3 wraps from corner 3 back
    // to corner 0, so the four planes close a pyramid from the camera through the mirror.
    for (int i = 0; i < 4; ++i) planes[i] = PlaneNormalize(PlaneFromPoints(eye, corners[i], corners[(i + 1) % 4]));

    // The redraw changes the world matrix, so it is saved here and put back after the clip planes
    // are cleared.
    const Matrix world = painter.World();
    painter.SetClipPlanes(planes);
    reflecting_ = true;
    drawer.DrawAgain(1);
    reflecting_ = false;
    painter.SetClipPlanes({});
    painter.SetWorld(world);
}

}  // namespace orv::scene

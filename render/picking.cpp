// render/picking.cpp
#include "render/picking.h"

#include <algorithm>
#include <cmath>

#include "platform/mesh/picking.h"

namespace orv::render {

// The ray starts at the eye and points through the pixel. For example, in an 800-pixel-wide
// viewport x = 400 gives 0 in device coordinates and x = 800 gives 1 / m[0][0]. y is negated
// because screen rows grow downward.
Ray PickRay(float x, float y, const Viewport& viewport, const Matrix& projection, const Matrix& inverseView) {
    // The pixel in view space at depth 1: normalized device coordinates undone by the
    // projection's x and y scale.
    Vec3 v(0.0f, 0.0f, 1.0f);
    // The guard avoids dividing by zero; a degenerate viewport or projection leaves the ray
    // pointing straight ahead.
    if (viewport.width > 0 && viewport.height > 0 && projection.m[0][0] != 0 && projection.m[1][1] != 0) {
        v.x = (2.0f * x / float(viewport.width) - 1.0f) / projection.m[0][0];
        v.y = -(2.0f * y / float(viewport.height) - 1.0f) / projection.m[1][1];
    }
    Ray ray;
    ray.origin = inverseView.Translation();
    const Vec3 direction = math::Normalize(math::TransformNormal(v, inverseView));
    // A zero-length direction leaves the Ray's default direction in place.
    if (direction != Vec3(0.0f)) ray.direction = direction;
    return ray;
}

// Both the camera object and the context's active-camera matrix are needed. The view is the
// inverse of that matrix.
std::optional<ViewSetup> ActiveCameraView(const scene::Scene& scene, const Viewport& viewport) {
    const scene::Camera* camera = scene.camera(scene.activeCamera());
    const auto& eye = scene.context()->activeCamera;
    if (camera == nullptr || !eye) return std::nullopt;
    return ViewSetup{math::Inverse(*eye), camera->projection(), viewport};
}

std::optional<float> IntersectFrame(const scene::Frame& frame, const Ray& ray) {
    const scene::Mesh* mesh = frame.mesh();
    const mesh::Mesh* shape = mesh ? mesh->PickShape() : nullptr;
    // Frames without a mesh or pick shape, and frames whose combined matrix has no inverse, are
    // never hit.
    if (shape == nullptr) return std::nullopt;
    const std::optional<Matrix> inverse = math::TryInverse(frame.combined());
    if (!inverse) return std::nullopt;
    // The direction is carried over unnormalized, so the distance along it stays in world units.
    const Vec3 origin = math::TransformCoord(ray.origin, *inverse);
    const Vec3 direction = math::TransformNormal(ray.direction, *inverse);
    // Bounds that were never computed (empty, or a single point at the origin) prove nothing.
    const math::Bounds& box = mesh->meshBounds;
    // The box test is a cheap rejection before the full mesh test.
    if (!box.empty() && box.min != box.max && !mesh::IntersectBox(box.min, box.max, origin, direction))
        return std::nullopt;
    const std::optional<mesh::Hit> hit = mesh::Intersect(*shape, origin, direction);
    if (!hit) return std::nullopt;
    return hit->distance;
}

// The list is capped at kFrameListSize, and frames past the cap are skipped. The message shows
// once per call, and only when a prompter is given.
void Picker::CollectFrames(scene::Frame& root, platform::Prompter* prompter) {
    frames_.clear();
    bool reported = false;
    root.ForEach([&](scene::Frame& frame) {
        if (frames_.size() >= size_t(kFrameListSize)) return;
        frames_.push_back(&frame);
        if (frames_.size() == size_t(kFrameListSize) && prompter && !reported) {
            platform::ShowEditorMessage(*prompter, kTooManyFramesMessage);
            reported = true;
        }
    });
}

std::optional<Pick> Picker::PickAtCursor(scene::Scene& scene, const PickRequest& request) {
    // No pick is made while a frame is drawn or when the scene is not current.
    if (drawing() || !request.sceneIsCurrent) return std::nullopt;
    const std::optional<ViewSetup> view = ActiveCameraView(scene, request.viewport);
    if (!view) return std::nullopt;
    const Ray ray = PickRay(request.x, request.y, request.viewport, view->projection, math::Inverse(view->view));

    std::vector<Pick> hits;
    for (int32_t slot = 0; slot < scene::kObjectSlots; ++slot) {
        scene::Frame* root = scene.object(slot);
        if (root == nullptr) continue;
        CollectFrames(*root, &scene.prompter());
        std::optional<Pick> nearest;
        for (scene::Frame* frame : frames_) {
            const std::optional<float> distance = IntersectFrame(*frame, ray);
            // Only hits strictly between 0 and kPickRange count.
            if (!distance || !(*distance > 0.0f && *distance < kPickRange)) continue;
            // The strict comparison keeps the first frame found when two are at the same distance.
            if (!nearest || *distance < nearest->distance) {
                const int32_t kind = root->extension() ? int32_t(root->extension()->kind())
                                                       : int32_t(scene::SelectionKind::Object);
                nearest = Pick{root, frame, kind, slot, *distance};
            }
        }
        if (nearest) hits.push_back(*nearest);
    }
    if (hits.empty()) return std::nullopt;
    // The stable sort keeps slot order among equal distances.
    std::stable_sort(hits.begin(), hits.end(), [](const Pick& a, const Pick& b) { return a.distance < b.distance; });

    // Repeated picks at one spot cycle through the hits. With hits A at 2, B at 5 and C at 9, a
    // last pick of A gives B, B gives C, and C (never matched, as the loop stops before the last
    // hit) gives A again.
    size_t chosen = 0;
    for (size_t i = 0; i + 1 < hits.size(); ++i) {
        if (hits[i].object == lastObject_ && hits[i].slot == lastSlot_) {
            chosen = i + 1;
            break;
        }
    }
    const Pick& pick = hits[chosen];
    lastObject_ = pick.object;
    lastSlot_ = pick.slot;
    scene.Select(pick.kind, pick.slot);
    scene.SetPickedFrame(pick.frame);
    return pick;
}

// closeness is 1 at the viewport centre, 0 at the middle of an edge and about -0.41 at a corner.
bool Picker::PointVisible(const scene::Scene& scene, const Vec3& point, const ViewSetup& view, float& closeness) {
    closeness = 0.0f;
    const Viewport& viewport = view.viewport;
    const Vec3 screen = mesh::Project(point, viewport, view.projection, view.view, Matrix::Identity());
    const float sx = screen.x - float(viewport.x), sy = screen.y - float(viewport.y);
    const float cx = float(viewport.width) / 2.0f, cy = float(viewport.height) / 2.0f;
    if (cx > 0 && cy > 0) {
        const float dy = (sy - cy) / cy, dx = (sx - cx) / cx;
        closeness = 1.0f - std::sqrt(dy * dy + dx * dx);
    }
    // A point projected more than a pixel outside the viewport counts as visible without an
    // occlusion test.
    if (sx <= -1.0f || sx - 1.0f >= float(viewport.width) || sy <= -1.0f || sy - 1.0f >= float(viewport.height))
        return true;

    const Matrix eye = math::Inverse(view.view);
    const Ray ray = PickRay(sx, sy, viewport, view.projection, eye);
    // Only hits nearer than the point itself can hide it.
    const float reach = glm::length(point - eye.Translation());
    for (int32_t slot = 0; slot < scene::kObjectSlots; ++slot) {
        scene::Frame* root = scene.object(slot);
        if (root == nullptr) continue;
        CollectFrames(*root, nullptr);
        for (const scene::Frame* frame : frames_) {
            const scene::Mesh* mesh = frame->mesh();
            // The scan of this object stops at the first frame that ends the test or has a
            // late-drawn mesh, and moves on to the next slot.
            if (frame->endsOcclusionTest() || (mesh && mesh->drawnLate())) break;
            // Only visible occluder frames with a mesh can hide the point.
            if (!frame->occluder() || mesh == nullptr || !mesh->visible) continue;
            const std::optional<float> distance = IntersectFrame(*frame, ray);
            if (distance && *distance > 0.0f && *distance < reach) return false;
        }
    }
    return true;
}

}  // namespace orv::render

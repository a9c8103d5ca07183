// render/picking.h
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/math/matrix.h"
#include "platform/math/viewport.h"
#include "platform/prompter.h"
#include "scene/frame.h"
#include "scene/scene.h"

namespace orv::render {

using math::Matrix;
using math::Vec3;
using math::Viewport;

// The most frames of one object that picking and the point-visibility test look at.
inline constexpr int32_t kFrameListSize = 1000;
// Shown by a pick when an object has more frames than the list takes.
inline constexpr const char* kTooManyFramesMessage = "!TOO MANY OBJECTS IN FRAME (>>1000)";
// Hits at or beyond this distance from the eye are not picked.
inline constexpr float kPickRange = 1000.0f;

// A half-line in world space; `direction` has length 1, so distances along it are world units.
struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f};
};

// The ray from the eye through pixel (x, y) of `viewport` (counted from the viewport's corner,
// y downwards), for a row-vector, left-handed `projection` and the eye's world matrix
// `inverseView`: the pixel is taken back to view space through the projection's scale terms and
// turned into world space by `inverseView`. An empty viewport gives the view's forward axis.
Ray PickRay(float x, float y, const Viewport& viewport, const Matrix& projection, const Matrix& inverseView);

// What a pick or a visibility test looks through.
struct ViewSetup {
    Matrix view;
    Matrix projection;
    Viewport viewport;
};

// The active camera of `scene` as last published (its view and projection) on `viewport`;
// nullopt while the scene has no active camera.
std::optional<ViewSetup> ActiveCameraView(const scene::Scene& scene, const Viewport& viewport);

// Where the user clicked.
struct PickRequest {
    float x = 0.0f, y = 0.0f;  // the cursor in viewport pixels
    Viewport viewport;
    bool sceneIsCurrent = true;  // a scene that is not the current one picks nothing
};

// One object under the cursor: its root, the frame hit, its selection kind (1 for a plain mesh,
// the kind's code for a special object), its slot and the distance of the hit from the eye.
struct Pick {
    scene::Frame* object = nullptr;
    scene::Frame* frame = nullptr;
    int32_t kind = 0;
    int32_t slot = -1;
    float distance = 0.0f;
};

// The nearest hit of `ray` on the mesh of `frame`, in world units along the ray: the ray is
// taken into the frame's combined space, tested against the mesh's bounding box, then against
// its triangles. nullopt on a miss, for a frame without a mesh to intersect, or with a combined
// matrix that cannot be inverted.
std::optional<float> IntersectFrame(const scene::Frame& frame, const Ray& ray);

// Selection by mouse in the viewport, and the occlusion test of points (lens flares). It keeps
// what survives between clicks: the last picked object, so repeated clicks on one spot go
// through the objects stacked under it, nearest first.
class Picker {
public:
    // Marks a drawing pass under way for its lifetime: picks are refused until it ends (a
    // message box shown while drawing lets input through).
    class DrawingPass {
    public:
        explicit DrawingPass(Picker& picker) : picker_(picker) { ++picker_.drawing_; }
        ~DrawingPass() { --picker_.drawing_; }
        DrawingPass(const DrawingPass&) = delete;
        DrawingPass& operator=(const DrawingPass&) = delete;

    private:
        Picker& picker_;
    };
    bool drawing() const { return drawing_ > 0; }

    // Picks the object under the cursor with the scene's active camera: every object's frames
    // with a mesh are hit-tested, objects hit at a distance in (0, kPickRange) are sorted
    // nearest first, and the one after the last picked object is chosen (the first when the last
    // is not among them or is the farthest). The choice becomes the scene's selection and its
    // picked frame, and is returned so the editor can show it. An object with more frames than
    // the list takes shows kTooManyFramesMessage once per pick and is tested on the frames that
    // fit. Nothing happens (nullopt) while drawing, for a scene that is not current, without an
    // active camera, or when the cursor hits nothing; the selection then stays as it was.
    std::optional<Pick> PickAtCursor(scene::Scene& scene, const PickRequest& request);

    // Whether the world-space `point` is seen from the eye of `view`: false when a frame that
    // occludes lies between them, true otherwise and for a point outside the viewport.
    // `closeness` receives 1 at the centre of the viewport, falling with the distance from it
    // (0 at the middle of an edge). Per object the frames are tested in order: a frame that ends
    // the test (or whose mesh was drawn in the transparent pass) stops the object; frames that
    // are not occluders, and invisible meshes, are passed over. Shows no message: it runs every
    // frame.
    bool PointVisible(const scene::Scene& scene, const Vec3& point, const ViewSetup& view, float& closeness);

private:
    // Fills frames_ with the frames of `root` in pre-order, at most kFrameListSize; with a
    // prompter, reports an object that reaches the limit.
    void CollectFrames(scene::Frame& root, platform::Prompter* prompter);

    std::vector<scene::Frame*> frames_;
    // The object picked last, by address and slot; only compared, never followed.
    const scene::Frame* lastObject_ = nullptr;
    int32_t lastSlot_ = -1;
    int32_t drawing_ = 0;
};

}  // namespace orv::render

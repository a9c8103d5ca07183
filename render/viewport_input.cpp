// render/viewport_input.cpp
#include "render/viewport_input.h"

#include "project/project.h"

namespace orv::render {

namespace {

using scene::ReferenceAxes;

// Rates the keys give the active camera, in steps: a velocity in move steps or a world spin in
// turn steps, with the axes it is expressed in.
struct KeyRate {
    // The default value, None with zero steps, marks keys that set no rate.
    enum Kind { None, Move, Turn } kind = None;
    Vec3 steps{0.0f};
    // Camera axes, except for Numpad4 and Numpad6, which turn about the world axes.
    ReferenceAxes axes = ReferenceAxes::ActiveCamera;
};

// Unit steps only: KeyDown scales them by the current move or turn step.
KeyRate RateOf(ViewKey key) {
    switch (key) {
        case ViewKey::Left: return {KeyRate::Move, {-1, 0, 0}};
        case ViewKey::Right: return {KeyRate::Move, {1, 0, 0}};
        case ViewKey::Up: return {KeyRate::Move, {0, 1, 0}};
        case ViewKey::Down: return {KeyRate::Move, {0, -1, 0}};
        case ViewKey::Numpad5: return {KeyRate::Move, {0, 0, 1}};
        case ViewKey::Numpad0: return {KeyRate::Move, {0, 0, -1}};
        case ViewKey::Numpad1: return {KeyRate::Turn, {0, -1, 0}};
        case ViewKey::Numpad3: return {KeyRate::Turn, {0, 1, 0}};
        case ViewKey::Numpad4: return {KeyRate::Turn, {0, -1, 0}, ReferenceAxes::World};
        case ViewKey::Numpad6: return {KeyRate::Turn, {0, 1, 0}, ReferenceAxes::World};
        case ViewKey::Numpad2: return {KeyRate::Turn, {1, 0, 0}};
        case ViewKey::Numpad8: return {KeyRate::Turn, {-1, 0, 0}};
        case ViewKey::Numpad7: return {KeyRate::Turn, {0, 0, 1}};
        case ViewKey::Numpad9: return {KeyRate::Turn, {0, 0, -1}};
        default: return {};
    }
}

// The move step the digit keys 1..6 choose; 0 for other keys.
float MoveStepOf(ViewKey key) {
    // The returned 0 tells KeyDown that the key is not a step key.
    switch (key) {
        case ViewKey::Digit1: return 1.5f;
        case ViewKey::Digit2: return 5.0f;
        case ViewKey::Digit3: return 10.0f;
        case ViewKey::Digit4: return 20.0f;
        case ViewKey::Digit5: return 40.0f;
        case ViewKey::Digit6: return 80.0f;
        default: return 0.0f;
    }
}

}  // namespace

ViewportInput::ViewportInput(project::Project& project, Picker& picker, CursorControl& cursor)
    : project_(project), picker_(picker), cursor_(cursor) {}

// Read on every call, so a change of the project's current scene applies to the next event.
scene::Scene& ViewportInput::Current() const { return project_.current(); }

// Can be null; every caller checks it before use.
scene::Camera* ViewportInput::ActiveCamera() const { return Current().camera(Current().activeCamera()); }

ViewportInput::Target ViewportInput::TargetOf(bool capsLock) const {
    // Caps lock targets the picked frame instead of the selection.
    if (capsLock) return {true, 0, -1};
    return {false, Current().selectionKind(), Current().selectedIndex()};
}

// Resolved again on each call, so a stored target such as `dragged_` finds whatever object holds
// that slot at that moment.
scene::SceneObject* ViewportInput::Resolve(const Target& target) const {
    const scene::Scene& scene = Current();
    if (target.picked) return scene.pickedFrame();
    switch (target.kind) {
        case int32_t(scene::SelectionKind::Camera): return scene.camera(target.slot);
        case int32_t(scene::SelectionKind::Light): return scene.light(target.slot);
        case int32_t(scene::SelectionKind::Object): return scene.object(target.slot);
        default: return target.kind > 100 ? scene.object(target.slot) : nullptr;
    }
}

void ViewportInput::LevelCamera(scene::Camera& camera) {
    const Vec3 direction = math::Normalize(camera.direction());
    const Vec3 worldUp(0.0f, 1.0f, 0.0f);
    const Vec3 up = math::Normalize(worldUp - direction * glm::dot(direction, worldUp));
    // Looking straight up or down leaves no level up vector: the camera stays as it is.
    if (direction == Vec3(0.0f) || up == Vec3(0.0f)) return;
    camera.SetDirectionAndUp(direction, up);
    // Keys the new orientation; after this the up track holds a key at the current index.
    camera.CommitDirectionKey();
}

void ViewportInput::KeyDown(ViewKey key, bool capsLock) {
    scene::Camera* camera = ActiveCamera();
    const KeyRate rate = RateOf(key);
    // Rate keys end here whether or not a camera exists, so they never reach the clock and scale
    // keys below.
    if (rate.kind != KeyRate::None) {
        if (camera == nullptr) return;
        if (rate.kind == KeyRate::Move) {
            const Vec3 v = rate.steps * moveStep_;
            camera->SetVelocity(v.x, v.y, v.z, rate.axes);
        } else {
            const Vec3 v = rate.steps * turnStep_;
            camera->SetWorldSpin(v.x, v.y, v.z, rate.axes);
        }
        return;
    }
    // Digits 1 to 6 only replace the move step; rates already set keep their speed.
    if (const float step = MoveStepOf(key); step > 0) {
        moveStep_ = step;
        return;
    }
    anim::AnimationClock* clock = project_.clockTarget;
    // Steps of the project clock follow the project's key rate, a scene clock's its scene's.
    const double keysPerSecond =
        clock == &project_.clock ? project_.settings.keysPerSecond : Current().keysPerSecond();
    switch (key) {
        case ViewKey::NumpadDecimal:
            if (camera) LevelCamera(*camera);
            break;
        case ViewKey::NumpadPlus:
        case ViewKey::NumpadMinus:
            // Without a target, no scale changes and no key is written.
            if (scene::SceneObject* target = Resolve(TargetOf(capsLock))) {
                const float factor = key == ViewKey::NumpadPlus ? kScaleUp : kScaleDown;
                const Vec3 s = target->scale() * factor;
                target->SetScale(s.x, s.y, s.z);
                target->CommitScaleKey();
            }
            break;
        // Digit8 twice and Digit9 once leave the turn step one change above where it started.
        case ViewKey::Digit8: turnStep_ += kTurnStepChange; break;
        case ViewKey::Digit9: turnStep_ -= kTurnStepChange; break;
        case ViewKey::W: if (clock) clock->First(); break;
        case ViewKey::E: if (clock) clock->Prev(keysPerSecond); break;
        case ViewKey::R: if (clock) clock->Next(keysPerSecond); break;
        case ViewKey::T: if (clock) clock->Last(); break;
        case ViewKey::U: if (clock) clock->Play(anim::PlayMode::Once); break;
        case ViewKey::I:
        case ViewKey::M: if (clock) clock->Play(anim::PlayMode::Loop); break;
        case ViewKey::O: if (clock) clock->Play(anim::PlayMode::PingPong); break;
        case ViewKey::Y: if (clock) clock->Stop(); break;
        default: break;
    }
}

// Only rate keys act here, and each one zeroes the whole velocity or spin, not just its own
// component, then keys the place where the camera stopped.
void ViewportInput::KeyUp(ViewKey key) {
    scene::Camera* camera = ActiveCamera();
    if (camera == nullptr) return;
    switch (RateOf(key).kind) {
        case KeyRate::Move:
            camera->SetVelocity(0, 0, 0);
            camera->CommitPositionKey();
            break;
        case KeyRate::Turn:
            camera->SetWorldSpin(0, 0, 0);
            camera->CommitDirectionKey();
            break;
        case KeyRate::None: break;
    }
}

std::optional<Pick> ViewportInput::ButtonDown(MouseButton button, bool ctrl) {
    std::optional<Pick> pick;
    // The pick is taken at the viewport point before the cursor is captured and centred.
    if (ctrl) pick = picker_.PickAtCursor(Current(), cursor_.CursorInViewport());
    (button == MouseButton::Left ? held_.left : held_.right) = true;
    // Capture happens only on the first button held; a second button leaves the cursor as it is.
    if (!captured_) {
        cursor_.Capture();
        savedCursor_ = cursor_.Position();
        cursor_.Centre();
        cursor_.Show(false);
        cursor_.KeepCentring(true);
        captured_ = true;
    }
    // Every press restarts the smoothing, so a new drag does not inherit the last one's speed.
    smoothedX_ = 0.0f;
    smoothedY_ = 0.0f;
    return pick;
}

void ViewportInput::MouseMove(int32_t dx, int32_t dy, MouseButtons buttons, bool shift, bool capsLock) {
    cursor_.KeepFocus();
    // Each step averages the old value with the new offset: 30 from rest gives 10, then another 30
    // gives 40/3.
    smoothedX_ = (smoothedX_ + float(dx)) / 3.0f;
    smoothedY_ = (smoothedY_ + float(dy)) / 3.0f;
    const Target target = TargetOf(capsLock);
    scene::SceneObject* object = Resolve(target);
    // With no target or no button held, the active camera is stopped instead of the object.
    if (object == nullptr || (!buttons.left && !buttons.right)) {
        if (scene::Camera* camera = ActiveCamera()) {
            camera->SetWorldSpin(0, 0, 0);
            camera->SetVelocity(0, 0, 0);
        }
        return;
    }
    // Remembered so that ButtonUp stops the same target, even if caps lock or the selection
    // changes meanwhile.
    dragged_ = target;
    const float sx = smoothedX_, sy = smoothedY_;
    if (buttons.right) {
        if (shift) {
            // Shift sends the vertical drag into the camera's depth axis. Screen y grows
            // downwards, hence the negation.
            object->SetVelocity(sx, 0, -sy, ReferenceAxes::ActiveCamera);
        } else {
            object->SetVelocity(sx, -sy, 0, ReferenceAxes::ActiveCamera);
        }
        object->CommitPositionKey();
    }
    if (buttons.left) {
        // A vertical drag turns about the camera's x axis and a horizontal drag about its y axis.
        object->SetWorldSpin(-sy, -sx, 0, ReferenceAxes::ActiveCamera);
        object->CommitDirectionKey();
    }
}

void ViewportInput::ButtonUp(MouseButton button) {
    (button == MouseButton::Left ? held_.left : held_.right) = false;
    // The cursor is released and restored only once both buttons are up.
    if (captured_ && !held_.left && !held_.right) {
        cursor_.KeepCentring(false);
        cursor_.Release();
        cursor_.MoveTo(savedCursor_);
        cursor_.Show(true);
        captured_ = false;
    }
    if (dragged_) {
        if (scene::SceneObject* object = Resolve(*dragged_)) {
            // Each button stops what it drove: left the spin, right the velocity.
            if (button == MouseButton::Left) {
                object->SetWorldSpin(0, 0, 0);
            } else {
                object->SetVelocity(0, 0, 0);
            }
        }
    }
    // The camera's spin is stopped on every release.
    if (scene::Camera* camera = ActiveCamera()) camera->SetWorldSpin(0, 0, 0);
}

}  // namespace orv::render

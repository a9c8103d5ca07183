// render/viewport_input.h
#pragma once

#include <cstdint>
#include <optional>

#include "platform/math/viewport.h"
#include "render/picking.h"
#include "scene/scene.h"

namespace orv::project {
class Project;
}

namespace orv::render {

// The keys the viewport answers; the window maps its key events onto them. Numpad keys are
// distinct from the digit row.
enum class ViewKey {
    Left, Right, Up, Down,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadDecimal, NumpadPlus, NumpadMinus,
    Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit8, Digit9,
    W, E, R, T, U, I, M, O, Y,
};

enum class MouseButton { Left, Right };

// The mouse buttons held during a move.
struct MouseButtons {
    bool left = false;
    bool right = false;
};

// A cursor position in pixels.
struct CursorPoint {
    int32_t x = 0, y = 0;
    bool operator==(const CursorPoint&) const = default;
};

// What the viewport needs of the window system's cursor while the user drags; the window
// implements it.
class CursorControl {
public:
    virtual ~CursorControl() = default;
    // Sends all mouse input to the view until Release.
    virtual void Capture() = 0;
    virtual void Release() = 0;
    // The cursor in screen coordinates, and moving it there.
    virtual CursorPoint Position() const = 0;
    virtual void MoveTo(CursorPoint screen) = 0;
    // Moves the cursor to the centre of the screen.
    virtual void Centre() = 0;
    virtual void Show(bool visible) = 0;
    // Starts (or stops) moving the cursor back to the centre of the screen every millisecond.
    virtual void KeepCentring(bool on) = 0;
    // Gives the keyboard focus back to the main window.
    virtual void KeepFocus() = 0;
    // The cursor in the pixels of the view's viewport, and that viewport, for a pick.
    virtual PickRequest CursorInViewport() const = 0;
};

// The editor view's keyboard and mouse: flying the active camera by keys, moving and turning
// the selected object by dragging, scaling it, Ctrl+click picking and the play keys on the
// project's clock target. Keys and drags set rates (velocity, world spin) that the frame's clock
// integrates until the key or button is let go; then the moved value is written as a key when
// recording. Everything works on the project's current scene.
class ViewportInput {
public:
    static constexpr float kInitialMoveStep = 15.0f;
    static constexpr float kInitialTurnStep = 1.0f;
    static constexpr float kTurnStepChange = 0.005f;
    static constexpr float kScaleUp = 1.03f;
    static constexpr float kScaleDown = 0.97f;

    ViewportInput(project::Project& project, Picker& picker, CursorControl& cursor);

    // A key goes down (auto-repeat included): the rates of the table, the steps, levelling,
    // scaling (of the picked frame instead of the selection while `capsLock`), the clock.
    void KeyDown(ViewKey key, bool capsLock = false);
    // A movement key stops the active camera and commits its position key; a turning key stops
    // its spin and commits its direction key. Other keys do nothing.
    void KeyUp(ViewKey key);

    // A button goes down: with `ctrl`, picks first (and returns what was picked, for the editor
    // to show); then captures and hides the cursor at the screen centre and resets the smoothing.
    std::optional<Pick> ButtonDown(MouseButton button, bool ctrl);
    // The cursor moved by (dx, dy) from the screen centre. Smooths the offsets and drags the
    // selected object (the picked frame while `capsLock`) in the active camera's axes: the right
    // button moves it (across and up, or across and in with `shift`), the left turns it. With no
    // button or nothing to drag, the active camera stops.
    void MouseMove(int32_t dx, int32_t dy, MouseButtons buttons, bool shift, bool capsLock);
    // A button goes up: the cursor comes back where it was, the dragged object stops turning
    // (left) or moving (right) and the active camera stops turning.
    void ButtonUp(MouseButton button);

    float moveStep() const { return moveStep_; }
    float turnStep() const { return turnStep_; }
    float smoothedX() const { return smoothedX_; }
    float smoothedY() const { return smoothedY_; }

private:
    // What a drag or a scale key works on: the selection (by kind and slot) or the picked frame.
    struct Target {
        bool picked = false;
        int32_t kind = 0;
        int32_t slot = -1;
    };

    scene::Scene& Current() const;
    scene::Camera* ActiveCamera() const;
    // The selection, or the picked frame while `capsLock`.
    Target TargetOf(bool capsLock) const;
    // The object `target` names in the current scene (a mesh or special object, a camera or a
    // light, or the picked frame); null when there is none.
    scene::SceneObject* Resolve(const Target& target) const;
    void LevelCamera(scene::Camera& camera);

    project::Project& project_;
    Picker& picker_;
    CursorControl& cursor_;
    float moveStep_ = kInitialMoveStep;
    float turnStep_ = kInitialTurnStep;
    float smoothedX_ = 0.0f;
    float smoothedY_ = 0.0f;
    MouseButtons held_;
    bool captured_ = false;
    CursorPoint savedCursor_;
    // What the last drag moved, looked up again when the button goes up.
    std::optional<Target> dragged_;
};

}  // namespace orv::render

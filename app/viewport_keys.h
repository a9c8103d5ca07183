// app/viewport_keys.h
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <Qt>
#include <functional>
#include <optional>

#include "platform/math/viewport.h"
#include "render/viewport_input.h"

class QEvent;
class QKeyEvent;
class QWindow;

namespace orv::app {

// The viewport key of a key event: keypad digits, decimal point, plus and minus carry the keypad
// modifier. With Num Lock off the keypad sends navigation keys: its arrows count as the arrow
// keys and the others as nothing. nullopt for a key the viewport does not answer.
std::optional<render::ViewKey> ViewKeyOf(const QKeyEvent& event);
std::optional<render::ViewKey> ViewKeyOf(int key, Qt::KeyboardModifiers modifiers);

// The viewport's button for a Qt button; nullopt for the others.
std::optional<render::MouseButton> MouseButtonOf(Qt::MouseButton button);
render::MouseButtons MouseButtonsOf(Qt::MouseButtons buttons);

// Whether Caps Lock is on, asked of the X server; false where there is none to ask.
bool CapsLockOn();

// The cursor of the viewport window while the user drags: grabbing the mouse, hiding the cursor
// and moving it back to the centre of the window's screen every millisecond while a button is
// held, so the drag never runs into the screen's edge.
class QtCursorControl final : public render::CursorControl {
public:
    // `viewport` gives the viewport the window shows (the back buffer); without it, the window's
    // size in device pixels.
    explicit QtCursorControl(QWindow& window, std::function<math::Viewport()> viewport = {});

    // What gives the keyboard focus back to the main window; by default the view window asks to
    // be activated when it is not.
    void SetFocusKeeper(std::function<void()> keeper) { focusKeeper_ = std::move(keeper); }
    // Where the viewport lies in the window (logical pixels), when it fills only part of it (a
    // widget in the editor's frame); by default the whole window.
    void SetArea(std::function<QRect()> area) { area_ = std::move(area); }
    // The cursor's offset from the centre of the screen, for ViewportInput::MouseMove.
    render::CursorPoint OffsetFromCentre() const;

    void Capture() override;
    void Release() override;
    render::CursorPoint Position() const override;
    void MoveTo(render::CursorPoint screen) override;
    void Centre() override;
    void Show(bool visible) override;
    void KeepCentring(bool on) override;
    void KeepFocus() override;
    render::PickRequest CursorInViewport() const override;

private:
    QPoint ScreenCentre() const;

    QWindow& window_;
    std::function<math::Viewport()> viewport_;
    std::function<void()> focusKeeper_;
    std::function<QRect()> area_;
    QTimer centring_;
};

// The editor view's input filter: key and mouse events of the view window turned into
// ViewportInput calls on the project's current scene, with the cursor handled by a
// QtCursorControl. Events it does not use go on to the window.
class ViewportEvents : public QObject {
public:
    // `capsLock` is told whether Caps Lock is on with every key and button, for what shows the
    // picked frame.
    ViewportEvents(QWindow& window, project::Project& project, render::Picker& picker,
                   std::function<math::Viewport()> viewport, std::function<void(bool)> capsLock = {});

    QtCursorControl& cursor() { return cursor_; }
    // Runs on a press of the middle button over the view (the editor shows or hides its material
    // editor); without it the button is not the viewport's.
    void SetMiddleButton(std::function<void()> pressed) { middleButton_ = std::move(pressed); }

    // True when the event was the viewport's.
    bool Handle(QEvent& event);
    // As an event filter of a widget that shows the viewport.
    bool eventFilter(QObject* watched, QEvent* event) override {
        (void)watched;
        return Handle(*event);
    }

private:
    QtCursorControl cursor_;
    render::ViewportInput input_;
    std::function<void(bool)> capsLock_;
    std::function<void()> middleButton_;
};

}  // namespace orv::app

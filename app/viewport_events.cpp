// app/viewport_events.cpp
// Kept apart from viewport_keys.cpp, whose X11 header defines names (KeyPress, ...) that clash
// with Qt's event types.
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/viewport_keys.h"

namespace orv::app {

// cursor_ is declared before input_, so it is built first; input_ is handed a reference to it.
ViewportEvents::ViewportEvents(QWindow& window, project::Project& project, render::Picker& picker,
                               std::function<math::Viewport()> viewport, std::function<void(bool)> capsLock)
    : cursor_(window, std::move(viewport)), input_(project, picker, cursor_), capsLock_(std::move(capsLock)) {}

bool ViewportEvents::Handle(QEvent& event) {
    switch (event.type()) {
    case QEvent::ShortcutOverride: {
        // The view's own keys (W E R T ... without modifiers) reach it before the menus' keys.
        auto& key = static_cast<QKeyEvent&>(event);
        // The keypad modifier is masked out so keypad keys count as unmodified here; ViewKeyOf
        // still sees it through the original event.
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier || !ViewKeyOf(key)) return false;
        // Accepting the override makes Qt deliver the key to the window as a key press instead of
        // firing a menu shortcut with the same key.
        event.accept();
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto& key = static_cast<QKeyEvent&>(event);
        const std::optional<render::ViewKey> viewKey = ViewKeyOf(key);
        if (!viewKey) return false;
        // Caps Lock is read from the X server on every view key, reported through the callback and
        // passed along with the press.
        const bool caps = CapsLockOn();
        if (capsLock_) capsLock_(caps);
        if (event.type() == QEvent::KeyPress) input_.KeyDown(*viewKey, caps);
        else if (!key.isAutoRepeat()) input_.KeyUp(*viewKey);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto& mouse = static_cast<QMouseEvent&>(event);
        // The middle button is taken only when a callback is set; otherwise MouseButtonOf gives
        // nullopt for it and the event goes on to the window.
        if (mouse.button() == Qt::MiddleButton && middleButton_) {
            middleButton_();
            return true;
        }
        const std::optional<render::MouseButton> button = MouseButtonOf(mouse.button());
        if (!button) return false;
        if (capsLock_) capsLock_(CapsLockOn());
        // Only the Control flag of the modifiers is passed to the press.
        input_.ButtonDown(*button, mouse.modifiers() & Qt::ControlModifier);
        return true;
    }
    case QEvent::MouseMove: {
        auto& mouse = static_cast<QMouseEvent&>(event);
        // The move uses the cursor's global offset from the screen centre rather than the event's
        // position; while centring is on, each move is the step since the last re-centring.
        const render::CursorPoint offset = cursor_.OffsetFromCentre();
        input_.MouseMove(offset.x, offset.y, MouseButtonsOf(mouse.buttons()), mouse.modifiers() & Qt::ShiftModifier,
                         CapsLockOn());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto& mouse = static_cast<QMouseEvent&>(event);
        const std::optional<render::MouseButton> button = MouseButtonOf(mouse.button());
        // Only left and right releases are the viewport's, matching the presses that were handled.
        if (!button) return false;
        input_.ButtonUp(*button);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace orv::app

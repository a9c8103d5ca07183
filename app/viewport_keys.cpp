// app/viewport_keys.cpp
#include "app/viewport_keys.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <qguiapplication_platform.h>

#include <X11/Xlib.h>

namespace orv::app {

using render::ViewKey;

// Three stages: keypad-only keys when the keypad modifier is set, arrows from either source, then
// main-row keys for non-keypad events only.
std::optional<ViewKey> ViewKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        // Digits map by offset, so Key_7 gives Numpad0 + 7 = Numpad7; this needs Numpad0 to
        // Numpad9 to be consecutive in ViewKey.
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return ViewKey(int(ViewKey::Numpad0) + (key - Qt::Key_0));
        switch (key) {
            case Qt::Key_Period:
            case Qt::Key_Comma: return ViewKey::NumpadDecimal;  // the keypad's separator follows the layout
            case Qt::Key_Plus: return ViewKey::NumpadPlus;
            case Qt::Key_Minus: return ViewKey::NumpadMinus;
            default: break;
        }
    }
    // Arrows are checked whatever the modifiers, so keypad 4 with Num Lock off, which arrives as
    // Key_Left with the keypad modifier, counts as Left.
    switch (key) {
        case Qt::Key_Left: return ViewKey::Left;
        case Qt::Key_Right: return ViewKey::Right;
        case Qt::Key_Up: return ViewKey::Up;
        case Qt::Key_Down: return ViewKey::Down;
        default: break;
    }
    // Any other keypad key (Clear, Insert, ...) ends here, so it cannot fall through to a main-row
    // digit or letter.
    if (modifiers & Qt::KeypadModifier) return std::nullopt;
    // Only the keypad modifier is looked at, so Shift+W still gives W; main-row 7 and 0 are absent
    // and give nullopt.
    switch (key) {
        case Qt::Key_1: return ViewKey::Digit1;
        case Qt::Key_2: return ViewKey::Digit2;
        case Qt::Key_3: return ViewKey::Digit3;
        case Qt::Key_4: return ViewKey::Digit4;
        case Qt::Key_5: return ViewKey::Digit5;
        case Qt::Key_6: return ViewKey::Digit6;
        case Qt::Key_8: return ViewKey::Digit8;
        case Qt::Key_9: return ViewKey::Digit9;
        case Qt::Key_W: return ViewKey::W;
        case Qt::Key_E: return ViewKey::E;
        case Qt::Key_R: return ViewKey::R;
        case Qt::Key_T: return ViewKey::T;
        case Qt::Key_U: return ViewKey::U;
        case Qt::Key_I: return ViewKey::I;
        case Qt::Key_M: return ViewKey::M;
        case Qt::Key_O: return ViewKey::O;
        case Qt::Key_Y: return ViewKey::Y;
        default: return std::nullopt;
    }
}

std::optional<ViewKey> ViewKeyOf(const QKeyEvent& event) { return ViewKeyOf(event.key(), event.modifiers()); }

std::optional<render::MouseButton> MouseButtonOf(Qt::MouseButton button) {
    if (button == Qt::LeftButton) return render::MouseButton::Left;
    if (button == Qt::RightButton) return render::MouseButton::Right;
    return std::nullopt;
}

// Each flag is tested on its own, so a held middle button is simply ignored.
render::MouseButtons MouseButtonsOf(Qt::MouseButtons buttons) {
    return {buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton)};
}

bool CapsLockOn() {
    // The X11 interface is null without an application or on another platform; then there is no
    // display and the answer is false.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // Only the modifier mask is used; LockMask in it is the Caps Lock state, and the pointer
    // positions are discarded.
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return (mask & LockMask) != 0;
}

QtCursorControl::QtCursorControl(QWindow& window, std::function<math::Viewport()> viewport)
    : window_(window), viewport_(std::move(viewport)) {
    // A 1 ms interval; the timer only runs between KeepCentring(true) and KeepCentring(false).
    centring_.setInterval(1);
    // The lambda captures this; the timer is a member, so it is destroyed with the object and
    // cannot fire after it.
    QObject::connect(&centring_, &QTimer::timeout, [this] { Centre(); });
}

QPoint QtCursorControl::ScreenCentre() const {
    // Falls back to the primary screen when the window has none, and to (0,0) when there is no
    // screen at all.
    const QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().center() : QPoint();
}

render::CursorPoint QtCursorControl::OffsetFromCentre() const {
    // Global coordinates: a cursor at (1000,400) with the centre at (960,540) gives (40,-140).
    const QPoint offset = QCursor::pos() - ScreenCentre();
    return {offset.x(), offset.y()};
}

void QtCursorControl::Capture() { window_.setMouseGrabEnabled(true); }
void QtCursorControl::Release() { window_.setMouseGrabEnabled(false); }

render::CursorPoint QtCursorControl::Position() const {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void QtCursorControl::MoveTo(render::CursorPoint screen) { QCursor::setPos(QPoint(screen.x, screen.y)); }
void QtCursorControl::Centre() { QCursor::setPos(ScreenCentre()); }

void QtCursorControl::Show(bool visible) {
    if (visible) {
        // Unsetting restores the cursor the window would otherwise inherit, the arrow in the
        // tests, instead of forcing one shape.
        window_.unsetCursor();
    } else {
        window_.setCursor(Qt::BlankCursor);
    }
}

void QtCursorControl::KeepCentring(bool on) {
    if (on) {
        centring_.start();
    } else {
        centring_.stop();
    }
}

void QtCursorControl::KeepFocus() {
    // A set keeper replaces the default entirely; the default only asks for activation when the
    // window is not active.
    if (focusKeeper_) {
        focusKeeper_();
    } else if (!window_.isActive()) {
        window_.requestActivate();
    }
}

render::PickRequest QtCursorControl::CursorInViewport() const {
    const double ratio = window_.devicePixelRatio();
    math::Viewport viewport;
    if (viewport_) {
        viewport = viewport_();
    } else {
        // Logical size times the ratio, rounded: 320x240 at ratio 1.5 gives 480x360.
        viewport.width = uint32_t(std::lround(window_.width() * ratio));
        viewport.height = uint32_t(std::lround(window_.height() * ratio));
    }
    // The viewport's area of the window is stretched over the viewport.
    const QRect area = area_ ? area_() : QRect(0, 0, window_.width(), window_.height());
    // The cursor in the window's logical pixels, made relative to the area's top-left corner.
    const QPointF local = window_.mapFromGlobal(QCursor::pos()) - QPointF(area.topLeft());
    render::PickRequest request;
    request.viewport = viewport;
    // An empty area leaves x and y at the request's defaults rather than dividing by zero.
    if (area.width() > 0 && area.height() > 0) {
        // Scales logical pixels to viewport pixels: local x 80 in a 320 wide area with a 640 wide
        // viewport gives 160.
        request.x = float(local.x() * viewport.width / area.width());
        request.y = float(local.y() * viewport.height / area.height());
    }
    return request;
}

}  // namespace orv::app

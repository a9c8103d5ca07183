// app/test/viewport_cursor_test.cpp: the viewport's cursor control on a real window (under Xvfb).
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <chrono>

#include "app/viewport_keys.h"
#include "app/test/test_application.h"

namespace orv::app {
namespace {

// Qt needs a QGuiApplication before any QWindow exists, so every test reaches the shared one
// through this call first.
QGuiApplication& App() { return test::TestApplication<QGuiApplication>(); }

// Runs the event loop for `ms` of wall time, in slices of at most 5 ms, so the window's show and
// the 1 ms centring timer get their events handled.
void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class CursorControlTest : public ::testing::Test {
protected:
    CursorControlTest() {
        // 320x240 logical pixels; the second test's mapping and its expected plain viewport width
        // both rest on this size.
        window_.setGeometry(100, 50, 320, 240);
        window_.show();
        Pump(50);
    }
    QPoint Centre() const { return QGuiApplication::primaryScreen()->geometry().center(); }

    QGuiApplication& app_ = App();  // before the window
    QWindow window_;
};

TEST_F(CursorControlTest, CentresHidesAndKeepsTheCursorAtTheCentreWhileAsked) {
    QtCursorControl cursor(window_);
    cursor.MoveTo({10, 20});
    EXPECT_EQ(cursor.Position(), (render::CursorPoint{10, 20}));
    // Centre() here reads the primary screen while the control reads the window's own screen, so
    // this check needs the window on the primary screen, as under a single Xvfb screen.
    EXPECT_EQ(cursor.OffsetFromCentre(), (render::CursorPoint{10 - Centre().x(), 20 - Centre().y()}));
    cursor.Centre();
    EXPECT_EQ(QCursor::pos(), Centre());

    cursor.Show(false);
    EXPECT_EQ(window_.cursor().shape(), Qt::BlankCursor);
    cursor.Show(true);
    EXPECT_EQ(window_.cursor().shape(), Qt::ArrowCursor);

    cursor.KeepCentring(true);
    // With centring on, the timer fires many times in the 50 ms pump and moves the cursor back
    // from (5,5) to the centre.
    QCursor::setPos(5, 5);
    Pump(50);
    EXPECT_EQ(QCursor::pos(), Centre());
    cursor.KeepCentring(false);
    QCursor::setPos(5, 5);
    Pump(50);
    // Once the timer is stopped nothing moves the cursor, so it stays where it was put.
    EXPECT_EQ(QCursor::pos(), QPoint(5, 5));
}

TEST_F(CursorControlTest, CursorInViewportStretchesTheWindowOverTheViewport) {
    // The 640x480 viewport is twice the 320x240 window, so window point (80,60) must come out as
    // (160,120).
    QtCursorControl cursor(window_, [] { return math::Viewport{0, 0, 640, 480}; });
    QCursor::setPos(window_.mapToGlobal(QPoint(80, 60)));
    const render::PickRequest request = cursor.CursorInViewport();
    EXPECT_FLOAT_EQ(request.x, 160.0f);
    EXPECT_FLOAT_EQ(request.y, 120.0f);
    EXPECT_EQ(request.viewport, (math::Viewport{0, 0, 640, 480}));

    QtCursorControl plain(window_);
    // With no viewport function the width is the window's width in device pixels: 320 times the
    // ratio.
    EXPECT_EQ(plain.CursorInViewport().viewport.width, uint32_t(320 * window_.devicePixelRatio()));
}

}  // namespace
}  // namespace orv::app

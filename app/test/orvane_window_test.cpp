// app/test/orvane_window_test.cpp: the framework window in this process, and the orvane program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app/qt_host.h"
#include "render/viewer_app.h"
#include "app/test/test_application.h"
#include "app/test/child_process.h"

namespace orv::app {
namespace {

using test::Child;
using test::StateHome;

// Every test calls this first so that a QApplication exists before any window, screen or event
// call is made. The shared instance comes from the test helper.
QApplication& App() { return test::TestApplication<QApplication>(); }

// Runs the Qt event loop for `ms` milliseconds of wall time. Each processEvents call gets at most
// 10 ms, so the deadline is checked often. Paints, resizes and timers queued by the window are
// delivered here. A value of zero or less returns at once.
void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// RGB of the screen at the centre of the primary screen.
uint32_t ScreenCentre() {
    // Grabs one 1x1 pixel of the whole desktop (window id 0) at the centre of the primary screen.
    // A failed grab gives a null image and the sentinel result. The mask drops the alpha byte, so
    // only RGB is returned.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen->geometry();
    const QImage image = screen->grabWindow(0, g.center().x(), g.center().y(), 1, 1).toImage();
    return image.isNull() ? 0xdeadbeef : image.pixel(0, 0) & 0xffffff;
}

// Reads the frame the device itself presented, whatever the X server shows. A zero-width image
// means nothing was presented and gives the sentinel. Example: a 640x480 frame is sampled at (320,
// 240).
uint32_t PresentedCentre(gfx::Device& device) {
    const gfx::Image image = device.ReadPresented();
    if (image.width == 0) return 0xdeadbeef;
    return image.At(image.width / 2, image.height / 2) & 0xffffff;
}

// Compares the blue, green and red bytes (shifts 0, 8 and 16) and allows each to differ by at most
// 2; the top byte is ignored. So 0x3366cc matches 0x3468ca but not 0x3366d0.
bool Near(uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8) {
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 2) return false;
    }
    return true;
}

// The screen centre once it shows `rgb`, else the last colour seen after 20 seconds: on a busy
// machine the X server may show a presented frame some time after it was drawn.
uint32_t ScreenCentreWhenShowing(uint32_t rgb) {
    // Samples once before the loop, so a screen that is already right returns at once. Between
    // samples, Pump keeps this process's own window repainting.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t seen = ScreenCentre();
    while (!Near(seen, rgb) && std::chrono::steady_clock::now() < end) {
        Pump(50);
        seen = ScreenCentre();
    }
    return seen;
}

// Takes one viewer through windowed mode, full screen, closing back to windowed, a resize and a
// device change, rendering frames after each step. Each step checks the back-buffer size and that
// the presented frame and the screen still show the clear colour 0x3366cc. The 0xff alpha of the
// scene colour is masked away.
TEST(FrameworkWindow, FullScreenAndBackAndResizeKeepDrawing) {
    App();
    QtHost host;
    render::ViewerApp app(host);
    platform::ScriptedPrompter prompter;
    app.SetPrompter(&prompter);
    app.scene = std::make_shared<render::EmptyScene>(render::EmptyScene{0xff3366cc});
    // On failure, the prompter's first logged message explains why the start failed.
    ASSERT_EQ(app.Start(), render::kOk) << (prompter.Log().empty() ? "" : prompter.Log()[0]);
    host.Window()->SetApplication(&app);
    EXPECT_EQ(host.Window()->title().toStdString(), "Orvane Dorur 2.0b");
    EXPECT_EQ(app.DeviceStats().substr(0, 3), "HAL");
    // Each frame first handles 20 ms of events, so window changes reach the app before
    // RenderOneFrame. A failing ASSERT returns only from the lambda, so the test body goes on.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Pump(20);
            ASSERT_EQ(app.RenderOneFrame(), render::kOk);
        }
    };
    frames(5);
    // Taken while still windowed; the resize below asks for half of it.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_TRUE(Near(PresentedCentre(*app.GetDevice()), 0x3366cc)) << std::hex << PresentedCentre(*app.GetDevice());
    EXPECT_PRED2(Near, ScreenCentreWhenShowing(0x3366cc), 0x3366ccu);

    // In full screen the back buffer is 1024x768 while the frameless window covers the primary
    // screen's geometry.
    ASSERT_EQ(app.SwitchFullscreen(), render::kOk);
    frames(5);
    EXPECT_FALSE(app.Windowed());
    EXPECT_EQ(app.BackBufferSize(), (render::Size{1024, 768}));
    EXPECT_EQ(host.Window()->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(host.Window()->flags() & Qt::FramelessWindowHint);
    EXPECT_PRED2(Near, ScreenCentreWhenShowing(0x3366cc), 0x3366ccu);

    // Closing the full-screen window returns to windowed and keeps the window open.
    host.Window()->close();
    frames(5);
    EXPECT_TRUE(app.Windowed());
    EXPECT_TRUE(host.Window()->isVisible());
    // Back in windowed mode, the back buffer follows the window's own size rather than 1024x768.
    EXPECT_EQ(app.BackBufferSize(), (render::Size{uint32_t(host.Window()->width()), uint32_t(host.Window()->height())}));

    // Example: on a 1280x1024 screen this asks for 640x512, and after ten frames both the reported
    // size and the device's back buffer must be that size.
    host.Window()->resize(screen.width() / 2, screen.height() / 2);
    frames(10);
    EXPECT_EQ(app.BackBufferSize(), (render::Size{uint32_t(screen.width() / 2), uint32_t(screen.height() / 2)}));
    EXPECT_EQ(app.GetDevice()->GetBackBuffer()->Width(), uint32_t(screen.width() / 2));
    EXPECT_TRUE(Near(PresentedCentre(*app.GetDevice()), 0x3366cc));

    // Once the statistics exist, the overlay writes them in yellow at the top left.
    while (app.FrameStats().empty()) frames(1);
    frames(1);
    const gfx::Image image = app.GetDevice()->ReadBackBuffer();
    // Counts pixels in the top-left 200x40 area that are yellowish: red and green above 200 and
    // blue below 120. More than 50 such pixels shows the text was drawn.
    int yellow = 0;
    for (uint32_t y = 0; y < 40; ++y) {
        for (uint32_t x = 0; x < 200; ++x) {
            const uint32_t p = image.At(x, y);
            yellow += ((p >> 16) & 255) > 200 && ((p >> 8) & 255) > 200 && (p & 255) < 120;
        }
    }
    EXPECT_GT(yellow, 50);

    // Another device from the chooser: full screen at 640 x 480, scaled to the screen; the scene
    // stays the same.
    const std::shared_ptr<render::EmptyScene> scene = app.scene;
    host.SetChooserDialog([](render::DeviceChooser& chooser) {
        const std::vector<std::string> modes = chooser.ModeNames();
        const auto it = std::find(modes.begin(), modes.end(), "640 x 480 x 32");
        if (it == modes.end()) return false;
        chooser.SelectMode(uint32_t(it - modes.begin()));
        return true;
    });
    ASSERT_EQ(app.ChooseNewDevice(), render::kOk);
    frames(5);
    EXPECT_FALSE(app.Windowed());
    EXPECT_EQ(app.BackBufferSize(), (render::Size{640, 480}));
    EXPECT_EQ(app.scene, scene);
    EXPECT_PRED2(Near, ScreenCentreWhenShowing(0x3366cc), 0x3366ccu);
    // No prompt was raised during the whole sequence.
    EXPECT_TRUE(prompter.Log().empty());
    app.Cleanup();
}

// Runs the program with statistics on and a forced scene colour. The regex needs a line such as
// "59.94 fps (1280x1024x32)", at the start of the output or after a newline, followed by a line
// starting with "HAL". The wait is capped by ReadUntil's limit of 60. SIGTERM must then end the
// program with code 0.
TEST(Orvane, DrawsTheSceneColourPrintsStatsAndEndsOnSigterm) {
    App();
    Child child({ORVANE_EXE, "--no-dialogs", "--stats", "--scene-color=ff3366cc"});
    ASSERT_GT(child.pid, 0);
    const std::regex fps(R"((^|\n)\d+\.\d\d fps \(\d+x\d+x(16|32)\)[^\n]*\nHAL[^\n]*\n)");
    ASSERT_TRUE(child.ReadUntil([&](const std::string& s) { return std::regex_search(s, fps); }, 60))
        << child.stderrText;
    EXPECT_PRED2(Near, ScreenCentreWhenShowing(0x3366cc), 0x3366ccu);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << child.stderrText;
}

// Work a killed editor left is offered at start; without an answer it stays for the next start,
// and the editor's own session (with nothing modified) goes when it ends.
TEST(Orvane, OffersAStaleRecoverySessionAndKeepsItWithoutAnAnswer) {
    App();
    namespace fs = std::filesystem;
    // A stale session folder in the recovery layout, holding a manifest with an empty scene list.
    // The program still offers it, as the prompt check below shows.
    const fs::path root = StateHome() / "OrvaneDorurV2" / "recovery";
    const fs::path stale = root / "20260101-000000-1-1";
    fs::create_directories(stale);
    std::ofstream(stale / "manifest.json")
        << R"({"version": 1, "saved": "2026-01-01 00:00:00", "currentSlot": 0, "scenes": []})";
    Child child({ORVANE_EXE, "--no-dialogs"});
    ASSERT_TRUE(child.ReadUntil(
        [](const std::string& s) {
            return s.find("Orvane Dorur did not close normally. Recover the work saved at 2026-01-01 00:00:00?") !=
                   std::string::npos;
        },
        60))
        << child.stderrText;
    // The editor's own session is there while it runs.
    const auto sessions = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(root)) n += entry.is_directory();
        return n;
    };
    // Polls up to 300 times at 100 ms, about 30 seconds, for the running program's own session
    // folder to appear beside the stale one.
    for (int i = 0; i < 300 && sessions() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sessions(), 2);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.Wait(), 0) << child.stderrText;
    EXPECT_TRUE(fs::exists(stale / "manifest.json"));
    // After SIGTERM the program's own session has been removed, and only the unanswered stale
    // session remains.
    EXPECT_EQ(sessions(), 1);
    fs::remove_all(stale);
}

TEST(Orvane, PlaysTheSceneGivenAndReportsAFileItCannotRead) {
    App();
    {
        // ORV_SOURCE_DIR is a string literal joined to the fixture path at compile time.
        Child child({ORVANE_EXE, "--no-dialogs", ORV_SOURCE_DIR "/scene/test/fixtures/render/render_box.x2"});
        ASSERT_GT(child.pid, 0);
        // The scene's camera looks at the middle of a box showing one colour.
        EXPECT_PRED2(Near, ScreenCentreWhenShowing(0xe6b41e), 0xe6b41eu);
        kill(child.pid, SIGTERM);
        EXPECT_EQ(child.Wait(), 0) << child.stderrText;
    }
    // A scene file that cannot be read is named in the output, and the program goes on with the
    // reset scene in the given colour.
    Child missing({ORVANE_EXE, "--no-dialogs", "--scene-color=ff3366cc", "no-such-scene.x2"});
    ASSERT_TRUE(missing.ReadUntil([](const std::string& s) { return s.find("no-such-scene.x2") != std::string::npos; }, 60))
        << missing.stderrText;
    // The reset scene is shown instead.
    EXPECT_PRED2(Near, ScreenCentreWhenShowing(0x3366cc), 0x3366ccu);
    kill(missing.pid, SIGTERM);
    EXPECT_EQ(missing.Wait(), 0) << missing.stderrText;
}

TEST(Orvane, NoUsableModeExitsWithTheMessage) {
    // Runs the program under a separate virtual X server whose only screen is 600x380, too small
    // for any mode. The program must exit non-zero with the message on stderr.
    Child child({"xvfb-run", "-a", "-s", "-screen 0 600x380x24", ORVANE_EXE, "--no-dialogs"});
    ASSERT_GT(child.pid, 0);
    const int code = child.Wait();
    EXPECT_NE(code, 0);
    EXPECT_NE(child.stderrText.find("Could not find any compatible Direct3D\ndevices.\n\nThis program will now exit.\n"),
              std::string::npos)
        << child.stderrText;
}

// --help and --version exit with 0. An unknown option exits with 2 and is named on stderr.
TEST(Orvane, HelpAndVersion) {
    Child help({ORVANE_EXE, "--help"});
    EXPECT_EQ(help.Wait(), 0);
    Child version({ORVANE_EXE, "--version"});
    EXPECT_EQ(version.Wait(), 0);
    Child bad({ORVANE_EXE, "--bogus"});
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_NE(bad.stderrText.find("--bogus"), std::string::npos);
}

}  // namespace
}  // namespace orv::app

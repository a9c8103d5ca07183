// render/test/d3d_application_test.cpp
#include "render/d3d_application.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/gfx/null_device.h"
#include "render/pausing_prompter.h"
#include "render/viewer_app.h"
#include "scene/device_resources.h"
#include "scene/test/media_fixture.h"
#include "scene/test/recording_device.h"

namespace orv::render {
namespace {

// Short names for the two render formats the fake adapter's desktop and modes use.
constexpr Format X8 = Format::X8R8G8B8, R565 = Format::R5G6B5;

// Gives one device type every format the fake adapter needs: both render formats and three depth
// formats. Each of its three modes therefore finds a render format and a depth format.
DeviceTypeCaps Caps(DeviceType type) {
    DeviceTypeCaps c;
    c.type = type;
    c.renderFormats = {X8, R565};
    c.depthFormats = {Format::D16, Format::D24X8, Format::D24S8};
    return c;
}

// A screen of 1280 x 1024 and a device over NullDevice; every call is logged.
class FakeHost : public FrameworkHost {
public:
    // Every host call is appended here in order, and tests compare whole vectors. A new host call
    // made during start-up would change several expectations at once.
    std::vector<std::string> log;
    // A single adapter with a 1280 x 1024 X8 desktop, three modes, and a hardware and a reference
    // device type. The chooser lists these modes as 1024 x 768 x 16, 1024 x 768 x 32 and 1280 x
    // 1024 x 32, so mode index 2 is the 1280 x 1024 one.
    std::vector<AdapterSource> adapters{
        {"Fake GPU", {1280, 1024, X8}, {{1024, 768, X8}, {1280, 1024, X8}, {1024, 768, R565}},
         {Caps(DeviceType::Hardware), Caps(DeviceType::Reference)}}};
    // Setting displayOk to false makes OpenDisplay fail. hardwareFails fails creation of the
    // Hardware type only, which leaves the reference fallback free to succeed.
    bool displayOk = true, hardwareFails = false, window = false;
    int resetFailures = 0;  // the next resets that fail
    // Stays -1 until Quit is called, so the tests check it to prove that a warning did not end the
    // program.
    int quitCode = -1;
    // The windowed back buffer takes this size, which shows up as "create HAL 800x600" in the log.
    Size client{800, 600};
    int chooserAnswer = -1;  // -1 cancels, otherwise the mode to pick

    bool OpenDisplay() override { return displayOk; }
    std::vector<AdapterSource> Adapters() override { return adapters; }
    void CreateWindow(const std::string& title) override {
        log.push_back("window " + title);
        window = true;
    }
    bool HasWindow() const override { return window; }
    void PrepareWindow(bool windowed, uint32_t) override { log.push_back(windowed ? "windowed" : "fullscreen"); }
    Size ClientSize() const override { return client; }
    Result<std::unique_ptr<gfx::Device>> CreateDevice(const AdapterInfo&, const DeviceInfo& d, Size bb,
                                                      bool depth) override {
        log.push_back("create " + d.description + " " + std::to_string(bb.width) + "x" + std::to_string(bb.height));
        // The failure is returned before any device exists, so the application has nothing to
        // release before it tries the next device type.
        if (hardwareFails && d.deviceType == DeviceType::Hardware) return Error{"no context"};
        // The device is returned as a gfx::Device. The fixture's static casts to NullDevice and to
        // RecordingDevice rely on RecordingDevice deriving from NullDevice.
        return std::unique_ptr<gfx::Device>(std::make_unique<scene::test::RecordingDevice>(bb.width, bb.height, depth));
    }
    bool ResetDevice(gfx::Device& device, Size bb) override {
        log.push_back("reset " + std::to_string(bb.width) + "x" + std::to_string(bb.height));
        if (resetFailures > 0) {
            --resetFailures;
            return false;
        }
        // A successful reset really resizes the device, so the back buffer width checks see the
        // new size.
        return device.ResizeBackBuffer(bb.width, bb.height);
    }
    gfx::PresentTarget* Target() override { return nullptr; }
    void Quit(int code) override { quitCode = code; }
    // "chooser" is logged before the answer is looked at, so counting log entries shows whether
    // the chooser was reached at all. A negative answer cancels without selecting anything.
    bool RunDeviceChooser(DeviceChooser& chooser) override {
        log.push_back("chooser");
        if (chooserAnswer < 0) return false;
        chooser.SelectMode(uint32_t(chooserAnswer));
        return true;
    }
};

// Records the order of the overridable steps.
class TracingApp : public ViewerApp {
public:
    // The application's clock reads *now on every call. Tests advance time by changing the
    // fixture's now, which must outlive the app.
    TracingApp(FakeHost& host, double* now) : ViewerApp(host, [now] { return *now; }), host_(host) {}
    std::vector<std::string> steps;

protected:
    // InitOnce, Animate, ReleaseVolatileResources and ShutDown only record their name. Create,
    // Restore, Draw and Destroy also call the base, so the scene and the device resources keep
    // working.
    HResult InitOnce() override { return Step("InitOnce"); }
    HResult CreateDeviceResources() override {
        Step("Create");
        return ViewerApp::CreateDeviceResources();
    }
    HResult RestoreDeviceResources() override {
        Step("Restore");
        return ViewerApp::RestoreDeviceResources();
    }
    HResult Animate() override { return Step("Animate"); }
    HResult DrawFrame() override {
        Step("Draw");
        return ViewerApp::DrawFrame();
    }
    HResult ReleaseVolatileResources() override { return Step("Release"); }
    HResult DestroyDeviceResources() override {
        Step("Destroy");
        return ViewerApp::DestroyDeviceResources();
    }
    HResult ShutDown() override { return Step("ShutDown"); }

private:
    // Always returns kOk, so no recorded step can make the application fail.
    HResult Step(const char* name) {
        steps.push_back(name);
        return kOk;
    }
    FakeHost& host_;
};

// Declaration order matters. now and host are initialised before app because app keeps a pointer
// to now and a reference to host.
struct Fixture : ::testing::Test {
    double now = 1000.0;
    FakeHost host;
    platform::ScriptedPrompter prompter;
    TracingApp app{host, &now};
    void SetUp() override {
        // Statistics are off by default, so frames draw no text and Present counts stay simple.
        // Only the overlay test turns them on.
        app.SetPrompter(&prompter);
        app.showStats = false;
    }
    // Valid only after Start has created a device. FakeHost always makes a RecordingDevice, which
    // this casts to its NullDevice base.
    gfx::NullDevice& Device() { return static_cast<gfx::NullDevice&>(*app.GetDevice()); }
    size_t Presents() {
        size_t n = 0;
        // The bool comparison adds 0 or 1, counting only Present calls.
        for (const auto& c : Device().Calls()) n += c.kind == gfx::NullDevice::Call::Kind::Present;
        return n;
    }
};

using D3DApplicationTest = Fixture;

// Start opens the window, prepares it windowed and creates the hardware device at the 800 x 600
// client size, then runs InitOnce, Create and Restore. Cleanup undoes them as Release, Destroy and
// ShutDown.
TEST_F(D3DApplicationTest, StartsWindowedOnTheHardwareDeviceInOrder) {
    ASSERT_EQ(app.Start(), kOk);
    EXPECT_TRUE(app.Ready() && app.Active() && app.Windowed());
    EXPECT_EQ(host.log, (std::vector<std::string>{"window Orvane Dorur 2.0b", "windowed", "create HAL 800x600"}));
    EXPECT_EQ(app.steps, (std::vector<std::string>{"InitOnce", "Create", "Restore"}));
    EXPECT_EQ(app.DeviceStats(), "HAL (hw vp): Fake GPU");
    EXPECT_TRUE(prompter.Log().empty());
    app.Cleanup();
    EXPECT_EQ(app.steps, (std::vector<std::string>{"InitOnce", "Create", "Restore", "Release", "Destroy", "ShutDown"}));
}

// A frame with no elapsed time runs neither Animate nor Draw and presents nothing. Thirty frames
// of 0.05 s then total 1.5 s. Statistics refresh once, after 20 frames at the one-second mark,
// giving "20.00 fps". D24X8 is the depth format chosen from the Caps list.
TEST_F(D3DApplicationTest, FramesNeedElapsedTimeAndStatsRefreshOncePerSecond) {
    ASSERT_EQ(app.Start(), kOk);
    app.steps.clear();
    ASSERT_EQ(app.RenderOneFrame(), kOk);  // no time has passed
    EXPECT_TRUE(app.steps.empty());
    EXPECT_EQ(Presents(), 0u);
    int updates = 0;
    app.onStatsUpdated = [&] { ++updates; };
    for (int i = 0; i < 30; ++i) {
        now += 0.05;
        ASSERT_EQ(app.RenderOneFrame(), kOk);
    }
    EXPECT_EQ(Presents(), 30u);
    EXPECT_EQ(updates, 1);
    EXPECT_NEAR(app.Time(), 1.5, 1e-9);
    EXPECT_TRUE(std::regex_match(app.FrameStats(), std::regex(R"(\d+\.\d\d fps \(800x600x32\) \(D24X8\))")))
        << app.FrameStats();
    EXPECT_EQ(app.FrameStats().substr(0, 5), "20.00");
    EXPECT_EQ(app.steps[0], "Animate");
    EXPECT_EQ(app.steps[1], "Draw");
}

// Pauses are counted. Two pauses need two resumes before the application is ready and the timer
// runs again. A surplus resume leaves the count at 0, so a single later pause stops it again.
TEST_F(D3DApplicationTest, PausesNestAndClampAtZero) {
    ASSERT_EQ(app.Start(), kOk);
    app.SetPaused(true);
    app.SetPaused(true);
    app.SetPaused(false);
    EXPECT_FALSE(app.Ready());
    EXPECT_TRUE(app.Timer().Stopped());
    app.SetPaused(false);
    EXPECT_TRUE(app.Ready());
    EXPECT_FALSE(app.Timer().Stopped());
    app.SetPaused(false);  // one resume too many
    EXPECT_EQ(app.PauseCount(), 0);
    app.SetPaused(true);
    EXPECT_FALSE(app.Ready());
}

// The only mode and the desktop, 600 x 380, are below the smallest size enumeration accepts. Start
// therefore returns 0x82000003 and shows its fatal text, which ends with the exit line, exactly
// once.
TEST_F(D3DApplicationTest, FatalErrorsShowTheTableTextAndQuit) {
    host.adapters[0].modes = {{600, 380, X8}};
    host.adapters[0].desktop = {600, 380, X8};
    EXPECT_EQ(app.Start(), Code(0x82000003));
    ASSERT_EQ(prompter.Log().size(), 1u);
    EXPECT_EQ(prompter.Log()[0],
              "message|Orvane Dorur 2.0b|Could not find any compatible Direct3D\ndevices.\n\nThis program will now exit.");

    // When OpenDisplay fails, Start returns 0x82000001 and shows that code's fatal message under
    // the same title.
    FakeHost noDisplay;
    noDisplay.displayOk = false;
    platform::ScriptedPrompter p2;
    ViewerApp app2(noDisplay);
    app2.SetPrompter(&p2);
    EXPECT_EQ(app2.Start(), Code(0x82000001));
    EXPECT_EQ(p2.Log()[0], "message|Orvane Dorur 2.0b|" + FrameworkErrorMessage(0x82000001, ErrorKind::Fatal));

    // Quiet (the saver runtime): nothing is shown, the failure still is one.
    platform::ScriptedPrompter p3;
    // With quietErrors, Start still fails with the same code, and ReportError still returns 1, but
    // the prompter receives nothing.
    ViewerApp quiet(noDisplay);
    quiet.SetPrompter(&p3);
    quiet.quietErrors = true;
    EXPECT_EQ(quiet.Start(), Code(0x82000001));
    EXPECT_EQ(quiet.ReportError(0x8200000C, ErrorKind::Warning), 1);
    EXPECT_TRUE(p3.Log().empty());
}

// An unknown code falls back to the generic text. WarningReference appends the paragraph about
// switching to the reference rasterizer.
TEST(FrameworkErrors, TextsAndSuffixes) {
    EXPECT_EQ(FrameworkErrorMessage(0x8200000C, ErrorKind::Warning), "Could not reset the Direct3D device.");
    EXPECT_EQ(FrameworkErrorMessage(0x12345, ErrorKind::Warning),
              "Generic application error. Enable\ndebug output for detailed information.");
    EXPECT_EQ(FrameworkErrorMessage(0x82000005, ErrorKind::WarningReference),
              "No hardware-accelerated Direct3D devices\nwere found.\n\nSwitching to the reference rasterizer,\n"
              "a software device that implements the entire\nDirect3D feature set, but runs very slowly.");
}

// Falling back to windowed and choosing a new device both recreate the device. The scene object is
// the same pointer afterwards and keeps the colour set on it.
TEST_F(D3DApplicationTest, DeviceRecreationKeepsTheScene) {
    ASSERT_EQ(app.Start(), kOk);
    const std::shared_ptr<EmptyScene> scene = app.scene;
    ASSERT_TRUE(scene);
    scene->sceneColor = 0xff102030;
    ASSERT_EQ(app.FallBackToWindowed(), kOk);
    EXPECT_EQ(app.scene, scene);
    host.chooserAnswer = 2;  // 1280 x 1024 x 32
    ASSERT_EQ(app.ChooseNewDevice(), kOk);
    EXPECT_EQ(app.scene, scene);
    EXPECT_EQ(app.scene->sceneColor, 0xff102030u);
    EXPECT_FALSE(app.Windowed());  // the chooser always selects full screen
    EXPECT_EQ(app.BackBufferSize(), (Size{1280, 1024}));
}

// The device is destroyed and made again under the resources: nothing of the old one is kept,
// and a texture acquired afterwards is made on the new one.
TEST_F(D3DApplicationTest, DeviceResourcesFollowTheDeviceThroughRecreation) {
    // The two bitmaps are solid colours, enough for the texture list to load them from the media
    // folder.
    scene::test::MediaFolder media;
    scene::test::WriteSolidBmp(media / "wood.bmp", 0xFF804020);
    scene::test::WriteSolidBmp(media / "stone.bmp", 0xFF808080);
    scene::DeviceResources resources(prompter);
    // Attached before Start, so the first device creation already reaches the resources.
    app.SetDeviceResources(&resources);
    ASSERT_EQ(app.Start(), kOk);
    scene::TextureList& textures = resources.textures();
    const int32_t wood = textures.Acquire("wood.bmp");
    // A weak_ptr holds no ownership, so it shows whether anything still keeps the old device's
    // texture alive.
    const std::weak_ptr<gfx::BaseTexture> old = textures.Resolve(wood, 0.0, 0.0);
    ASSERT_TRUE(static_cast<scene::test::RecordingDevice&>(Device()).Made(old.lock()));

    ASSERT_EQ(app.FallBackToWindowed(), kOk);
    // Recreation dropped every reference to the old texture.
    EXPECT_TRUE(old.expired());
    auto& device = static_cast<scene::test::RecordingDevice&>(Device());
    EXPECT_EQ(resources.device(), &device);
    EXPECT_TRUE(device.Made(textures.Resolve(textures.Acquire("stone.bmp"), 0.0, 0.0)));
    // The id acquired before recreation stays valid and now resolves to a texture made on the new
    // device.
    EXPECT_TRUE(device.Made(textures.Resolve(wood, 0.0, 0.0)));

    app.Cleanup();
    // Cleanup detaches the device from the resources as well as destroying it.
    EXPECT_EQ(resources.device(), nullptr);
    EXPECT_TRUE(prompter.Log().empty());
}

// After a successful resize, one failing reset makes the next resize fail. The old 640 x 480 size
// stays, the application stays ready and does not quit, and exactly one reset warning is shown.
TEST_F(D3DApplicationTest, FailedResizeKeepsTheOldSizeAndWarns) {
    ASSERT_EQ(app.Start(), kOk);
    ASSERT_EQ(app.ResizeBackBuffer(640, 480), kOk);
    EXPECT_EQ(app.BackBufferSize(), (Size{640, 480}));
    EXPECT_EQ(app.GetDevice()->GetBackBuffer()->Width(), 640u);
    host.resetFailures = 1;
    EXPECT_TRUE(Failed(app.ResizeBackBuffer(1000, 700)));
    EXPECT_EQ(app.BackBufferSize(), (Size{640, 480}));
    EXPECT_TRUE(app.Ready());
    EXPECT_EQ(host.quitCode, -1);
    ASSERT_EQ(prompter.Log().size(), 1u);
    EXPECT_EQ(prompter.Log()[0], "message|Orvane Dorur 2.0b|Could not reset the Direct3D device.");
}

// Switching to full screen uses the device's current mode, by default 1024 x 768. A close request
// in full screen is consumed and returns to the windowed 800 x 600. A close request when already
// windowed is consumed only when consumeClose is set.
TEST_F(D3DApplicationTest, FullScreenAndBackFollowTheModeAndWindow) {
    ASSERT_EQ(app.Start(), kOk);
    ASSERT_EQ(app.SwitchFullscreen(), kOk);
    EXPECT_FALSE(app.Windowed());
    EXPECT_EQ(app.BackBufferSize(), (Size{1024, 768}));  // the default mode
    EXPECT_EQ(app.GetDevice()->GetBackBuffer()->Width(), 1024u);
    // Closing the full-screen window returns to windowed and keeps the window.
    EXPECT_TRUE(app.OnCloseRequest());
    EXPECT_TRUE(app.Windowed());
    EXPECT_EQ(app.BackBufferSize(), (Size{800, 600}));
    EXPECT_FALSE(app.OnCloseRequest());
    app.consumeClose = true;
    EXPECT_TRUE(app.OnCloseRequest());
    app.consumeClose = false;
    EXPECT_EQ(host.quitCode, -1);

    // A failed switch back to windowed stays full screen and warns.
    ASSERT_EQ(app.SwitchFullscreen(), kOk);
    // Cleared so that the chooser count further down sees only calls made from here on.
    host.log.clear();
    host.resetFailures = 1;
    EXPECT_TRUE(Failed(app.SwitchFullscreen()));
    EXPECT_FALSE(app.Windowed());
    EXPECT_EQ(app.BackBufferSize(), (Size{1024, 768}));
    EXPECT_EQ(prompter.Log().back(), "message|Orvane Dorur 2.0b|Could not reset the Direct3D device.");
    EXPECT_EQ(host.quitCode, -1);

    // The same before the device chooser: a warning, no chooser, no exit.
    host.resetFailures = 1;
    host.chooserAnswer = 0;
    // Leaving full screen before the chooser fails on the reset. The result is a warning, with the
    // chooser never run and the application still full screen and ready.
    EXPECT_TRUE(Failed(app.ChooseNewDevice()));
    EXPECT_FALSE(app.Windowed());
    EXPECT_TRUE(app.Ready());
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "chooser"), 0);
    EXPECT_EQ(host.quitCode, -1);
}

TEST_F(D3DApplicationTest, PresetsAreValidatedAndAFailingOneClearsItself) {
    // An adapter index past the enumerated ones is refused. The preset flag is cleared, and the
    // hardware device is used.
    app.useStartupDevice = true;
    app.startupAdapter = 3;  // no such adapter
    ASSERT_EQ(app.Start(), kOk);
    EXPECT_FALSE(app.useStartupDevice);
    EXPECT_EQ(app.DeviceStats().substr(0, 3), "HAL");

    // Device 1 is the reference device with three modes, so mode 3 is out of range and clears the
    // preset. -1 keeps the default mode, index 1, and 2 selects mode 2. When the preset is refused
    // the hardware device is current, which also sits at default mode 1.
    for (int32_t mode : {-1, 2, 3}) {
        SCOPED_TRACE(mode);
        FakeHost h;
        ViewerApp a(h);
        a.useStartupDevice = true;
        a.startupDevice = 1;
        a.startupModeIndex = mode;
        ASSERT_EQ(a.Start(), kOk);
        const bool valid = mode < 3;  // the reference device has three modes
        EXPECT_EQ(a.useStartupDevice, valid);
        EXPECT_EQ(a.DeviceStats().substr(0, 3), valid ? "REF" : "HAL");
        EXPECT_EQ(a.Devices().adapters[0].devices[valid].currentMode, mode == 2 ? 2u : 1u);
    }

    // A valid preset whose hardware device cannot be created clears itself. The window is prepared
    // again, twice, before the reference device is created. One warning is shown for the generic
    // code with the reference paragraph.
    FakeHost failing;
    failing.hardwareFails = true;
    platform::ScriptedPrompter p;
    ViewerApp preset(failing);
    preset.SetPrompter(&p);
    preset.useStartupDevice = true;
    preset.startupAdapter = 0;
    preset.startupDevice = 0;  // hardware, which cannot be created
    ASSERT_EQ(preset.Start(), kOk);
    EXPECT_FALSE(preset.useStartupDevice);
    EXPECT_EQ(preset.DeviceStats(), "REF (simulated hw vp)");
    EXPECT_EQ(failing.log, (std::vector<std::string>{"window Orvane Dorur 2.0b", "windowed", "create HAL 800x600",
                                                     "windowed", "windowed", "create REF 800x600"}));
    ASSERT_EQ(p.Log().size(), 1u);
    EXPECT_EQ(p.Log()[0], "message|Orvane Dorur 2.0b|" + FrameworkErrorMessage(0x80004005, ErrorKind::WarningReference));

    // Both devices failing: one fallback, then the failure.
    FakeHost none;
    // With only a hardware type, which always fails, the single fallback has nowhere to go. Start
    // fails after exactly one creation attempt.
    none.hardwareFails = true;
    none.adapters[0].deviceTypes = {Caps(DeviceType::Hardware)};
    ViewerApp app3(none);
    platform::ScriptedPrompter p3;
    app3.SetPrompter(&p3);
    EXPECT_TRUE(Failed(app3.Start()));
    EXPECT_EQ(std::count(none.log.begin(), none.log.end(), "create HAL 800x600"), 1);
}

TEST_F(D3DApplicationTest, StartupModeSearch) {
    // A requested 1024 x 768 x 16 mode starts in full screen at that size. Two frames two seconds
    // apart make the statistics refresh and show the 16-bit depth.
    app.useStartupMode = true;
    app.startupWidth = 1024;
    app.startupHeight = 768;
    app.startupBitsPerPixel = 16;
    ASSERT_EQ(app.Start(), kOk);
    EXPECT_FALSE(app.Windowed());
    EXPECT_EQ(app.BackBufferSize(), (Size{1024, 768}));
    now += 2;
    app.RenderOneFrame();
    now += 2;
    app.RenderOneFrame();
    EXPECT_TRUE(std::regex_search(app.FrameStats(), std::regex(R"(\(1024x768x16\))"))) << app.FrameStats();
}

TEST_F(D3DApplicationTest, ThePausingPrompterStopsFramesDuringQuestions) {
    ASSERT_EQ(app.Start(), kOk);
    // The probe records whether the application was ready at the moment each message was shown,
    // then answers as a scripted prompter does.
    struct Probe : platform::ScriptedPrompter {
        D3DApplication* app = nullptr;
        std::vector<bool> readyDuring;
        platform::MessageAnswer ShowMessage(std::string_view c, std::string_view t, platform::MessageIcon i,
                                            platform::MessageButtons b) override {
            readyDuring.push_back(app->Ready());
            return ScriptedPrompter::ShowMessage(c, t, i, b);
        }
    } probe;
    probe.app = &app;
    PausingPrompter pausing(probe, app);
    app.SetPrompter(&pausing);
    // Both a direct message and one raised through ReportError pass through the pausing prompter.
    // The application is therefore unready during each, and the pause count is back to 0
    // afterwards.
    pausing.ShowMessage("Message", "Hello\r\n", platform::MessageIcon::Information, platform::MessageButtons::Ok);
    app.ReportError(0x8200000B, ErrorKind::Warning);
    EXPECT_EQ(probe.readyDuring, (std::vector<bool>{false, false}));
    EXPECT_TRUE(app.Ready());
    EXPECT_EQ(app.PauseCount(), 0);
}

TEST_F(D3DApplicationTest, TheOverlayDrawsBothStatisticsLines) {
    app.showStats = true;
    ASSERT_EQ(app.Start(), kOk);
    // Font creation can fail where no font is available, so the test is skipped rather than
    // failed.
    if (!app.Font().Ready()) GTEST_SKIP() << "no font";
    now += 1.5;
    ASSERT_EQ(app.RenderOneFrame(), kOk);  // the statistics appear from the next frame on
    // Clearing the calls keeps only the second frame, the first one that draws statistics.
    Device().ClearCalls();
    now += 0.1;
    ASSERT_EQ(app.RenderOneFrame(), kOk);
    size_t draws = 0;
    for (const auto& c : Device().Calls()) draws += c.kind == gfx::NullDevice::Call::Kind::DrawUser;
    // Each of the two statistics lines is expected to cost at least one user-pointer draw.
    EXPECT_GE(draws, 2u);
}

TEST(DeviceChooser, ListsAndAcceptance) {
    FakeHost host;
    // Default options and an empty check leave every mode of the fake adapter for both device
    // types.
    const Enumeration e = EnumerateDevices(host.adapters, {}, {});
    DeviceChooser c(e, true);
    EXPECT_EQ(c.AdapterNames(), (std::vector<std::string>{"Fake GPU"}));
    EXPECT_EQ(c.DeviceNames(), (std::vector<std::string>{"HAL", "REF"}));
    EXPECT_EQ(c.ModeNames(), (std::vector<std::string>{"1024 x 768 x 16", "1024 x 768 x 32", "1280 x 1024 x 32"}));
    EXPECT_EQ(c.MultisampleNames(), (std::vector<std::string>{"none"}));
    // The chooser is built from an enumeration that starts windowed, and the resolution list is
    // disabled in that state.
    EXPECT_FALSE(c.ResolutionEnabled());
    c.SelectDevice(1);
    EXPECT_TRUE(c.Windowed());  // the device's flag, for the lists
    c.SelectMode(0);
    EXPECT_FALSE(c.Windowed());
    // Accept writes the chooser's device, mode and windowed choice into a copy of the enumeration,
    // leaving the source untouched.
    Enumeration target = e;
    EXPECT_TRUE(c.Accept(target));
    EXPECT_EQ(target.adapters[0].currentDevice, 1u);
    EXPECT_EQ(target.adapters[0].devices[1].currentMode, 0u);
    EXPECT_FALSE(target.adapters[0].devices[1].windowed);

    DeviceChooser unchanged(e, false);
    Enumeration t2 = e;
    // An accept with no change is reported as a cancel, so the caller recreates nothing.
    EXPECT_FALSE(unchanged.Accept(t2));  // OK with nothing changed is Cancel
}

}  // namespace
}  // namespace orv::render

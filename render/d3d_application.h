// render/d3d_application.h
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/prompter.h"
#include "platform/result.h"
#include "render/app_timer.h"
#include "render/device_chooser.h"
#include "render/device_enumeration.h"
#include "render/framework_errors.h"

namespace orv::scene {
class DeviceResources;
}

namespace orv::render {

struct Size {
    uint32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// What the framework needs from the windowing system: the screens, a window to present into, and
// a device bound to a context that can draw into it. The Qt application implements it; tests use
// a fake over NullDevice.
class FrameworkHost {
public:
    virtual ~FrameworkHost() = default;
    // Opens the display system and its graphics context; false when there is none.
    virtual bool OpenDisplay() = 0;
    // The adapters (screens) with their modes and device types.
    virtual std::vector<AdapterSource> Adapters() = 0;
    // Creates the framework's own window, titled `title`, covering the primary screen.
    virtual void CreateWindow(const std::string& title) = 0;
    virtual bool HasWindow() const = 0;
    // Shows the window in a frame at its saved bounds, or frameless over the whole adapter.
    virtual void PrepareWindow(bool windowed, uint32_t adapterOrdinal) = 0;
    // Size of the window's drawable area in pixels.
    virtual Size ClientSize() const = 0;
    virtual Result<std::unique_ptr<gfx::Device>> CreateDevice(const AdapterInfo& adapter, const DeviceInfo& device,
                                                              Size backBuffer, bool depth) = 0;
    // Reallocates the back buffer; false when the device cannot.
    virtual bool ResetDevice(gfx::Device& device, Size backBuffer) {
        return device.ResizeBackBuffer(backBuffer.width, backBuffer.height);
    }
    virtual gfx::PresentTarget* Target() = 0;
    // Further windows that show the same frame (a full-screen saver's other monitors).
    virtual std::vector<gfx::PresentTarget*> MoreTargets() { return {}; }
    // Ends the event loop with `code`.
    virtual void Quit(int code) = 0;
    // Runs the "Select Rendering Device" dialog modally; true for OK.
    virtual bool RunDeviceChooser(DeviceChooser& chooser) = 0;
};

// Devices, modes, window switching, the frame loop, statistics and error reporting. Subclasses
// override the steps (InitOnce .. ShutDown) to create their resources and draw their frame.
class D3DApplication {
public:
    explicit D3DApplication(FrameworkHost& host, std::function<double()> clock = {});
    virtual ~D3DApplication();

    // Messages go to `prompter`; without one they are logged on stderr.
    void SetPrompter(platform::Prompter* prompter) { prompter_ = prompter ? prompter : &log_; }
    // What is made on the device: told each time a device is created (before
    // CreateDeviceResources) and before it is destroyed (after DestroyDeviceResources). Not
    // owned: it must outlive the application or be unset first. Set while a device exists, the
    // old resources lose it and the new ones are given it.
    void SetDeviceResources(scene::DeviceResources* resources);

    // Opens the display, enumerates, creates the window and the device. A failure is reported as
    // fatal and returned.
    HResult Start();
    // Releases the device and its resources, then calls ShutDown. Safe to call twice.
    void Cleanup();

    HResult RenderOneFrame();
    void SetPaused(bool paused);
    HResult CreateRenderDevice();
    HResult ResetRenderDevice();
    HResult SwitchFullscreen();
    HResult FallBackToWindowed();
    HResult ChooseNewDevice();
    HResult ShowDeviceChooser();
    // The window's drawable area changed (windowed only). A failed reset keeps the old size.
    HResult ResizeBackBuffer(uint32_t width, uint32_t height);
    // Shows the message of `code`; fatal reports quit. Returns `code` (1 while errors are quiet).
    HResult ReportError(uint32_t code, ErrorKind kind);

    // Window events: minimised or hidden, or shown again.
    void OnMinimized(bool minimized) { active_ = !minimized; }
    // The window needs repainting: while no frame may be drawn, shows the last image again.
    void OnPaint();
    // The window was asked to close: full screen returns to windowed and keeps the window (true);
    // windowed lets it close (false) unless `consumeClose` is set.
    bool OnCloseRequest();

    // Called whenever the statistics texts are refreshed (at most once a second).
    std::function<void()> onStatsUpdated;
    // Called after every present, for a surface that shows the presented image itself.
    std::function<void()> onPresented;

    // Settings; change them before Start.
    bool useStartupMode = false;
    bool startupFullscreen = true;
    uint32_t startupWidth = 1280, startupHeight = 1024, startupBitsPerPixel = 32;
    bool useStartupDevice = false;
    uint32_t startupAdapter = 0, startupDevice = 0;
    // Index into the preset device's modes; -1 keeps its default mode. Checked like the preset.
    int32_t startupModeIndex = -1;
    std::string windowTitle = "Orvane Dorur 2.0b";
    bool useDepthBuffer = false;
    uint32_t minDepthBits = 16, minStencilBits = 0;
    uint32_t creationWidth = 1280, creationHeight = 1024;
    bool frameMoving = true;
    bool singleStep = false;
    // The saver runtime shows no framework messages.
    bool quietErrors = false;
    // A window that only the program itself closes (the saver's): every close request is refused.
    bool consumeClose = false;

    bool Active() const { return active_; }
    bool Ready() const { return ready_; }
    bool Windowed() const { return windowed_; }
    int PauseCount() const { return pauseCount_; }
    double Time() const { return time_; }
    double ElapsedTime() const { return elapsedTime_; }
    float FramesPerSecond() const { return framesPerSecond_; }
    const std::string& FrameStats() const { return frameStats_; }
    const std::string& DeviceStats() const { return deviceStats_; }
    Size BackBufferSize() const { return backBuffer_; }
    gfx::Device* GetDevice() const { return device_.get(); }
    const Enumeration& Devices() const { return enumeration_; }
    Enumeration& Devices() { return enumeration_; }
    AppTimer& Timer() { return timer_; }

protected:
    // Where details go that need no dialog (an overlay that could not be made): stderr.
    platform::Prompter& Log() { return log_; }
    // Where messages for the user go: the prompter set, else the log.
    platform::Prompter& Messages() { return *prompter_; }
    // The resources given by SetDeviceResources; null without.
    scene::DeviceResources* Resources() const { return resources_; }
    // Overridable steps; each default does nothing and succeeds.
    virtual HResult PrepareWindowForSwitch();
    virtual bool CheckDeviceSuitable(const DeviceTypeCaps& caps, uint32_t behavior, Format format);
    virtual HResult InitOnce() { return kOk; }
    virtual HResult CreateDeviceResources() { return kOk; }
    virtual HResult RestoreDeviceResources() { return kOk; }
    virtual HResult Animate() { return kOk; }
    virtual HResult DrawFrame() { return kOk; }
    virtual HResult ReleaseVolatileResources() { return kOk; }
    virtual HResult DestroyDeviceResources() { return kOk; }
    virtual HResult ShutDown() { return kOk; }

    FrameworkHost& host_;

private:
    HResult Enumerate();
    AdapterInfo& CurrentAdapter() { return enumeration_.adapters[enumeration_.currentAdapter]; }
    DeviceInfo& CurrentDevice() { return CurrentAdapter().devices[CurrentAdapter().currentDevice]; }
    ModeInfo& CurrentMode() { return CurrentDevice().modes[CurrentDevice().currentMode]; }
    // The back buffer for the current mode of operation: the window's area, or the mode's size.
    Size WantedBackBuffer();
    void ReleaseDevice();
    // Releases the device and creates it again for the current choice; failures are fatal.
    HResult RecreateDevice();
    // Gives the device to the resources; a failure of theirs is logged and not fatal.
    void GiveDeviceToResources();
    void BuildDeviceStats();
    void UpdateFrameStats(double seconds);
    void SetReady() { ready_ = pauseCount_ == 0; }
    // Reports `code` as fatal and returns it as a failure, also while errors are quiet.
    HResult Fatal(uint32_t code);
    void StepOnceIfStopped();

    // Details behind a reported failure (why a device could not be made) are logged, never shown.
    platform::LogPrompter log_{std::cerr};
    platform::Prompter* prompter_ = &log_;
    scene::DeviceResources* resources_ = nullptr;
    AppTimer timer_;
    Enumeration enumeration_;
    bool enumerated_ = false;
    std::unique_ptr<gfx::Device> device_;
    Size backBuffer_;
    bool windowed_ = true;
    bool active_ = false, ready_ = false;
    bool inFrame_ = false, started_ = false;
    int pauseCount_ = 0;
    double time_ = 0, elapsedTime_ = 0;
    float framesPerSecond_ = 0;
    uint32_t frames_ = 0;
    double lastStatsTime_ = 0;
    std::string frameStats_, deviceStats_;
};

}  // namespace orv::render

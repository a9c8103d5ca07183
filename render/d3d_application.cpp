// render/d3d_application.cpp
#include "render/d3d_application.h"

#include <cstdio>
#include <iostream>

#include "scene/device_resources.h"

namespace orv::render {

// Runs a rendering device's life around a FrameworkHost. Start opens the display, enumerates
// adapters, creates the window and then the device, and CreateRenderDevice can fall back once from
// hardware to a reference device. Resets, full-screen switches and the device chooser reset or
// rebuild the device and undo a failed change. RenderOneFrame reads the AppTimer, animates and
// draws through subclass hooks, refreshes statistics about once a second and presents to every
// target. ready_ is cleared during changes, and SetPaused counts nested pauses, stopping the timer
// on the first.
D3DApplication::D3DApplication(FrameworkHost& host, std::function<double()> clock)
    : host_(host), timer_(std::move(clock)) {}

// Resources hear DeviceLost only if a device exists, pairing each DeviceCreated they were given.
D3DApplication::~D3DApplication() {
    if (resources_ && device_) resources_->DeviceLost();
}

void D3DApplication::SetDeviceResources(scene::DeviceResources* resources) {
    // Setting the same pointer again would otherwise send a needless DeviceLost and DeviceCreated.
    if (resources == resources_) return;
    if (resources_ && device_) resources_->DeviceLost();
    resources_ = resources;
    // Without a device nothing is sent yet; CreateRenderDevice gives the device once it exists.
    GiveDeviceToResources();
}

void D3DApplication::GiveDeviceToResources() {
    if (!resources_ || !device_) return;
    // A failure is shown as a warning through the prompter; the device is kept and creation
    // continues.
    if (Status status = resources_->DeviceCreated(*device_); !status.ok()) {
        prompter_->ShowMessage(windowTitle, status.error().message, platform::MessageIcon::Warning,
                               platform::MessageButtons::Ok);
    }
}

HResult D3DApplication::PrepareWindowForSwitch() {
    // Skipped before a window exists or before any adapter is known, since CurrentAdapter would
    // index an empty list.
    if (host_.HasWindow() && !enumeration_.adapters.empty()) {
        host_.PrepareWindow(windowed_, CurrentAdapter().ordinal);
    }
    return kOk;
}

bool D3DApplication::CheckDeviceSuitable(const DeviceTypeCaps&, uint32_t, Format) { return true; }

HResult D3DApplication::Enumerate() {
    const std::vector<AdapterSource> sources = host_.Adapters();
    EnumerationOptions options;
    options.useDepthBuffer = useDepthBuffer;
    options.minDepthBits = minDepthBits;
    options.minStencilBits = minStencilBits;
    enumeration_ = EnumerateDevices(sources, options, [this](const DeviceTypeCaps& caps, uint32_t b, Format f) {
        return CheckDeviceSuitable(caps, b, f);
    });
    // enumerated_ stays false on failure, so ShowDeviceChooser enumerates again.
    if (enumeration_.error) return Code(enumeration_.error);
    enumerated_ = true;
    // The enumeration's windowed choice is only a start; CreateRenderDevice may replace it from
    // the device or a startup mode.
    windowed_ = enumeration_.windowed;
    if (enumeration_.warning) ReportError(enumeration_.warning, ErrorKind::Warning);
    return kOk;
}

HResult D3DApplication::Start() {
    if (!host_.OpenDisplay()) return Fatal(Err::NoDirect3D);
    if (HResult hr = Enumerate(); Failed(hr)) return Fatal(uint32_t(hr));
    if (!host_.HasWindow()) host_.CreateWindow(windowTitle);
    // On a fresh timer Start sets the base to the current clock, so application time counts from
    // here.
    timer_(TimerCommand::Start);
    lastStatsTime_ = timer_(TimerCommand::Absolute);
    HResult hr = InitOnce();
    if (!Failed(hr)) hr = CreateRenderDevice();
    if (Failed(hr)) return Fatal(uint32_t(hr));
    // Set only after success, so Cleanup calls ShutDown only for a start that completed.
    started_ = true;
    SetReady();
    return kOk;
}

void D3DApplication::Cleanup() {
    // Cleared first so no frame or paint uses the device while it is released.
    ready_ = false;
    ReleaseDevice();
    if (started_) ShutDown();
    started_ = false;
}

void D3DApplication::ReleaseDevice() {
    if (!device_) return;
    // Teardown runs in reverse of creation: volatile resources, lasting resources, the external
    // resources, then the device.
    ReleaseVolatileResources();
    DestroyDeviceResources();
    if (resources_) resources_->DeviceLost();
    device_.reset();
}

Size D3DApplication::WantedBackBuffer() {
    if (windowed_) {
        const Size client = host_.ClientSize();
        // A minimised or unshown window can report a zero side; then the creation size is used,
        // e.g. a 0x600 client gives 1280x1024 by default.
        if (client.width && client.height) return client;
        return {creationWidth, creationHeight};
    }
    return {CurrentMode().width, CurrentMode().height};
}

HResult D3DApplication::CreateRenderDevice() {
    if (enumeration_.adapters.empty()) return Code(Err::NoCompatibleDevices);
    // At most two passes: the first with the chosen device, the second with the first adapter's
    // reference device after a hardware failure; attempt is 1 then, so any second failure returns.
    for (int attempt = 0;; ++attempt) {
        if (useStartupDevice) {
            // A preset is applied only while its adapter, device and mode indices are valid in
            // this enumeration.
            if (PresetIsValid(enumeration_, startupAdapter, startupDevice, startupModeIndex)) {
                enumeration_.currentAdapter = startupAdapter;
                CurrentAdapter().currentDevice = startupDevice;
                if (startupModeIndex >= 0) CurrentDevice().currentMode = uint32_t(startupModeIndex);
            } else {
                useStartupDevice = false;  // a preset from older settings or another machine
            }
        }
        DeviceInfo& device = CurrentDevice();
        windowed_ = device.windowed;
        if (useStartupMode) {
            // A startup mode overrides the device's windowed flag; when a mode is selected, its
            // actual size is written back into the settings.
            windowed_ = !startupFullscreen;
            if (SelectStartupMode(device, startupWidth, startupHeight, startupBitsPerPixel)) {
                startupWidth = CurrentMode().width;
                startupHeight = CurrentMode().height;
            }
        }
        PrepareWindowForSwitch();
        // With a startup mode the back buffer takes the mode's size even when windowed; otherwise
        // the window's area or the mode's size.
        backBuffer_ = useStartupMode ? Size{CurrentMode().width, CurrentMode().height} : WantedBackBuffer();
        if (device.caps.nullReference) ReportError(Err::NullRefDevice, ErrorKind::Warning);

        Result<std::unique_ptr<gfx::Device>> created =
            host_.CreateDevice(CurrentAdapter(), device, backBuffer_, useDepthBuffer);
        if (created) {
            // The device is described and handed to the external resources before
            // CreateDeviceResources, so the hooks can rely on both.
            device_ = std::move(*created);
            BuildDeviceStats();
            GiveDeviceToResources();
            HResult hr = CreateDeviceResources();
            if (!Failed(hr)) hr = RestoreDeviceResources();
            if (!Failed(hr)) {
                active_ = true;
                return kOk;
            }
            // A hook failure releases the device again and returns without trying the reference
            // device.
            ReleaseDevice();
            return hr;
        }
        // The creation failure's detail goes to the stderr log, not to the prompter.
        log_.ShowMessage(windowTitle, created.error().message, platform::MessageIcon::Error, platform::MessageButtons::Ok);
        // A preset that cannot be created is not tried again.
        useStartupDevice = false;
        // Only a hardware device failing on the first pass falls back; software or reference
        // failures end here.
        if (device.deviceType != DeviceType::Hardware || attempt > 0) return Code(Err::Generic);
        AdapterInfo& first = enumeration_.adapters[0];
        uint32_t ref = 0;
        while (ref < first.devices.size() && first.devices[ref].deviceType != DeviceType::Reference) ++ref;
        if (ref == first.devices.size()) return Code(Err::Generic);
        enumeration_.currentAdapter = 0;
        first.currentDevice = ref;
        windowed_ = first.devices[ref].windowed;
        PrepareWindowForSwitch();
        // Warns that the reference device is used, then the loop tries again with it.
        ReportError(Err::Generic, ErrorKind::WarningReference);
    }
}

void D3DApplication::BuildDeviceStats() {
    const DeviceInfo& device = CurrentDevice();
    const uint32_t b = CurrentMode().behaviorFlags;
    const bool hw = device.deviceType == DeviceType::Hardware;
    // Builds labels such as "HAL (pure hw vp): " followed by the adapter description; a reference
    // device with hardware processing reads "REF (simulated hw vp)" with no adapter text.
    deviceStats_ = device.deviceType == DeviceType::Hardware    ? "HAL"
                   : device.deviceType == DeviceType::Reference ? "REF"
                                                                : "SW";
    if ((b & Behavior::HardwareVertexProcessing) && (b & Behavior::PureDevice)) {
        deviceStats_ += hw ? " (pure hw vp)" : " (simulated pure hw vp)";
    } else if (b & Behavior::HardwareVertexProcessing) {
        deviceStats_ += hw ? " (hw vp)" : " (simulated hw vp)";
    } else if (b & Behavior::MixedVertexProcessing) {
        deviceStats_ += hw ? " (mixed vp)" : " (simulated mixed vp)";
    } else {
        deviceStats_ += " (sw vp)";
    }
    if (hw) deviceStats_ += ": " + CurrentAdapter().description;
}

void D3DApplication::StepOnceIfStopped() {
    // Only while animation is stopped: singleStep makes the next frame animate once. Start then
    // Stop moves the stop point to the present clock without advancing application time.
    if (frameMoving) return;
    singleStep = true;
    timer_(TimerCommand::Start);
    timer_(TimerCommand::Stop);
}

HResult D3DApplication::ResetRenderDevice() {
    if (!device_) return Code(Err::Generic);
    // Volatile resources are released before the reset and restored after it.
    if (HResult hr = ReleaseVolatileResources(); Failed(hr)) return hr;
    if (!host_.ResetDevice(*device_, backBuffer_)) return Code(Err::ResetFailed);
    if (HResult hr = RestoreDeviceResources(); Failed(hr)) return hr;
    StepOnceIfStopped();
    return kOk;
}

HResult D3DApplication::SwitchFullscreen() {
    if (!device_) return Code(Err::Generic);
    // Leaving full screen on a device that cannot run windowed needs another device, so this goes
    // through FallBackToWindowed.
    if (!windowed_ && !CurrentDevice().canDoWindowed) return FallBackToWindowed();
    ready_ = false;
    const Size oldBackBuffer = backBuffer_;
    windowed_ = !windowed_;
    CurrentDevice().windowed = windowed_;
    PrepareWindowForSwitch();
    backBuffer_ = WantedBackBuffer();
    const HResult hr = ResetRenderDevice();
    if (Failed(hr)) {
        // Keep the mode of operation the device still works in.
        windowed_ = !windowed_;
        CurrentDevice().windowed = windowed_;
        PrepareWindowForSwitch();
        backBuffer_ = oldBackBuffer;
        // If even the old mode cannot be reset, a windowed device is created afresh.
        if (Failed(ResetRenderDevice())) return FallBackToWindowed();
        ReportError(Err::ResetFailed, ErrorKind::Warning);
        SetReady();
        // Returns the first failure although the device works again, so callers see that the
        // switch did not happen.
        return hr;
    }
    SetReady();
    return kOk;
}

HResult D3DApplication::RecreateDevice() {
    ready_ = false;
    ReleaseDevice();
    const HResult hr = CreateRenderDevice();
    // A failed recreation leaves no device, so it is fatal.
    if (Failed(hr)) return Fatal(uint32_t(hr));
    SetReady();
    return kOk;
}

HResult D3DApplication::FallBackToWindowed() {
    if (enumeration_.adapters.empty()) return Code(Err::Generic);
    if (!CurrentDevice().canDoWindowed) {
        bool found = false;
        // Adapters are searched in order for the first device able to run windowed; found ends the
        // outer loop after the inner break.
        for (uint32_t a = 0; a < enumeration_.adapters.size() && !found; ++a) {
            AdapterInfo& adapter = enumeration_.adapters[a];
            for (uint32_t d = 0; d < adapter.devices.size(); ++d) {
                if (!adapter.devices[d].canDoWindowed) continue;
                enumeration_.currentAdapter = a;
                adapter.currentDevice = d;
                found = true;
                break;
            }
        }
        if (!found) return Code(Err::Generic);
    }
    CurrentDevice().windowed = true;
    windowed_ = true;
    // The current device is chosen now; a start-up preset would replace it.
    useStartupDevice = false;
    useStartupMode = false;
    return RecreateDevice();
}

HResult D3DApplication::ChooseNewDevice() {
    // A failed switch has warned and kept full screen; the program goes on.
    if (!windowed_) {
        if (HResult hr = SwitchFullscreen(); Failed(hr)) return hr;
    }
    // The chooser edits a copy; the enumeration changes only when Accept returns true.
    DeviceChooser chooser(enumeration_, windowed_);
    // Paused while the modal dialog runs, so the timer stops and ready_ stays false.
    SetPaused(true);
    const bool ok = host_.RunDeviceChooser(chooser);
    SetPaused(false);
    // Cancelled or unchanged: the current device is kept and success returned.
    if (!ok || !chooser.Accept(enumeration_)) return kOk;
    windowed_ = CurrentDevice().windowed;
    useStartupDevice = false;
    useStartupMode = false;
    if (HResult hr = RecreateDevice(); Failed(hr)) return hr;
    StepOnceIfStopped();
    return kOk;
}

HResult D3DApplication::ShowDeviceChooser() {
    // This may run before Start, so enumeration happens here if needed; a display failure is
    // fatal, an enumeration failure only returned.
    if (!enumerated_) {
        if (!host_.OpenDisplay()) return Fatal(Err::NoDirect3D);
        if (HResult hr = Enumerate(); Failed(hr)) return hr;
    }
    // A valid preset becomes the chooser's starting selection.
    if (useStartupDevice && PresetIsValid(enumeration_, startupAdapter, startupDevice, startupModeIndex)) {
        enumeration_.currentAdapter = startupAdapter;
        CurrentAdapter().currentDevice = startupDevice;
        if (startupModeIndex >= 0) CurrentDevice().currentMode = uint32_t(startupModeIndex);
    }
    if (device_ && !windowed_) {
        if (HResult hr = SwitchFullscreen(); Failed(hr)) return hr;
    }
    DeviceChooser chooser(enumeration_, windowed_);
    SetPaused(true);
    // Accept only writes the selection into the enumeration; no device is recreated here.
    if (host_.RunDeviceChooser(chooser)) chooser.Accept(enumeration_);
    SetPaused(false);
    return kOk;
}

HResult D3DApplication::ResizeBackBuffer(uint32_t width, uint32_t height) {
    // Ignored when inactive, in full screen, without a device, or for a zero size such as a
    // minimised window.
    if (!active_ || !windowed_ || !device_ || width == 0 || height == 0) return kOk;
    const Size old = backBuffer_;
    if (old == Size{width, height}) return kOk;
    ready_ = false;
    backBuffer_ = {width, height};
    const HResult hr = ResetRenderDevice();
    if (Failed(hr)) {
        backBuffer_ = old;
        if (Failed(ResetRenderDevice())) return FallBackToWindowed();
        ReportError(Err::ResetFailed, ErrorKind::Warning);
    }
    SetReady();
    // Returns the first reset's result, so a kept old size still reports failure.
    return hr;
}

void D3DApplication::SetPaused(bool paused) {
    // Pauses nest and extra unpauses clamp at zero. E.g. pause, pause, unpause leaves 1 and the
    // timer stopped; only the next unpause restarts it, and only while frameMoving.
    const int before = pauseCount_;
    pauseCount_ += paused ? 1 : -1;
    if (pauseCount_ < 0) pauseCount_ = 0;
    ready_ = pauseCount_ == 0 && device_ != nullptr;
    if (!frameMoving) return;
    if (before == 0 && pauseCount_ == 1) timer_(TimerCommand::Stop);
    if (before > 0 && pauseCount_ == 0) timer_(TimerCommand::Start);
}

HResult D3DApplication::RenderOneFrame() {
    // inFrame_ refuses re-entry while a frame is in progress.
    if (!device_ || inFrame_) return kOk;
    inFrame_ = true;
    // Leave clears inFrame_ on every return path, including failures.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inFrame_};

    // Both readings are taken every frame, so Elapsed measures from the previous frame even when
    // not animating.
    const double appTime = timer_(TimerCommand::ApplicationTime);
    const double elapsed = timer_(TimerCommand::Elapsed);
    // While the timer is stopped Elapsed is 0, so a moving scene draws nothing until time passes.
    if (frameMoving && elapsed == 0) return kOk;
    if (frameMoving || singleStep) {
        time_ = appTime;
        elapsedTime_ = elapsed;
        if (HResult hr = Animate(); Failed(hr)) return hr;
        // Cleared only after Animate succeeds, so a failed single step is tried again.
        singleStep = false;
    }
    if (HResult hr = DrawFrame(); Failed(hr)) return hr;

    ++frames_;
    const double now = timer_(TimerCommand::Absolute);
    // Statistics span more than a second; e.g. 75 frames over 1.25 s give "60.00 fps".
    if (now - lastStatsTime_ > 1.0) {
        UpdateFrameStats(now - lastStatsTime_);
        lastStatsTime_ = now;
        if (onStatsUpdated) onStatsUpdated();
    }
    device_->Present(host_.Target());
    // Every extra target receives the same frame.
    for (gfx::PresentTarget* more : host_.MoreTargets()) device_->Present(more);
    if (onPresented) onPresented();
    return kOk;
}

void D3DApplication::UpdateFrameStats(double seconds) {
    framesPerSecond_ = float(frames_ / seconds);
    frames_ = 0;
    const ModeInfo& mode = CurrentMode();
    // Windowed, the desktop's format gives the bit depth; in full screen, the mode's format.
    const Format display = windowed_ ? CurrentAdapter().desktopMode.format : mode.format;
    char text[90];
    std::snprintf(text, sizeof text, "%.02f fps (%dx%dx%d)", framesPerSecond_, int(backBuffer_.width),
                  int(backBuffer_.height), int(DisplayBits(display)));
    frameStats_ = text;
    if (useDepthBuffer) frameStats_ += DepthFormatSuffix(mode.depthStencilFormat);
    const DeviceInfo& device = CurrentDevice();
    // Sample counts outside 2 to 16, including 0 for none, add nothing.
    const uint32_t samples = windowed_ ? device.multiSampleWindowed : device.multiSampleFullscreen;
    if (samples >= 2 && samples <= 16) frameStats_ += " (" + std::to_string(samples) + "x Multisample)";
}

void D3DApplication::OnPaint() {
    // Only while frames are held back, windowed, and outside a frame in progress.
    if (device_ && !ready_ && windowed_ && !inFrame_) {
        device_->Present(host_.Target());
        if (onPresented) onPresented();
    }
}

bool D3DApplication::OnCloseRequest() {
    if (windowed_) return consumeClose;
    // The switch's result is ignored; the window is kept either way.
    SwitchFullscreen();
    return true;
}

HResult D3DApplication::Fatal(uint32_t code) {
    ReportError(code, ErrorKind::Fatal);
    return Code(code);
}

HResult D3DApplication::ReportError(uint32_t code, ErrorKind kind) {
    // Quiet mode skips the dialog, the pause and the quit.
    if (quietErrors) return 1;
    const std::string text = FrameworkErrorMessage(code, kind);
    const auto icon = kind == ErrorKind::Fatal ? platform::MessageIcon::Error : platform::MessageIcon::Warning;
    // Paused around the modal message so time spent reading it is not counted.
    SetPaused(true);
    prompter_->ShowMessage(windowTitle, text, icon, platform::MessageButtons::Ok);
    SetPaused(false);
    if (kind == ErrorKind::Fatal) {
        // A fatal error stops drawing, and the event loop ends with code 1 when a window exists.
        ready_ = false;
        if (host_.HasWindow()) host_.Quit(1);
    }
    return Code(code);
}

}  // namespace orv::render

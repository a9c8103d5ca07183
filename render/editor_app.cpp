// render/editor_app.cpp
#include "render/editor_app.h"

#include "project/project.h"

namespace orv::render {

// Plays a project on the framework's device and ties the frame routine's life to the device's.
// CreateDeviceResources makes the routine when resources exist and hands on the ticking, picker
// and display. The restore and release hooks drive its renderer around resets, and
// DestroyDeviceResources drops it together with the scenes' device objects. DrawFrame runs the
// routine on the project each frame, or only clears the screen when either is missing.
EditorApp::EditorApp(FrameworkHost& host, RunMode mode, std::function<double()> clock)
    : D3DApplication(host, std::move(clock)), mode_(mode),
      textFont_("Arial", 11, gfx::TextFont::kBold) {
    useDepthBuffer = true;
}

// Resets the routine before any member is destroyed; by declaration order, textFont_ would
// otherwise go first.
EditorApp::~EditorApp() { routine_.reset(); }

bool EditorApp::CheckDeviceSuitable(const DeviceTypeCaps&, uint32_t behavior, Format) {
    // Refusing pure-device behaviours makes enumeration settle on plain hardware vertex processing
    // where a device offers it.
    return (behavior & Behavior::PureDevice) == 0;
}

HResult EditorApp::CreateDeviceResources() {
    gfx::Device& device = *GetDevice();
    if (Status s = textFont_.CreateDeviceObjects(device); !s) {
        // The picture does not need the statistics text: draw on without it.
        Log().ShowMessage(windowTitle, s.error().message, platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    }
    if (Resources()) {
        routine_ = std::make_unique<FrameRoutine>(device, *Resources(), Messages(), mode_);
        routine_->ticking = ticking;
        routine_->picker = &picker_;
        routine_->renderer().display() = display_;
    }
    return kOk;
}

void EditorApp::SetDisplay(const EditorDisplay& display) {
    display_ = display;
    if (routine_) routine_->renderer().display() = display;
}

HResult EditorApp::RestoreDeviceResources() {
    if (routine_) routine_->renderer().RestoreDeviceObjects();
    return kOk;
}

HResult EditorApp::DrawFrame() {
    gfx::Device& device = *GetDevice();
    if (!routine_ || !project_) {
        device.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF000000, 1.0f);
        return kOk;
    }
    // A copy, so the frame rate never ends up in the public statistics.
    FrameStatistics stats = statistics;
    stats.framesPerSecond = FramesPerSecond();
    routine_->DrawFrame(*project_, Time(), stats, &textFont_);
    return kOk;
}

HResult EditorApp::ReleaseVolatileResources() {
    // Render targets are sized for the old device state; they are drawn again when next due.
    if (project_) SceneRenderer::ReleaseRenderTargets(*project_);
    if (routine_) routine_->renderer().InvalidateDeviceObjects();
    return kOk;
}

HResult EditorApp::DestroyDeviceResources() {
    if (project_) {
        SceneRenderer::ReleaseRenderTargets(*project_);
        for (int slot = 0; slot < project::kSceneSlots; ++slot)
            if (scene::Scene* s = project_->scene(slot)) s->ReleaseDeviceObjects();
    }
    routine_.reset();
    textFont_.DeleteDeviceObjects();
    return kOk;
}

HResult EditorApp::ShutDown() {
    textFont_.DeleteDeviceObjects();
    return kOk;
}

}  // namespace orv::render

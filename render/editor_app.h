// render/editor_app.h
#pragma once

#include <memory>

#include "platform/gfx/text_font.h"
#include "render/d3d_application.h"
#include "render/frame_routine.h"

namespace orv::project {
class Project;
}

namespace orv::render {

// The application on the framework that plays a project: each frame runs the frame routine on
// the project's current scene. The project belongs to the caller and must be unset (or the
// device released) before it goes; the routine and its device objects come and go with each
// device, and the render targets are released before a reset and drawn again after it.
class EditorApp : public D3DApplication {
public:
    // Frames draw with the resources given by SetDeviceResources (none: nothing is drawn).
    explicit EditorApp(FrameworkHost& host, RunMode mode = RunMode::Editor, std::function<double()> clock = {});
    ~EditorApp() override;

    // The project to play; frames show nothing without one.
    void SetProject(project::Project* project) { project_ = project; }
    project::Project* project() { return project_; }
    // Null while there is no device.
    FrameRoutine* routine() { return routine_.get(); }
    // What the viewport picks with; it keeps the last pick across devices.
    Picker& picker() { return picker_; }
    // What the statistics show besides the frame rate (the saver's settings).
    FrameStatistics statistics;
    // Applied to every routine made from now on.
    ProjectTicking ticking = ProjectTicking::EveryFrame;
    // The editor's display settings, kept across devices.
    void SetDisplay(const EditorDisplay& display);

protected:
    bool CheckDeviceSuitable(const DeviceTypeCaps& caps, uint32_t behavior, Format format) override;
    HResult CreateDeviceResources() override;
    HResult RestoreDeviceResources() override;
    HResult DrawFrame() override;
    HResult ReleaseVolatileResources() override;
    HResult DestroyDeviceResources() override;
    HResult ShutDown() override;

private:
    project::Project* project_ = nullptr;
    RunMode mode_;
    Picker picker_;
    EditorDisplay display_;
    std::unique_ptr<FrameRoutine> routine_;
    gfx::TextFont textFont_;
};

}  // namespace orv::render

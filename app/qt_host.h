// app/qt_host.h
#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <optional>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/gl_context.h"
#include "render/d3d_application.h"

namespace orv::app {

// The device's own OpenGL 3.3 core context on an offscreen surface; window contexts share its
// objects, so one device draws for any number of windows.
class QtGlContext : public gfx::GlContext {
public:
    // False when the display system offers no such context.
    bool Create();
    bool MakeCurrent() override;
    QOpenGLContext* Context() { return &context_; }
    // The GL renderer string (the adapter's description).
    std::string Renderer();

private:
    QOpenGLContext context_;
    QOffscreenSurface surface_;
};

// The framework's own window: a GL surface the device presents into.
class FrameworkWindow : public QWindow, public gfx::PresentTarget {
public:
    explicit FrameworkWindow(QOpenGLContext* share);
    void SetApplication(render::D3DApplication* app) { app_ = app; }
    // The window serves full screen only (another surface shows the windowed image): its own
    // size changes leave the back buffer alone.
    void SetFullScreenOnly(bool on) { fullScreenOnly_ = on; }
    // Sees every event first (the editor view's input); true takes the event.
    void SetInputFilter(std::function<bool(QEvent&)> filter) { inputFilter_ = std::move(filter); }

    bool MakeCurrent() override;
    uint32_t Framebuffer() const override;
    uint32_t Width() const override;
    uint32_t Height() const override;
    void SwapBuffers() override;

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    render::D3DApplication* app_ = nullptr;
    std::function<bool(QEvent&)> inputFilter_;
    bool fullScreenOnly_ = false;
    std::unique_ptr<QOpenGLContext> context_;
};

// The framework's window system on Qt: screens as adapters, the GL context as the hardware
// device, Mesa's software renderer as the reference device.
class QtHost : public render::FrameworkHost {
public:
    QtHost();
    ~QtHost() override;

    // Runs the "Select Rendering Device" dialog; without one the chooser is cancelled.
    void SetChooserDialog(std::function<bool(render::DeviceChooser&)> dialog) { dialog_ = std::move(dialog); }
    FrameworkWindow* Window() { return window_.get(); }
    // Draws windowed for another surface (the editor's viewport, which shows the presented image
    // itself) instead of the framework's window, which then serves full screen only. `size`
    // gives that surface's drawable size in pixels.
    void SetEmbedded(std::function<render::Size()> size) { embeddedSize_ = std::move(size); }
    // The reference device was chosen in a process that draws in hardware: the process must start
    // again with the software renderer.
    bool SoftwareRestartWanted() const { return softwareRestart_; }
    // Draws inside a foreign window (a screen-saver host's): the framework's window becomes its
    // child and covers it, follows its size, and the run ends when it goes. False, changing
    // nothing, when no such window exists. Call before the framework starts.
    bool SetHostWindow(uint64_t id);
    bool Hosted() const { return hostId_ != 0; }
    // Full screen covers every screen: the chosen adapter's screen shows the framework's window,
    // each other screen a frameless window of its own presenting the same frame.
    void SetEveryScreen(bool on) { everyScreen_ = on; }
    // The framework's window and the other screens' windows, for input.
    std::vector<FrameworkWindow*> Windows();

    bool OpenDisplay() override;
    std::vector<render::AdapterSource> Adapters() override;
    void CreateWindow(const std::string& title) override;
    bool HasWindow() const override { return window_ != nullptr; }
    void PrepareWindow(bool windowed, uint32_t adapterOrdinal) override;
    render::Size ClientSize() const override;
    Result<std::unique_ptr<gfx::Device>> CreateDevice(const render::AdapterInfo& adapter,
                                                      const render::DeviceInfo& device, render::Size backBuffer,
                                                      bool depth) override;
    bool ResetDevice(gfx::Device& device, render::Size backBuffer) override;
    gfx::PresentTarget* Target() override {
        return embeddedSize_ && windowed_ ? nullptr : static_cast<gfx::PresentTarget*>(window_.get());
    }
    std::vector<gfx::PresentTarget*> MoreTargets() override;
    void Quit(int code) override;
    bool RunDeviceChooser(render::DeviceChooser& chooser) override;

private:
    void CoverOtherScreens(QScreen* chosen);

    std::unique_ptr<QtGlContext> context_;
    std::unique_ptr<FrameworkWindow> window_;
    std::vector<std::unique_ptr<FrameworkWindow>> moreWindows_;  // the other screens', full screen
    bool everyScreen_ = false;
    std::function<bool(render::DeviceChooser&)> dialog_;
    std::function<render::Size()> embeddedSize_;
    QRect windowBounds_;
    bool windowed_ = true;
    bool softwareRestart_ = false;
    uint64_t hostId_ = 0;
    QWindow* host_ = nullptr;  // owned by Qt once the child is placed in it
    std::unique_ptr<QTimer> hostWatch_;
};

// The size of X window `id` in pixels; nullopt when there is no such window.
std::optional<QSize> ForeignWindowSize(uint64_t id);

// Standard sizes offered as modes when they fit the desktop.
std::vector<render::DisplayMode> ScreenModes(uint32_t width, uint32_t height, render::Format desktopFormat);

}  // namespace orv::app

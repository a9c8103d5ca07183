// app/qt_host.cpp
#include "app/qt_host.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QOpenGLFunctions>
#include <QScreen>
#include <cstdlib>
#include <iostream>

#include "platform/gfx/gl_device.h"

namespace orv::app {
namespace {

// Both the shared context and every framework window use this format: OpenGL 3.3 core, no depth or
// stencil in the default framebuffer, and swap interval 0, which asks for presenting without
// waiting on vertical sync.
QSurfaceFormat DeviceFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setDepthBufferSize(0);
    f.setStencilBufferSize(0);
    f.setSwapInterval(0);
    return f;
}

// Any non-empty value other than "0", such as "1" or "true", counts as software rendering; an
// unset or empty variable, or "0", does not.
bool SoftwareRendering() {
    const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return v && *v && std::string(v) != "0";
}

}  // namespace

// The context is created first, and the offscreen surface takes the format the context actually
// got, so the two match. Success also requires the context to become current.
bool QtGlContext::Create() {
    context_.setFormat(DeviceFormat());
    if (!context_.create()) return false;
    surface_.setFormat(context_.format());
    surface_.create();
    return surface_.isValid() && MakeCurrent();
}

bool QtGlContext::MakeCurrent() { return context_.makeCurrent(&surface_); }

// Falls back to "OpenGL" when the context cannot be made current or the driver returns no string.
std::string QtGlContext::Renderer() {
    if (!MakeCurrent()) return "OpenGL";
    const auto* text = reinterpret_cast<const char*>(context_.functions()->glGetString(GL_RENDERER));
    return text ? text : "OpenGL";
}

// Each window owns a context that shares objects with `share`, so resources made on the shared
// context can be drawn here; a null share shares nothing. A failed creation is not reported here:
// MakeCurrent then fails through isValid.
FrameworkWindow::FrameworkWindow(QOpenGLContext* share) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(DeviceFormat());
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(DeviceFormat());
    context_->setShareContext(share);
    context_->create();
    setMinimumSize(QSize(100, 100));
}

// Drawing is possible only while the window is exposed, so a hidden or minimized window fails
// here.
bool FrameworkWindow::MakeCurrent() { return isExposed() && context_->isValid() && context_->makeCurrent(this); }
uint32_t FrameworkWindow::Framebuffer() const { return context_->defaultFramebufferObject(); }
// Sizes are in device pixels: an 800-wide window at a pixel ratio of 1.5 reports 1200.
uint32_t FrameworkWindow::Width() const { return uint32_t(width() * devicePixelRatio()); }
uint32_t FrameworkWindow::Height() const { return uint32_t(height() * devicePixelRatio()); }
void FrameworkWindow::SwapBuffers() { context_->swapBuffers(this); }

bool FrameworkWindow::event(QEvent* event) {
    // The input filter sees every event first; an event it reports as handled gets none of the
    // handling below.
    if (inputFilter_ && inputFilter_(*event)) return true;
    // A window for full screen only is hidden while the application draws windowed elsewhere:
    // its showing and hiding then say nothing about whether the application is visible.
    if (app_ && !(fullScreenOnly_ && app_->Windowed())) {
        switch (event->type()) {
        case QEvent::WindowStateChange: app_->OnMinimized(windowStates() & Qt::WindowMinimized); break;
        case QEvent::Hide: app_->OnMinimized(true); break;
        case QEvent::Show: app_->OnMinimized(false); break;
        default: break;
        }
    }
    if (event->type() == QEvent::Close && app_) {
        // Full screen returns to windowed; a windowed close ends the program.
        if (app_->OnCloseRequest()) {
            event->ignore();
            return true;
        }
        // Otherwise the event loop is asked to end, and the close event still passes on to
        // QWindow.
        QCoreApplication::quit();
    }
    return QWindow::event(event);
}

void FrameworkWindow::exposeEvent(QExposeEvent*) {
    // Each exposure, for example after the window is uncovered, asks the application to paint.
    if (app_ && isExposed()) app_->OnPaint();
}

void FrameworkWindow::resizeEvent(QResizeEvent*) {
    // Only a windowed window that is not full-screen-only resizes the back buffer; in full screen
    // the back buffer keeps its size.
    if (app_ && app_->Windowed() && !fullScreenOnly_) app_->ResizeBackBuffer(Width(), Height());
}

void FrameworkWindow::keyPressEvent(QKeyEvent* event) {
    if (!app_) return;
    const int key = event->key();
    // Alt+Enter switches in either direction, Escape only leaves full screen, and F2 opens the
    // device chooser; other keys do nothing here.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (event->modifiers() & Qt::AltModifier)) {
        app_->SwitchFullscreen();
    } else if (key == Qt::Key_Escape && !app_->Windowed()) {
        app_->SwitchFullscreen();
    } else if (key == Qt::Key_F2) {
        app_->ChooseNewDevice();
    }
}

QtHost::QtHost() = default;
// The host watch goes first, so its timer, which reads window_, cannot fire afterwards. Then the
// cover windows and the main window go, and the shared context goes last.
QtHost::~QtHost() {
    hostWatch_.reset();
    moreWindows_.clear();
    window_.reset();
    context_.reset();
}

// Creates the shared context once, and later calls return true. A failed creation leaves no
// context, so a later call tries again.
bool QtHost::OpenDisplay() {
    if (context_) return true;
    auto context = std::make_unique<QtGlContext>();
    if (!context->Create()) return false;
    context_ = std::move(context);
    return true;
}

// The desktop mode comes first. Then, for each of the two formats, come the desktop size in that
// format (unless it is the desktop's own format) and every listed size that fits within the
// desktop, other than the desktop size itself. For example, a 1024x768 X8R8G8B8 desktop gives that
// mode, then 640x480 and 800x600 in X8R8G8B8, then 1024x768, 640x480 and 800x600 in R5G6B5.
std::vector<render::DisplayMode> ScreenModes(uint32_t width, uint32_t height, render::Format desktopFormat) {
    static constexpr uint32_t kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                             {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},
                                             {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440},
                                             {2560, 1600}, {3840, 2160}};
    std::vector<render::DisplayMode> modes{{width, height, desktopFormat}};
    for (render::Format f : {render::Format::X8R8G8B8, render::Format::R5G6B5}) {
        if (f != desktopFormat) modes.push_back({width, height, f});
        for (const auto& s : kSizes) {
            if (s[0] <= width && s[1] <= height && !(s[0] == width && s[1] == height)) modes.push_back({s[0], s[1], f});
        }
    }
    return modes;
}

// One adapter per screen, all described by the same renderer string and sized in device pixels. A
// depth of 24 or more counts as X8R8G8B8 and anything less as R5G6B5. Each adapter offers a
// Hardware and a Reference device with identical formats, and there are none before the shared
// context exists.
std::vector<render::AdapterSource> QtHost::Adapters() {
    std::vector<render::AdapterSource> adapters;
    if (!context_) return adapters;
    const std::string renderer = context_->Renderer();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->size() * screen->devicePixelRatio();
        const render::Format format = screen->depth() >= 24 ? render::Format::X8R8G8B8 : render::Format::R5G6B5;
        render::AdapterSource a;
        a.description = renderer;
        a.desktop = {uint32_t(size.width()), uint32_t(size.height()), format};
        a.modes = ScreenModes(a.desktop.width, a.desktop.height, format);
        for (render::DeviceType type : {render::DeviceType::Hardware, render::DeviceType::Reference}) {
            render::DeviceTypeCaps caps;
            caps.type = type;
            caps.renderFormats = {render::Format::X8R8G8B8, render::Format::R5G6B5};
            caps.depthFormats = {render::Format::D16, render::Format::D24X8, render::Format::D24S8};
            a.deviceTypes.push_back(caps);
        }
        adapters.push_back(std::move(a));
    }
    return adapters;
}

void QtHost::CreateWindow(const std::string& title) {
    // The window shares the main context when one exists. It is full-screen-only when
    // embeddedSize_ is set; with a host id it becomes a child of that foreign window, sized to it
    // or to 320x240 when the size cannot be read.
    window_ = std::make_unique<FrameworkWindow>(context_ ? context_->Context() : nullptr);
    window_->setTitle(QString::fromStdString(title));
    window_->SetFullScreenOnly(embeddedSize_ != nullptr);
    windowBounds_ = QGuiApplication::primaryScreen()->availableGeometry();
    if (hostId_) {
        host_ = QWindow::fromWinId(WId(hostId_));
        window_->setParent(host_);
        windowBounds_ = QRect(QPoint(0, 0), ForeignWindowSize(hostId_).value_or(QSize(320, 240)));
        // The host's window sets the size; when it goes, the run ends.
        hostWatch_ = std::make_unique<QTimer>();
        // Every 200 ms the host's size is read again: a host that can no longer be read ends the
        // run with code 0, and a changed size resizes the child to match.
        QObject::connect(hostWatch_.get(), &QTimer::timeout, [this] {
            const std::optional<QSize> size = ForeignWindowSize(hostId_);
            if (!size) return Quit(0);
            if (window_ && *size != window_->size()) window_->setGeometry(QRect(QPoint(0, 0), *size));
        });
        hostWatch_->start(200);
    }
    window_->setGeometry(windowBounds_);
}

bool QtHost::SetHostWindow(uint64_t id) {
    if (!ForeignWindowSize(id)) return false;
    hostId_ = id;
    return true;
}

void QtHost::PrepareWindow(bool windowed, uint32_t adapterOrdinal) {
    // Does nothing before CreateWindow.
    if (!window_) return;
    if (embeddedSize_ && windowed) {
        // The editor's viewport shows the windowed image; the framework's window waits for full
        // screen.
        window_->hide();
        window_->setFlags(Qt::Window);
        windowed_ = true;
        return;
    }
    if (hostId_) {
        // A child of the host's window: always windowed, covering it.
        window_->setGeometry(windowBounds_);
        windowed_ = true;
        window_->show();
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    // adapterOrdinal picks the screen by index, and an out-of-range ordinal keeps the window's
    // current screen.
    QScreen* screen = adapterOrdinal < uint32_t(screens.size()) ? screens[adapterOrdinal] : window_->screen();
    if (windowed) {
        // Going windowed drops the windows that covered the other screens.
        moreWindows_.clear();
        window_->setFlags(Qt::Window);
        window_->setGeometry(windowBounds_);
        window_->unsetCursor();
    } else {
        if (everyScreen_) CoverOtherScreens(screen);
        window_->setCursor(Qt::BlankCursor);
        // The windowed geometry is saved only when the window was showing windowed, so going full
        // screen from full screen keeps the earlier bounds for the return.
        if (windowed_ && window_->isVisible()) windowBounds_ = window_->geometry();
        window_->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window_->setScreen(screen);
        window_->setGeometry(screen->geometry());
    }
    windowed_ = windowed;
    window_->show();
    window_->raise();
}

// Each screen other than the chosen one gets its own frameless window with no cursor over its
// whole area, sharing the main context. Earlier cover windows are dropped first, so repeated calls
// do not pile up.
void QtHost::CoverOtherScreens(QScreen* chosen) {
    moreWindows_.clear();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == chosen) continue;
        auto window = std::make_unique<FrameworkWindow>(context_ ? context_->Context() : nullptr);
        window->setTitle(window_->title());
        window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setCursor(Qt::BlankCursor);
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->show();
        window->raise();
        moreWindows_.push_back(std::move(window));
    }
}

std::vector<FrameworkWindow*> QtHost::Windows() {
    std::vector<FrameworkWindow*> windows;
    if (window_) windows.push_back(window_.get());
    for (const auto& w : moreWindows_) windows.push_back(w.get());
    return windows;
}

// Only exposed cover windows are returned; the main window is never among them.
std::vector<gfx::PresentTarget*> QtHost::MoreTargets() {
    std::vector<gfx::PresentTarget*> targets;
    for (const auto& w : moreWindows_)
        if (w->isExposed()) targets.push_back(w.get());
    return targets;
}

render::Size QtHost::ClientSize() const {
    // While windowed with embeddedSize_ set, the embedded viewport's size is used; otherwise it is
    // the main window's device-pixel size, or zero without a window.
    if (embeddedSize_ && windowed_) return embeddedSize_();
    if (!window_) return {};
    return {window_->Width(), window_->Height()};
}

Result<std::unique_ptr<gfx::Device>> QtHost::CreateDevice(const render::AdapterInfo&, const render::DeviceInfo& device,
                                                          render::Size backBuffer, bool depth) {
    // The adapter info is unused. Choosing Reference without software rendering already on marks a
    // restart and asks the loop to quit, but a device is still created on the current driver and
    // returned.
    if (!context_ || !context_->MakeCurrent()) return Error{"the OpenGL context cannot be made current"};
    if (device.deviceType == render::DeviceType::Reference && !SoftwareRendering()) {
        // The driver of a running process cannot change: start again on Mesa's software renderer.
        softwareRestart_ = true;
        Quit(0);
    }
    auto created = gfx::GlDevice::Create(*context_, backBuffer.width, backBuffer.height, depth);
    if (!created) return created.error();
    return std::unique_ptr<gfx::Device>(std::move(*created));
}

bool QtHost::ResetDevice(gfx::Device& device, render::Size backBuffer) {
    // Fails when the shared context cannot be made current; otherwise the device's own resize
    // decides.
    if (!context_ || !context_->MakeCurrent()) return false;
    return device.ResizeBackBuffer(backBuffer.width, backBuffer.height);
}

void QtHost::Quit(int code) { QCoreApplication::exit(code); }

// Returns false when no chooser dialog was set.
bool QtHost::RunDeviceChooser(render::DeviceChooser& chooser) { return dialog_ && dialog_(chooser); }

}  // namespace orv::app

// Xlib comes last: its macros (Status, None, Bool) would clash with names above.
#include <X11/Xlib.h>

namespace orv::app {
namespace {

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The display is opened on the first call and kept. The error handler is swapped only around the
// query, and XSync delivers any error for a bad or destroyed id while it is in place before the
// previous handler returns. Id 0, no X display or a failed query gives no size.
std::optional<QSize> ForeignWindowSize(uint64_t id) {
    // A connection of its own: a bad id raises an X error there, not in Qt's.
    static Display* display = XOpenDisplay(nullptr);
    if (!display || id == 0) return std::nullopt;
    XErrorHandler previous = XSetErrorHandler(IgnoreXErrors);
    XWindowAttributes attributes{};
    const int ok = XGetWindowAttributes(display, ::Window(id), &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!ok) return std::nullopt;
    return QSize(attributes.width, attributes.height);
}

}  // namespace orv::app

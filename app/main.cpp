// app/main.cpp: the orvane executable.
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/frame_loop.h"
#include "app/edit_history.h"
#include "app/editor_commands.h"
#include "app/editor_settings.h"
#include "app/lsan_suppressions.h"
#include "app/options.h"
#include "app/qt_host.h"
#include "app/saver_start.h"
#include "app/viewport_keys.h"
#include "persist/media_lookup.h"
#include "project/project.h"
#include "project/start_up.h"
#include "render/editor_app.h"
#include "render/pausing_prompter.h"
#include "scene/device_resources.h"
#include "scene/scene_file.h"
#include "ui/device_chooser_dialog.h"
#include "ui/editor_menus.h"
#include "ui/main_frame.h"
#include "ui/viewport_widget.h"
#include "ui/qt_prompter.h"

namespace {

bool HaveDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* s = std::getenv(v);
        if (s && *s) return true;
    }
    return false;
}

// Starts this program again on Mesa's software renderer with the chosen device preset.
[[noreturn]] void RestartWithSoftwareRenderer(char** argv, const orv::render::Enumeration& devices) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::vector<std::string> args{argv[0]};
    for (char** a = argv + 1; *a; ++a) {
        if (std::string(*a).rfind("--device", 0) != 0) args.emplace_back(*a);
    }
    const auto& adapter = devices.adapters[devices.currentAdapter];
    args.push_back("--device=" + std::to_string(devices.currentAdapter) + "," + std::to_string(adapter.currentDevice));
    std::vector<char*> raw;
    for (std::string& s : args) raw.push_back(s.data());
    raw.push_back(nullptr);
    execv("/proc/self/exe", raw.data());
    std::cerr << "orvane: could not restart with the software renderer\n";
    std::exit(1);
}

bool HasExtension(const std::string& path, std::string_view extension) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == extension;
}

// Opens `file` (a scene or a project) into `project` and starts playing it. A file that cannot
// be read is reported and leaves the reset scene.
void OpenAndPlay(orv::project::Project& project, const std::string& file, orv::platform::Prompter& prompter) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string path = fs::absolute(file, ec).string();
    if (!fs::is_regular_file(path, ec)) {
        orv::platform::ShowEditorMessage(prompter, file + ": no such file", orv::platform::MessageIcon::Error);
        return;
    }
    if (HasExtension(path, ".p3")) {
        if (project.LoadProject(path).ok()) project.clock.Play(orv::anim::PlayMode(project.clock.mode));
        return;
    }
    if (!HasExtension(path, ".x2")) {
        orv::platform::ShowEditorMessage(prompter, file + ": not a scene (.x2) or a project (.p3)",
                                         orv::platform::MessageIcon::Error);
        return;
    }
    orv::scene::Scene& scene = project.current();
    if (orv::Status loaded = orv::scene::LoadScene(scene, path); !loaded.ok()) {
        orv::platform::ShowEditorMessage(prompter, loaded.error().message, orv::platform::MessageIcon::Error);
        return;
    }
    orv::persist::Media().sceneFolder = std::string(orv::persist::FolderPart(path));
    scene.clock().Play(orv::anim::PlayMode(scene.clock().mode));
}

// "<project file or Untitled>[*] - Orvane Dorur 2.0b"; the mark shows while a document is
// modified.
QString FrameTitle(const orv::project::Project& project) {
    const std::string name = project.projectPath.empty()
                                 ? std::string("Untitled")
                                 : std::filesystem::path(project.projectPath).filename().string();
    return QString::fromStdString(name) + "[*] - Orvane Dorur 2.0b";
}

// The symbols of cameras and lights: beside the program, or in the media generated beside it.
void LoadSymbols(orv::scene::DeviceResources& resources) {
    namespace fs = std::filesystem;
    const fs::path program = orv::persist::Media().programFolder;
    for (const fs::path& folder : {program, program / ".." / "media"}) {
        std::error_code ec;
        if (fs::is_regular_file(folder / "spot.x", ec)) {
            if (orv::Status loaded = resources.LoadSymbols(folder); !loaded.ok())
                std::cerr << "orvane: " << loaded.error().message << '\n';
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // A built saver (or "/f FILE") answers the screen-saver command line instead of the editor's.
    orv::app::SaverRun saverRun;
    const bool saverFile = orv::app::IsSaverRun(args);
    if (saverFile) {
        if (auto code = orv::app::StartSaver(args, saverRun)) return *code;
        args = {"--no-dialogs"};
        if (saverRun.command.stats) args.push_back("--stats");
    }
    const orv::Result<orv::app::Options> parsed = orv::app::ParseOptions(args);
    if (!parsed) {
        std::cerr << parsed.error().message << '\n';
        return 2;
    }
    orv::app::Options options = *parsed;
    if (options.help) {
        std::cout << orv::app::UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << "orvane (Orvane Dorur) 2.0b\n";
        return 0;
    }
    if (!HaveDisplay()) {
        std::cerr << "orvane: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n";
        return 1;
    }

    if (orv::Status folders = orv::project::SetUpStartFolders(orv::persist::Media()); !folders.ok()) {
        std::cerr << "orvane: " << folders.error().message << '\n';
        return 1;
    }
    // The private temporary folder goes with this run.
    struct RemoveTempFolder {
        ~RemoveTempFolder() {
            std::error_code ec;
            if (!orv::persist::Media().tempFolder.empty()) std::filesystem::remove_all(orv::persist::Media().tempFolder, ec);
        }
    } removeTempFolder;
    if (saverFile) {
        if (auto code = orv::app::UnpackSaver(saverRun)) return *code;
        options.file = saverRun.projectFile;
    }

    // A saver shows no grid, symbols or selection, starts its project after half a second, and
    // logs its messages instead of showing them; it draws in the framework's own window. The
    // editor shows its image in the viewport of its main frame.
    const bool saver = orv::project::SaverMode();
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    orv::app::QtHost host;
    orv::render::EditorApp app(host, saver ? orv::render::RunMode::Saver : orv::render::RunMode::Editor);
    if (saver) app.ticking = orv::render::ProjectTicking::AfterStartDelay;
    orv::platform::ScriptedPrompter stderrPrompter(&std::cerr);
    orv::platform::LogPrompter saverLog(std::cerr);
    orv::ui::QtPrompter dialogs;
    orv::platform::Prompter& shown = saver ? static_cast<orv::platform::Prompter&>(saverLog)
                                     : options.noDialogs ? static_cast<orv::platform::Prompter&>(stderrPrompter)
                                                         : dialogs;
    orv::render::PausingPrompter prompter(shown, app);
    app.SetPrompter(&prompter);
    // Textures and meshes made on the device; the device's owner tells them when it comes and goes.
    orv::scene::DeviceResources resources(prompter);
    app.SetDeviceResources(&resources);
    LoadSymbols(resources);
    // The project outlives the device: the application releases what it made before they go.
    orv::project::Project project(resources, prompter);
    app.SetProject(&project);
    if (!options.noDialogs) host.SetChooserDialog(orv::ui::RunDeviceChooserDialog);
    if (options.sceneColor) project.current().SetSceneColor(orv::math::UnpackColor(*options.sceneColor));
    if (!options.file.empty()) OpenAndPlay(project, options.file, prompter);
    if (options.device) {
        app.useStartupDevice = true;
        app.startupAdapter = options.device->first;
        app.startupDevice = options.device->second;
    }
    if (options.stats) {
        app.onStatsUpdated = [&app] { std::cerr << app.FrameStats() << '\n' << app.DeviceStats() << std::endl; };
    }
    orv::app::QuitOnSignals quitOnSignals;
    // The editor: its settings, its frame with the menus and docked bars, the viewport.
    std::unique_ptr<orv::app::EditorSettings> settings;
    std::unique_ptr<orv::ui::MainFrame> frame;
    orv::ui::ViewportWidget* viewportWidget = nullptr;
    orv::app::CommandDispatcher commands;
    std::unique_ptr<orv::app::CommandModel> commandModel;
    std::unique_ptr<orv::app::EditHistory> history;
    if (!saver) {
        settings = std::make_unique<orv::app::EditorSettings>();
        settings->Load();
        settings->ApplyDirectories(orv::persist::Media());
        app.SetDisplay(settings->Display());

        frame = std::make_unique<orv::ui::MainFrame>();
        viewportWidget = new orv::ui::ViewportWidget;
        frame->SetViewport(viewportWidget);
        frame->setWindowTitle(FrameTitle(project));
        commandModel = std::make_unique<orv::app::CommandModel>(orv::app::CommandModel{project, *settings, prompter});
        commandModel->drawer = [&app]() -> orv::scene::ObjectDrawer* {
            return app.routine() ? &app.routine()->renderer().drawer() : nullptr;
        };
        commandModel->changed = [&app, &settings, &frame, &project](int32_t) {
            app.SetDisplay(settings->Display());
            frame->setWindowTitle(FrameTitle(project));
        };
        orv::app::RegisterModelCommands(commands, *commandModel);
        // Every command that changes a document is a step of the history; "*" marks the title
        // while the documents differ from their last save.
        history = std::make_unique<orv::app::EditHistory>(project);
        orv::app::RecordCommands(commands, *history, [&frame, &history, &project] {
            frame->setWindowTitle(FrameTitle(project));
            frame->setWindowModified(history->modified());
        });
        orv::ui::RegisterFrameCommands(commands, *frame);
        commands.Register(orv::app::cmd::kFullScreen, [&app] {
            if (app.Windowed()) app.SwitchFullscreen();
        });
        orv::ui::BuildMenuBar(*frame, commands, settings->recentFiles);
        // Without a window manager "maximized" means nothing: start at the screen's size.
        frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        if (!settings->barState.isEmpty()) frame->RestoreLayout(settings->barState);
        frame->showMaximized();
        QCoreApplication::processEvents();
        host.SetEmbedded([viewportWidget] {
            return orv::render::Size{viewportWidget->PixelWidth(), viewportWidget->PixelHeight()};
        });
        app.onPresented = [viewportWidget, &app] {
            if (app.Windowed() && app.GetDevice()) viewportWidget->ShowImage(app.GetDevice()->ReadPresented());
        };
        frame->onViewportResized = [&app, viewportWidget](QSize) {
            if (app.Ready() && app.Windowed())
                app.ResizeBackBuffer(viewportWidget->PixelWidth(), viewportWidget->PixelHeight());
        };
        frame->onClose = [] { QCoreApplication::quit(); };
        frame->onMinimized = [&app](bool minimized) {
            if (app.Windowed()) app.OnMinimized(minimized);
        };
    }
    if (saverFile) {
        if (auto code = orv::app::PrepareSaverApp(app, host, project, saverRun)) return *code;
    }
    if (orv::render::Failed(app.Start())) {
        app.Cleanup();
        app.SetDeviceResources(nullptr);
        app.SetProject(nullptr);
        return 1;
    }
    KeepGlDriversLoaded();
    host.Window()->SetApplication(&app);
    // The editor's frame is showing: the application draws from now on.
    if (frame) app.OnMinimized(frame->isMinimized() || !frame->isVisible());
    // The view's keys and mouse fly the camera, drag the selection and pick.
    orv::app::ViewportEvents viewport(
        *host.Window(), project, app.picker(),
        [&app] {
            const orv::render::Size size = app.BackBufferSize();
            return orv::math::Viewport{0, 0, size.width, size.height, 0.0f, 1.0f};
        },
        [&app](bool capsLock) {
            if (app.routine()) app.routine()->renderer().SetCapsLock(capsLock);
        });
    host.Window()->SetInputFilter([&viewport](QEvent& event) { return viewport.Handle(event); });
    if (saverFile) orv::app::WireSaverWindow(app, *host.Window(), saverRun);
    if (viewportWidget) {
        viewportWidget->installEventFilter(&viewport);
        viewport.cursor().SetArea([viewportWidget] {
            return QRect(viewportWidget->mapTo(viewportWidget->window(), QPoint(0, 0)), viewportWidget->size());
        });
    }
    if (options.fullscreen && app.Windowed()) app.SwitchFullscreen();
    int code = 0;
    if (!host.SoftwareRestartWanted()) {
        orv::app::FrameLoop loop(app);
        loop.Start();
        code = qapp.exec();
    }
    if (saverFile) orv::app::ShutdownSaver(saverRun);
    const bool restart = host.SoftwareRestartWanted();
    const orv::render::Enumeration devices = app.Devices();
    host.Window()->SetInputFilter(nullptr);
    if (viewportWidget) viewportWidget->removeEventFilter(&viewport);
    if (settings) {
        settings->barState = frame->SaveLayout();
        settings->TakeDirectories(orv::persist::Media());
        if (!settings->Save()) std::cerr << "orvane: the settings could not be written\n";
    }
    app.Cleanup();
    app.SetDeviceResources(nullptr);
    app.SetProject(nullptr);
    if (restart) RestartWithSoftwareRenderer(argv, devices);
    return code;
}

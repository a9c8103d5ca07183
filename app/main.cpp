// app/main.cpp: the orvane executable.
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/frame_loop.h"
#include "app/edit_history.h"
#include "app/editor_commands.h"
#include "app/editor_settings.h"
#include "app/editor_state.h"
#include "app/lsan_suppressions.h"
#include "app/options.h"
#include "app/qt_host.h"
#include "app/recovery.h"
#include "app/script.h"
#include "app/unsaved_work.h"
#include "app/saver_start.h"
#include "app/viewport_keys.h"
#include "aquarium/aquarium_object.h"
#include "persist/media_lookup.h"
#include "project/project.h"
#include "project/start_up.h"
#include "render/editor_app.h"
#include "render/pausing_prompter.h"
#include "scene/device_resources.h"
#include "scene/scene_file.h"
#include "ui/device_chooser_dialog.h"
#include "ui/editor_dialogs.h"
#include "ui/editor_menus.h"
#include "ui/main_frame.h"
#include "ui/panels/editor_panels.h"
#include "ui/panels/panel_host.h"
#include "ui/panels/panel_script.h"
#include "ui/color_picker.h"
#include "ui/script_host.h"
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
    orv::aquarium::AquariumObject::Register();
    // A built saver (or "/f FILE") answers the screen-saver command line instead of the editor's.
    orv::app::SaverRun saverRun;
    const bool saverFile = orv::app::IsSaverRun(args);
    if (saverFile) {
        // Start-up errors of "/s" and "/c" are shown in a box before the application runs.
        saverRun.showError = [&argc, argv](const std::string& text) {
            if (!HaveDisplay()) return;
            QApplication box(argc, argv);
            orv::ui::QtPrompter().ShowMessage("Screen Saver", text, orv::platform::MessageIcon::Error,
                                              orv::platform::MessageButtons::Ok);
        };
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
    // A script is read whole first: a line that cannot be parsed ends the program before it starts.
    std::vector<orv::app::ScriptLine> script;
    if (!options.script.empty()) {
        orv::Result<std::vector<orv::app::ScriptLine>> read = orv::app::ReadScript(options.script);
        if (!read) {
            std::cerr << "orvane: " << read.error().message << '\n';
            return 3;
        }
        script = std::move(*read);
    }
    const bool scripted = !options.script.empty();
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
    if (saver && scripted) {
        std::cerr << "orvane: " << options.script << ": a script drives the editor, not a screen saver\n";
        return 3;
    }
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    orv::app::QtHost host;
    // A script's frames advance a clock of fixed 1/60 s steps, so what it draws and grabs is known.
    constexpr double kScriptStep = 1.0 / 60.0;
    double scriptClock = 1000.0;
    std::function<double()> clock;
    if (scripted) clock = [&scriptClock] { return scriptClock; };
    orv::render::EditorApp app(host, saver ? orv::render::RunMode::Saver : orv::render::RunMode::Editor, clock);
    if (saver) app.ticking = orv::render::ProjectTicking::AfterStartDelay;
    orv::platform::ScriptedPrompter stderrPrompter(&std::cerr);
    orv::platform::LogPrompter saverLog(std::cerr);
    orv::ui::QtPrompter dialogs;
    orv::platform::Prompter& shown = saver ? static_cast<orv::platform::Prompter&>(saverLog)
                                     : options.noDialogs ? static_cast<orv::platform::Prompter&>(stderrPrompter)
                                                         : dialogs;
    orv::render::PausingPrompter prompter(shown, app);
    // The replies a script gives first answer the questions of the start.
    const size_t scriptStart = orv::app::QueueLeadingAnswers(script, stderrPrompter);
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
    // A signal ends the editor after one more recovery save, whose work then stays for the next
    // start.
    std::unique_ptr<orv::app::RecoveryKeeper> recovery;
    orv::app::QuitOnSignals quitOnSignals([&recovery] {
        if (recovery) recovery->SaveNow(true);
    });
    // The editor: its settings, its frame with the menus and docked bars, the viewport.
    std::unique_ptr<orv::app::EditorSettings> settings;
    std::unique_ptr<orv::ui::MainFrame> frame;
    QByteArray closedLayout;
    orv::ui::ViewportWidget* viewportWidget = nullptr;
    orv::app::CommandDispatcher commands;
    std::unique_ptr<orv::app::CommandModel> commandModel;
    std::unique_ptr<orv::app::EditHistory> history;
    QMetaObject::Connection historyMoved;
    std::unique_ptr<orv::ui::EditorPanels> panels;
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
        const auto showTitle = [&frame, &history, &project, &commands] {
            frame->setWindowTitle(FrameTitle(project));
            frame->setWindowModified(history->modified());
            orv::ui::RefreshMenus(*frame, commands);
        };
        orv::app::RecordCommands(commands, *history, showTitle);
        // Undo and Redo name the step they would take, however the history moved.
        historyMoved = QObject::connect(&history->stack(), &QUndoStack::indexChanged, frame.get(),
                                        [&frame, &commands] { orv::ui::RefreshMenus(*frame, commands); });
        // Saving marks documents saved; replacing or closing modified ones asks first.
        orv::app::GuardUnsavedWork(*commandModel, *history);
        frame->mayClose = [&commandModel, &history, showTitle] {
            const bool close = orv::app::MayQuit(*commandModel, *history);
            showTitle();
            return close;
        };
        // Work a previous run left unsaved is offered first; what is modified goes to this run's
        // recovery session from now on.
        const std::string recoveryRoot = orv::app::RecoveryRoot();
        std::optional<orv::app::StaleSession> recovered =
            orv::app::OfferRecovery(prompter, project, *history, recoveryRoot);
        recovery = std::make_unique<orv::app::RecoveryKeeper>(project, *history, recoveryRoot, settings->recoverySeconds);
        if (recovery->Start() && recovered) {
            recovery->SaveNow(true);
            orv::app::RemoveSession(*recovered);
        }
        orv::ui::RegisterFrameCommands(commands, *frame);
        orv::ui::RegisterDialogCommands(commands, *frame, *settings, prompter,
                                        [&app, &settings] { app.SetDisplay(settings->Display()); });
        commands.Register(orv::app::cmd::kFullScreen, [&app] {
            if (app.Windowed()) app.SwitchFullscreen();
        });
        orv::ui::BuildMenuBar(*frame, commands, settings->recentFiles);
        // The bar is built again after the command that changed the recent files has returned:
        // its own action goes with the old bar.
        commandModel->recentChanged = [&frame, &commands, &settings] {
            QTimer::singleShot(0, frame.get(), [&frame, &commands, &settings] {
                orv::ui::BuildMenuBar(*frame, commands, settings->recentFiles);
            });
        };
        orv::ui::BuildAnimationToolbar(*frame, commands);
        // The scene tree, the property panels and the colour picker follow every change.
        panels = orv::ui::InstallPanels(*frame, project, commands, *history, showTitle);
        const auto modelChanged = commandModel->changed;
        commandModel->changed = [modelChanged, &panels](int32_t id) {
            modelChanged(id);
            panels->Refresh();
        };
        const auto sceneReplaced = commandModel->replaced;
        commandModel->replaced = [sceneReplaced, &panels](const orv::scene::Scene* scene) {
            panels->picker->Detach();
            if (sceneReplaced) sceneReplaced(scene);
        };
        history->SetRefreshHook([&panels](orv::scene::Scene&) { panels->Refresh(); });
        showTitle();
        // Without a window manager "maximized" means nothing: start at the screen's size.
        frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        frame->showMaximized();
        QCoreApplication::processEvents();
        // Floating bars come back only over a frame that shows.
        if (!settings->barState.isEmpty()) {
            frame->RestoreLayout(settings->barState);
            QCoreApplication::processEvents();
        }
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
        // The layout is taken as the window closes, while its floating bars still show.
        frame->onClose = [&frame, &closedLayout] {
            closedLayout = frame->SaveLayout();
            QCoreApplication::quit();
        };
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
    if (frame) viewport.SetMiddleButton([&commands] { commands.Run(orv::app::cmd::kEditMaterials); });
    if (saverFile) orv::app::WireSaverWindow(app, host, saverRun);
    if (viewportWidget) {
        viewportWidget->installEventFilter(&viewport);
        // Where the viewport lies in the framework's window, whose coordinates the cursor is read in.
        viewport.cursor().SetArea([viewportWidget, &host] {
            return QRect(host.Window()->mapFromGlobal(viewportWidget->mapToGlobal(QPoint(0, 0))), viewportWidget->size());
        });
    }
    if (options.fullscreen && app.Windowed()) app.SwitchFullscreen();
    int code = 0;
    // A script drives the editor instead of the frame loop: frames are drawn when it says.
    std::unique_ptr<orv::ui::FrameScriptHost> scriptHost;
    std::unique_ptr<orv::ui::PanelDriver> panelDriver;
    if (scripted && frame && viewportWidget) {
        panelDriver = std::make_unique<orv::ui::PanelDriver>(*panels->tree, *panels->host, *panels->picker);
        panels->host->SetFrameDriven(true);
        scriptHost = std::make_unique<orv::ui::FrameScriptHost>(
            *frame, *viewportWidget, app, commands,
            [&app, &scriptClock, &panels] {
                scriptClock += kScriptStep;
                const bool drawn = !orv::render::Failed(app.RenderOneFrame());
                panels->host->Tick();
                return drawn;
            },
            [&project, &settings, &history, &stderrPrompter](QJsonObject& dump) {
                orv::app::AddModelState(dump, project, *settings, history.get(), stderrPrompter.Log());
            });
        scriptHost->SetPanels(panelDriver.get());
        frame->onClose = [&frame, &closedLayout, &scriptHost] {
            closedLayout = frame->SaveLayout();
            scriptHost->MarkEnding();
            QCoreApplication::quit();
        };
        QTimer::singleShot(0, [&] {
            orv::app::ScriptRunner runner(*scriptHost, commands, stderrPrompter);
            const orv::Status ran = runner.Run(script, options.script, scriptStart);
            if (!ran.ok()) {
                std::cerr << "orvane: " << ran.error().message << '\n';
                QCoreApplication::exit(3);
                return;
            }
            // Unsaved work nobody answered for is kept for recovery, and the script ends with 4.
            QCoreApplication::exit(recovery && recovery->Finish(true) ? 4 : 0);
        });
    }
    // A signal taken while the editor was starting ends it before the loop runs.
    if (!host.SoftwareRestartWanted() && !quitOnSignals.signalled()) {
        orv::app::FrameLoop loop(app);
        if (!scriptHost) loop.Start();
        code = qapp.exec();
    }
    if (saverFile) orv::app::ShutdownSaver(saverRun);
    const bool restart = host.SoftwareRestartWanted();
    // A clean exit removes the recovery session; after a signal its work stays.
    if (recovery) recovery->Finish(quitOnSignals.signalled());
    const orv::render::Enumeration devices = app.Devices();
    host.Window()->SetInputFilter(nullptr);
    if (viewportWidget) viewportWidget->removeEventFilter(&viewport);
    // The history empties itself as it goes: the menus are not asked about it any more.
    QObject::disconnect(historyMoved);
    if (settings) {
        settings->barState = closedLayout.isEmpty() ? frame->SaveLayout() : closedLayout;
        settings->TakeDirectories(orv::persist::Media());
        if (!settings->Save()) std::cerr << "orvane: the settings could not be written\n";
    }
    app.Cleanup();
    app.SetDeviceResources(nullptr);
    app.SetProject(nullptr);
    if (restart) RestartWithSoftwareRenderer(argv, devices);
    return code;
}

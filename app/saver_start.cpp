// app/saver_start.cpp
#include "app/saver_start.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "app/qt_host.h"
#include "render/editor_app.h"

#include "aquarium/aquarium_object.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/json_text.h"
#include "project/project.h"
#include "project/start_up.h"
#include "saver/saver_install.h"
#include "saver/saver_marker.h"
#include "saver/saver_overlay.h"
#include "saver/saver_package.h"

namespace orv::app {
namespace {

namespace fs = std::filesystem;

// Resolves the running executable through the /proc/self/exe link; the error_code overload turns a
// failed read into an empty path instead of an exception, so callers then get an empty string.
std::string RunningProgram() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

// The installed copy's file name: the program's name with ".scr", or the aquarium variants' names.
std::string InstalledName(const SaverRun& run) {
    // Variants 1 and 2 get fixed names whatever the program is called; any other variant uses the
    // program's stem, e.g. a program at /opt/x/Fish.bin installs as Fish.scr.
    if (run.session->variant() == 1) return "Marivell2 Tank-1.scr";
    if (run.session->variant() == 2) return "Marivell2 Tank-2.scr";
    return fs::path(RunningProgram()).stem().string() + ".scr";
}

// Prints a start-up error (its message, then what was found) and, for "/s" and "/c", shows the
// message in a box; the exit code 1.
int StartError(const SaverRun& run, std::string_view message, const std::string& detail) {
    // Both lines always go to standard error; the box appears only when the command asks for an
    // error box, dialogs are not turned off, and the program has installed a showError callback.
    std::cerr << message << '\n' << detail << '\n';
    if (run.command.errorBox && !run.command.noDialogs && run.showError) run.showError(std::string(message));
    return 1;
}

// Used for a package that fails to open or unpack: the fixed bad-package message with the
// underlying error as the detail, and exit code 1.
int BadPackage(const SaverRun& run, const std::string& detail) { return StartError(run, saver::kBadPackageMessage, detail); }

// Installs the running saver unless it is the installed copy; the exit code when it did.
std::optional<int> InstallIfNeeded(SaverRun& run) {
    const std::string program = RunningProgram();
    const std::string folder = saver::SaversFolder();
    const std::string name = InstalledName(run);
    std::error_code ec;
    // With an error_code, equivalent answers false when either path does not exist, so a saver not
    // yet installed falls through to installing. A saver running as its installed copy gets
    // nullopt and goes on to play.
    if (fs::equivalent(program, folder + name, ec)) return std::nullopt;
    const char* home = std::getenv("HOME");
    const std::string hostSettings = std::string(home ? home : "") + "/.xscreensaver";
    auto installed = saver::InstallSaver(program, folder, name, run.session->opened().project.settings.title, hostSettings);
    // An install failure goes through StartError, so a "/s" run can show the message in a box
    // before exiting with 1.
    if (!installed.ok()) {
        return StartError(run,
                          "Marivell installation has failed! Exit Display Properties window and try again. If the "
                          "screensaver still fails to install, please restart your computer.",
                          "orvane: " + installed.error().message);
    }
    // The settings dialog comes here once it exists; the current settings are saved meanwhile.
    (void)saver::SettingsFile(saver::SettingsFile::DefaultPath())
        .Save(run.session->settingsKey(), run.settings, run.session->aquarium() ? &run.aquarium : nullptr);
    // Three outcomes are reported: the entry was added, it was already present (nothing more is
    // printed), or neither, in which case the line to add by hand is printed. Returning 0 ends the
    // process after installing instead of playing.
    std::cout << "orvane: saver installed as " << installed->target << '\n';
    if (installed->entryAdded)
        std::cout << "orvane: added to the XScreenSaver programs in " << hostSettings << '\n';
    else if (!installed->entryPresent)
        std::cout << "orvane: add this line to the programs: list of " << hostSettings << ":\n  " << installed->entry << '\n';
    return 0;
}

// The virtual-key code of a key event; 0xff for keys the saver does not know.
int VirtualKey(const QKeyEvent& event) {
    const int key = event.key();
    const bool pad = event.modifiers() & Qt::KeypadModifier;
    // With the keypad modifier a digit maps into the numpad range by its offset, e.g. keypad 7
    // gives kNumpad0 + 7. Qt's codes for plain digits and letters equal their ASCII values and are
    // returned unchanged.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return pad ? saver::vk::kNumpad0 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key == Qt::Key_F1) return saver::vk::kF1;
    if (key == Qt::Key_Plus) return saver::vk::kAdd;
    if (key == Qt::Key_Minus) return saver::vk::kSubtract;
    return 0xff;
}

}  // namespace

std::optional<int> PrepareSaverApp(render::EditorApp& app, QtHost& host, project::Project& project, SaverRun& run) {
    // Only an explicit window host (-window-id, /p) takes its id from the command line; 0 means no
    // host window, which makes the run full screen.
    uint64_t window = run.command.host == saver::SaverHost::Window ? run.command.windowId : 0;
    // For -root, a non-empty XSCREENSAVER_WINDOW redirects drawing into that window. A value that
    // does not parse ends the run with 1 rather than silently falling back to full screen.
    if (run.command.host == saver::SaverHost::Root) {
        const char* hostWindow = std::getenv("XSCREENSAVER_WINDOW");
        if (hostWindow && *hostWindow) {
            const auto id = saver::ParseWindowId(hostWindow);
            if (!id) {
                std::cerr << "orvane: XSCREENSAVER_WINDOW: '" << hostWindow << "' is not a window id\n";
                return 1;
            }
            window = *id;
        }
    }
    // A nonzero id must name an existing window, checked by the host; otherwise the run exits with
    // 1 before the application starts.
    if (window && !host.SetHostWindow(window)) {
        std::cerr << "orvane: there is no window " << window << " to draw into\n";
        return 1;
    }
    app.quietErrors = true;
    app.consumeClose = true;
    app.useStartupMode = true;
    // Startup mode takes the back buffer's width, height and depth from the saved settings; a
    // hosted run turns this off again below, so these assignments must come first.
    app.startupWidth = uint32_t(run.settings.width);
    app.startupHeight = uint32_t(run.settings.height);
    app.startupBitsPerPixel = uint32_t(run.settings.bitsPerPixel);
    app.windowTitle = "Screen Saver";
    app.statistics.showFrameRate = run.settings.showFrameRate;
    app.statistics.aquariumMode = run.session->aquarium();
    // Full screen, every monitor shows the frame.
    host.SetEveryScreen(window == 0);
    if (window) {
        // The host's window sets the back buffer's size.
        app.useStartupMode = false;
        app.startupFullscreen = false;
    }
    if (run.command.atTime) {
        // Every frame shows the project at that time: the application's clock stands still and
        // the tick runs at once, as a headless render's first frame does.
        project.SetProjectTime(*run.command.atTime);
        app.ticking = render::ProjectTicking::EveryFrame;
        app.frameMoving = false;
    }
    // nullopt tells the caller to start the application.
    return std::nullopt;
}

void WireSaverWindow(render::EditorApp& app, QtHost& host, SaverRun& run) {
    // Aquarium keys exist only for aquarium savers; for any other saver the input below receives a
    // null pointer.
    if (run.session->aquarium()) run.aquariumKeys = std::make_unique<aquarium::AquariumKeys>(aquarium::SharedPresetEngine());
    run.input = std::make_unique<saver::SaverInput>(run.aquariumKeys.get(), run.aquarium);
    const std::vector<FrameworkWindow*> windows = host.Windows();
    // Hosted, the host owns the input: no keys, no mouse counter.
    if (run.command.host == saver::SaverHost::Window || std::getenv("XSCREENSAVER_WINDOW")) {
        for (FrameworkWindow* window : windows) window->SetInputFilter(nullptr);
        run.hosted = true;
    }
    // The filter keeps only this raw pointer to the object owned by run.input, so run.input must
    // not be replaced while the windows deliver events.
    saver::SaverInput* input = run.input.get();
    for (FrameworkWindow* window : windows) window->setCursor(Qt::BlankCursor);
    const bool stats = run.command.stats;
    // Mouse moves, key presses and button presses are consumed (true); every other event returns
    // false and passes on. A mouse move leaves key at 0, which is why the stats line prints
    // "mouse" for it, while VirtualKey never returns 0.
    const auto filter = [input, stats](QEvent& event) {
        bool end = false;
        int key = 0;
        switch (event.type()) {
            case QEvent::MouseMove: end = input->OnMouseMove(); break;
            case QEvent::KeyPress:
                key = VirtualKey(static_cast<QKeyEvent&>(event));
                end = input->OnKey(key);
                break;
            case QEvent::MouseButtonPress:
                // Any button other than the left one counts as the right button.
                key = static_cast<QMouseEvent&>(event).button() == Qt::LeftButton ? saver::vk::kLeftButton
                                                                                  : saver::vk::kRightButton;
                end = input->OnKey(key);
                break;
            default: return false;
        }
        if (end) {
            if (stats) std::cerr << "ended by: " << (key ? "key " + std::to_string(key) : std::string("mouse")) << std::endl;
            QCoreApplication::quit();
        }
        return true;
    };
    if (!run.hosted)
        for (FrameworkWindow* window : windows) window->SetInputFilter(filter);
    // A preview draws for 15 seconds at most.
    if (run.command.action == saver::SaverAction::Preview) QTimer::singleShot(15000, [] { QCoreApplication::quit(); });
    // Only Project music mode ties the player to the project's routine; Selected mode already
    // started its own track in UnpackSaver.
    if (app.routine() && run.music && run.settings.musicMode == saver::MusicMode::Project) app.routine()->music = run.music.get();
    if (run.command.stats) {
        const render::Size size = app.BackBufferSize();
        std::cerr << SaverStatsLine(run, int(windows.size()), int(size.width), int(size.height)) << std::endl;
    }
    // Runs after each presented frame. It captures app and run by reference, so both must outlive
    // the application's frame loop.
    app.onPresented = [&app, &run] {
        run.input->OnFrame(app.ElapsedTime());
        if (run.session->aquarium()) {
            // The aquarium's line over the picture, and its contrast through the device's gamma
            // ramp (a new device starts with its own).
            app.statistics.overlay =
                saver::OverlayText(*run.input, run.aquarium, run.settings.showFrameRate, app.FramesPerSecond());
            const gfx::GammaRamp ramp = saver::ContrastRamp(run.aquarium.contrast);
            // The ramp is set only when it differs from the device's current one, so an unchanged
            // contrast does not rewrite it on every frame.
            if (gfx::Device* device = app.GetDevice(); device && !(device->GetGammaRamp() == ramp)) device->SetGammaRamp(ramp);
        }
        if (run.music) run.music->Update();
        if (!run.firstFrameShown) {
            run.firstFrameShown = true;
            // Time to the first frame is measured from run.started, which is taken when the
            // SaverRun is constructed.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - run.started);
            if (run.command.stats) std::cerr << "first frame: " << ms.count() << " ms" << std::endl;
        }
    };
}

bool IsSaverRun(const std::vector<std::string>& args) {
    if (saver::RunsFromSaverFile()) return true;
    // "/f" alone or followed by a blank or a quote: an editor file such as "/files/a.x2" is no option.
    for (const std::string& a : args) {
        // The option letter is case-insensitive: "/F" counts like "/f", and "/f'x'" counts because
        // a quote follows.
        if (a.size() < 2 || a[0] != '/' || (a[1] != 'f' && a[1] != 'F')) continue;
        if (a.size() == 2 || a[2] == ' ' || a[2] == '\'' || a[2] == '"') return true;
    }
    return false;
}

std::optional<int> StartSaver(const std::vector<std::string>& args, SaverRun& run) {
    // "--help" anywhere on the line wins before any parsing and exits with 0.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::cout << "Usage: SAVER [/s | /c[:N] | /p ID | /a | /testpreview] [-root | -window-id ID] [--stats]\n"
                     "             [--at-time T] [--no-dialogs]\n"
                     "       orvane /f 'SAVER' [...]\n"
                     "A built screen saver. Without arguments or with /s it installs itself into\n"
                     "$XDG_DATA_HOME/OrvaneDorurV2/savers/ (and the programs: list of ~/.xscreensaver),\n"
                     "and run from there it plays full screen until a key, a click or a run of mouse moves.\n"
                     "  /c[:N]          save the settings ($XDG_CONFIG_HOME/OrvaneDorurV2/ssconf2.bin)\n"
                     "  /p ID           draw into window ID for 15 seconds\n"
                     "  -root           play now: into $XSCREENSAVER_WINDOW when set, else full screen\n"
                     "  -window-id ID   play into window ID (decimal or 0x...)\n"
                     "  /f 'FILE'       play the package of another saver file\n"
                     "  --stats         print the choices made, the time to the first frame and the frame rate\n"
                     "  --at-time T     hold the project at T seconds\n"
                     "A damaged package prints \"error 007 (5438)\" and exits with 1.\n";
        return 0;
    }
    auto command = saver::ParseSaverCommandLine(args);
    if (!command.ok()) {
        // A parse error is only printed; it does not go through StartError, so no box is shown.
        std::cerr << "orvane: " << command.error().message << '\n';
        return 1;
    }
    run.command = *command;
    // By default the package is read from the running program itself; "/f" replaces it with
    // another file, which must exist. A missing file goes through StartError so "/s" and "/c" can
    // show it.
    std::string path = "/proc/self/exe";
    if (!run.command.packageFile.empty()) {
        path = run.command.packageFile;
        if (!platform::FileExists(path)) {
            return StartError(run, saver::kMissingFileMessage, path + ": no such file");
        }
    }
    // Every mouse move counts towards ending a plain saver: moves must not be merged while a
    // slow frame is drawn.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    run.session = std::make_shared<saver::SaverSession>();
    // The session is opened before the aquarium check and the settings load, which both ask it for
    // its state and settings key.
    if (Status opened = run.session->Open(path); !opened.ok()) return BadPackage(run, opened.error().message);

    // Aquarium savers are recognised by their file name (never by a folder on the way to it).
    if (fs::path(RunningProgram()).filename().string().find("Reva") != std::string::npos) run.session->SetAquarium();
    // Every saver reads its settings (the plain ones under 3763, where the settings dialog puts them).
    saver::SettingsFile(saver::SettingsFile::DefaultPath())
        .Load(run.session->settingsKey(), run.settings, run.session->aquarium() ? &run.aquarium : nullptr);
    if (run.session->aquarium()) {
        // The aquarium plays the saver's own settings; its messages are only logged.
        aquarium::SharedPresetEngine().Bind(&run.aquarium);
        aquarium::AquariumOptions& options = aquarium::SharedAquariumOptions();
        options.saverMode = true;
        // The callback captures run by reference, so run must outlive any aquarium message sent
        // through the shared options.
        options.message = [&run](const std::string& text) {
            run.log.ShowMessage("Aquarium", text, platform::MessageIcon::Warning, platform::MessageButtons::Ok);
        };
    }

    // Setup saves the settings and exits with 0 or 1; Password, TestPreview and Unknown end at
    // once with 0; Preview continues without installing or locking; Run goes on below.
    switch (run.command.action) {
        case saver::SaverAction::Setup:
            return saver::SettingsFile(saver::SettingsFile::DefaultPath())
                           .Save(run.session->settingsKey(), run.settings, run.session->aquarium() ? &run.aquarium : nullptr)
                           .ok()
                       ? 0
                       : 1;
        case saver::SaverAction::Password:
        case saver::SaverAction::TestPreview:
        case saver::SaverAction::Unknown: return 0;
        case saver::SaverAction::Preview: return std::nullopt;
        case saver::SaverAction::Run: break;
    }
    // Hosted means any host other than full screen, that is a window id or -root.
    const bool hosted = run.command.host != saver::SaverHost::FullScreen;
    if (!hosted && run.command.packageFile.empty()) {
        // Installing applies only to a full-screen run of its own package. A copy that is not the
        // installed one ends here with the install's exit code.
        if (auto installed = InstallIfNeeded(run)) return installed;
    }
    if (run.command.action == saver::SaverAction::Run && !hosted) {
        // One full-screen saver at a time.
        run.instanceLock = std::make_unique<QLockFile>(QString::fromStdString(project::TempParentFolder() + "orvane-saver.lock"));
        // tryLock(0) does not wait, so a second full-screen saver exits quietly with 0. The lock
        // stays held as long as run.instanceLock lives.
        if (!run.instanceLock->tryLock(0)) {
            std::cerr << "orvane: a saver is running already\n";
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> UnpackSaver(SaverRun& run) {
    persist::MediaFolders& media = persist::Media();
    project::SetSaverMode(true);
    media.archive = saver::ArchiveOf(run.session);
    // Unpacks into media.tempFolder, which the caller must have set up; the saver mode and the
    // archive are set on the media lookup before this call.
    auto project = run.session->Unpack(media.tempFolder);
    if (!project.ok()) return BadPackage(run, project.error().message);
    run.projectFile = *project;
    // With music off, no mixer or player is created, so run.music stays null and every later music
    // step is skipped.
    if (run.settings.musicMode == saver::MusicMode::None) return std::nullopt;
    run.mixer = std::make_unique<audio_out::Mixer>();
    run.music = std::make_unique<audio::MusicPlayer>(*run.mixer, run.log);
    // A failure to open audio output is not fatal: run.output stays empty, and the stats line then
    // reports audioOpened as false.
    auto output = audio_out::AudioOutput::Open(*run.mixer);
    if (output.ok()) run.output = std::move(*output);
    if (run.settings.musicMode == saver::MusicMode::Selected) run.music->PlayMusic(run.settings.selectedMusic);
    return std::nullopt;
}

std::string SaverStatsLine(const SaverRun& run, int windows, int width, int height) {
    std::string line = "{\"mode\": ";
    // A preview is reported as "preview" whatever its host, e.g. a full-screen run on 2 windows at
    // 1920x1080 starts {"mode": "fullscreen", "windows": 2, "backBuffer": "1920x1080", ...}.
    // Strings go through JsonQuoted, and numbers are appended as they are.
    const char* mode = run.command.action == saver::SaverAction::Preview ? "preview"
                       : run.command.host == saver::SaverHost::Window ? "window"
                       : run.command.host == saver::SaverHost::Root   ? "root"
                                                                       : "fullscreen";
    platform::JsonQuoted(line, mode);
    line += ", \"windows\": " + std::to_string(windows);
    line += ", \"backBuffer\": ";
    platform::JsonQuoted(line, std::to_string(width) + "x" + std::to_string(height));
    line += ", \"musicMode\": " + std::to_string(int(run.settings.musicMode));
    line += ", \"audioOpened\": ";
    line += run.output ? "true" : "false";
    line += ", \"tempFolder\": ";
    platform::JsonQuoted(line, persist::Media().tempFolder);
    // Without a session, the line reports the default settings key.
    line += ", \"settingsKey\": " + std::to_string(run.session ? run.session->settingsKey() : saver::kSettingsKey);
    return line + "}";
}

void ShutdownSaver(SaverRun& run) {
    // The shutDown flag makes a repeated call return at once, so music is stopped and settings are
    // saved only once.
    if (run.shutDown) return;
    run.shutDown = true;
    if (run.music) {
        run.music->StopMusic();
        run.music->StopSounds();
    }
    // The audio output is released only after the music and sounds have stopped.
    run.output.reset();
    // Settings are saved only when StartSaver got as far as creating a session; the result of the
    // save is ignored.
    if (run.session)
        (void)saver::SettingsFile(saver::SettingsFile::DefaultPath())
            .Save(run.session->settingsKey(), run.settings, run.session->aquarium() ? &run.aquarium : nullptr);
}

}  // namespace orv::app

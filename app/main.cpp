// app/main.cpp: the orvane executable.
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "app/frame_loop.h"
#include "app/options.h"
#include "app/qt_host.h"
#include "render/pausing_prompter.h"
#include "render/viewer_app.h"
#include "scene/device_resources.h"
#include "ui/device_chooser_dialog.h"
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const orv::Result<orv::app::Options> parsed = orv::app::ParseOptions(args);
    if (!parsed) {
        std::cerr << parsed.error().message << '\n';
        return 2;
    }
    const orv::app::Options& options = *parsed;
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

    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    orv::app::QtHost host;
    orv::render::ViewerApp app(host);
    orv::platform::ScriptedPrompter stderrPrompter(&std::cerr);
    orv::ui::QtPrompter dialogs;
    orv::render::PausingPrompter prompter(
        options.noDialogs ? static_cast<orv::platform::Prompter&>(stderrPrompter) : dialogs, app);
    app.SetPrompter(&prompter);
    // Textures and meshes made on the device; the device's owner tells them when it comes and goes.
    orv::scene::DeviceResources resources(prompter);
    app.SetDeviceResources(&resources);
    if (!options.noDialogs) host.SetChooserDialog(orv::ui::RunDeviceChooserDialog);
    if (options.sceneColor) app.scene = std::make_shared<orv::render::EmptyScene>(orv::render::EmptyScene{*options.sceneColor});
    if (options.device) {
        app.useStartupDevice = true;
        app.startupAdapter = options.device->first;
        app.startupDevice = options.device->second;
    }
    if (options.stats) {
        app.onStatsUpdated = [&app] { std::cerr << app.FrameStats() << '\n' << app.DeviceStats() << std::endl; };
    }
    orv::app::QuitOnSignals quitOnSignals;
    if (orv::render::Failed(app.Start())) {
        app.Cleanup();
        app.SetDeviceResources(nullptr);
        return 1;
    }
    host.Window()->SetApplication(&app);
    if (options.fullscreen && app.Windowed()) app.SwitchFullscreen();
    int code = 0;
    if (!host.SoftwareRestartWanted()) {
        orv::app::FrameLoop loop(app);
        loop.Start();
        code = qapp.exec();
    }
    const bool restart = host.SoftwareRestartWanted();
    const orv::render::Enumeration devices = app.Devices();
    app.Cleanup();
    app.SetDeviceResources(nullptr);
    if (restart) RestartWithSoftwareRenderer(argv, devices);
    return code;
}

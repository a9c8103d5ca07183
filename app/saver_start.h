// app/saver_start.h
#pragma once

#include <QLockFile>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aquarium/aquarium_control.h"
#include "audio/music_player.h"
#include "platform/audio_out/audio_output.h"
#include "platform/audio_out/mixer.h"
#include "platform/prompter.h"
#include "saver/saver_command_line.h"
#include "saver/saver_input.h"
#include "saver/saver_session.h"
#include "saver/saver_settings.h"

namespace orv::render {
class EditorApp;
}
namespace orv::project {
class Project;
}

namespace orv::app {

class FrameworkWindow;
class QtHost;

// Everything a saver run keeps between start-up and shutdown.
struct SaverRun {
    saver::SaverCommand command;
    std::shared_ptr<saver::SaverSession> session;
    saver::SaverSettings settings;
    saver::AquariumSettings aquarium;
    std::string projectFile;  // the unpacked project
    // Music: opened only when the settings ask for music.
    std::unique_ptr<audio_out::Mixer> mixer;
    std::unique_ptr<audio::MusicPlayer> music;
    std::unique_ptr<audio_out::AudioOutput> output;
    platform::LogPrompter log{std::cerr};
    std::unique_ptr<saver::SaverInput> input;
    // An aquarium saver's keys act on the aquarium through it.
    std::unique_ptr<aquarium::AquariumKeys> aquariumKeys;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool firstFrameShown = false;
    bool hosted = false;  // drawing in a host's window
    std::unique_ptr<QLockFile> instanceLock;  // held while a full-screen saver runs
    bool shutDown = false;
    // Shows a start-up error in a message box; installed by the program, which owns the dialogs.
    // Called only for "/s" and "/c" runs that may show dialogs.
    std::function<void(const std::string& text)> showError;
};

// True when this process runs as a saver: its own file carries the saver marker, or the command
// line names another file's package with "/f".
bool IsSaverRun(const std::vector<std::string>& args);

// Reads the command line, opens the package, loads the settings and answers the actions that
// need no window (setup until its dialog exists, password, test preview, unknown; installing).
// Returns the exit code when the process ends here; otherwise `run` is ready for UnpackSaver.
std::optional<int> StartSaver(const std::vector<std::string>& args, SaverRun& run);

// With the run's private temporary folder in place: turns on saver mode, gives the media lookup
// the archive, unpacks the players' files and the project, and opens the music the settings ask
// for. Returns the exit code on failure.
std::optional<int> UnpackSaver(SaverRun& run);

// Before the application starts: the host's window (-window-id, /p, -root with
// $XSCREENSAVER_WINDOW) or full screen with the back buffer from the settings, the held time of
// --at-time. Returns the exit code when the host's window does not exist.
std::optional<int> PrepareSaverApp(render::EditorApp& app, QtHost& host, project::Project& project, SaverRun& run);

// After it started: the saver's input on every window of `host` (the mouse counter, keys that end the run),
// the music kept in step with the project, the --stats lines.
void WireSaverWindow(render::EditorApp& app, QtHost& host, SaverRun& run);

// The one JSON line that --stats writes when the saver starts.
std::string SaverStatsLine(const SaverRun& run, int windows, int width, int height);

// Ends the saver once: music stopped, settings saved. Later calls do nothing.
void ShutdownSaver(SaverRun& run);

}  // namespace orv::app

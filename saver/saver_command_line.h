// saver/saver_command_line.h
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orv::saver {

// What a saver was started to do, chosen by the first option token.
enum class SaverAction : uint8_t {
    Run,          // "/s", or nothing: run full screen, installing first when not installed
    Setup,        // "/c" or "/c:N": the settings
    Preview,      // "/p N": draw into window N
    Password,     // "/a": nothing to do here
    TestPreview,  // "/testpreview": nothing to do
    Unknown,      // anything else: nothing to do
};

// Where a run draws: its own full-screen windows or a screen-saver host's window.
enum class SaverHost : uint8_t { FullScreen, Root, Window };

// A saver's command line, read case-insensitively.
struct SaverCommand {
    SaverAction action = SaverAction::Run;
    SaverHost host = SaverHost::FullScreen;
    uint64_t windowId = 0;    // "/p N", "-window-id ID" (decimal or 0x...)
    std::string packageFile;  // "/f PATH": the package of another file; empty: our own
    bool stats = false;       // "--stats"
    bool noDialogs = false;   // "--no-dialogs"
    bool errorBox = false;    // "/s" or "/c" given: start-up errors are shown in a message box too
    std::optional<double> atTime;  // "--at-time T": hold the project at T seconds
};

// Parses the arguments after the program name. The action comes from the first token that is
// not "/f PATH" or one of the host and run options; a bad window id or a missing value is an
// error (exit 1).
Result<SaverCommand> ParseSaverCommandLine(const std::vector<std::string>& args);

// A window id in decimal or "0x" hexadecimal; nullopt for anything else, including 0.
std::optional<uint64_t> ParseWindowId(std::string_view text);

}  // namespace orv::saver

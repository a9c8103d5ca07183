// app/options.h
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orv::app {

struct Options {
    bool help = false, version = false;
    bool noDialogs = false;   // messages to stderr, dialogs cancelled
    bool stats = false;       // echo the statistics lines to stderr
    bool fullscreen = false;  // start full screen
    std::optional<uint32_t> sceneColor;              // packed ARGB
    std::optional<std::pair<uint32_t, uint32_t>> device;  // adapter, device
    std::string file;  // a scene (.x2) or project (.p3) to open and play
    std::string script;  // an editor script to run (implies noDialogs)
};

// Parses the command line (without the program name); the error names the bad argument.
Result<Options> ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace orv::app

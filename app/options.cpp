// app/options.cpp
#include "app/options.h"

#include <charconv>

namespace orv::app {
namespace {

// Accepts only text that from_chars consumes whole in the given base: empty text, a sign, a "0x"
// prefix, trailing characters or a value beyond uint32_t all fail. For example, "1x" stops at 'x',
// so p differs from end and the result is false.
bool ParseUnsigned(const std::string& text, int base, uint32_t* value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, *value, base);
    return ec == std::errc{} && p == end;
}

}  // namespace

std::string UsageText() {
    return "Usage: orvane [OPTION]... [FILE]\n"
           "Opens the Orvane Dorur window and plays FILE, a scene (.x2) or a project (.p3), or an\n"
           "empty scene without one.\n"
           "\n"
           "  --no-dialogs          write messages to stderr instead of showing them; cancel dialogs\n"
           "  --stats               write the frame-rate and device lines to stderr once a second\n"
           "  --fullscreen          start full screen\n"
           "  --device=A,D          use device D (0 HAL, 1 REF) of adapter (screen) A\n"
           "  --scene-color=AARRGGBB  background colour of the scene, in hexadecimal\n"
           "  --script FILE         run the editor script FILE (implies --no-dialogs; frames advance\n"
           "                        1/60 s each); a failing line exits with 3, unsaved work left\n"
           "                        unanswered at the end is kept for recovery and exits with 4\n"
           "  --help                show this help and exit\n"
           "  --version             show the version and exit\n"
           "\n"
           "Keys: Alt+Enter switches between window and full screen, Escape leaves full screen,\n"
           "F2 opens \"Select Rendering Device\".\n";
}

// Arguments are checked in order and the first bad one ends parsing with its error. Repeated flags
// are harmless, and a later --scene-color, --device or --script replaces the earlier value.
Result<Options> ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Checked before the '=' split, so "--script FILE" consumes two arguments; a missing or
        // empty next argument is an error, and a script turns dialogs off.
        if (arg == "--script") {
            if (i + 1 == args.size() || args[i + 1].empty()) return Error{"orvane: --script needs a file"};
            o.script = args[++i];
            o.noDialogs = true;
            continue;
        }
        // Without '=', eq stays npos, so name is the whole argument and value is empty. Bare flags
        // compare the whole argument, so "--stats=1" falls through to the unknown-option error.
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (arg == "--help" || arg == "-h") o.help = true;
        else if (arg == "--version") o.version = true;
        else if (arg == "--no-dialogs") o.noDialogs = true;
        else if (arg == "--stats") o.stats = true;
        else if (arg == "--fullscreen") o.fullscreen = true;
        else if (name == "--scene-color") {
            uint32_t c = 0;
            // Exactly eight digits are required, so "FF0000FF" gives 0xFF0000FF, while the
            // six-digit "FF0000" is rejected even though it would parse.
            if (value.size() != 8 || !ParseUnsigned(value, 16, &c)) {
                return Error{"orvane: --scene-color needs eight hexadecimal digits (AARRGGBB), not '" + value + "'"};
            }
            o.sceneColor = c;
        } else if (name == "--script") {
            if (value.empty()) return Error{"orvane: --script needs a file"};
            o.script = value;
            o.noDialogs = true;
        } else if (name == "--device") {
            // Only the first comma splits: "0,1" gives adapter 0 and device 1, while "1,0,2"
            // leaves "0,2" for the device, which ParseUnsigned rejects.
            const size_t comma = value.find(',');
            uint32_t a = 0, d = 0;
            if (comma == std::string::npos || !ParseUnsigned(value.substr(0, comma), 10, &a) ||
                !ParseUnsigned(value.substr(comma + 1), 10, &d)) {
                return Error{"orvane: --device needs ADAPTER,DEVICE, not '" + value + "'"};
            }
            o.device = std::make_pair(a, d);
        } else if (!arg.starts_with("-") && o.file.empty()) {
            o.file = arg;
        } else if (!arg.starts_with("-")) {
            return Error{"orvane: only one file can be opened, not also '" + arg + "'"};
        } else {
            return Error{"orvane: unknown option '" + arg + "' (see orvane --help)"};
        }
    }
    return o;
}

}  // namespace orv::app

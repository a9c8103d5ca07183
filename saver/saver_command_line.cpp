// saver/saver_command_line.cpp
#include "saver/saver_command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orv::saver {
namespace {

// Option tokens are compared in this lowered form, so "/S" and "/s" match alike; each byte goes
// through unsigned char so that bytes above 127 never reach tolower as negative values.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The path of "/f": the rest of the token or the next one, without one pair of quotes.
std::string Unquoted(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Leading blanks are dropped first, then one pair of quotes only when both ends carry the same
    // quote character: "\"a b.orv\"" gives a b.orv, while "'a b.orv\"" is kept as written.
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Forms with a value ("/c:N", "/p:N", "/p N", "/a:N") are matched by prefix; any other token, a
// stray path included, gives Unknown.
SaverAction ActionOf(const std::string& token) {
    if (token == "/s" || token == "-s") return SaverAction::Run;
    if (token == "/c" || token.starts_with("/c:") || token == "-c") return SaverAction::Setup;
    if (token == "/p" || token.starts_with("/p:") || token.starts_with("/p ") || token == "-p") return SaverAction::Preview;
    if (token == "/a" || token.starts_with("/a:") || token == "-a") return SaverAction::Password;
    if (token == "/testpreview") return SaverAction::TestPreview;
    return SaverAction::Unknown;
}

}  // namespace

// For example, "0x1A" is read in base 16 as 26 and "26" as 26, while "0x", "12ab" (trailing text)
// and "0" all give nullopt.
std::optional<uint64_t> ParseWindowId(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

Result<SaverCommand> ParseSaverCommandLine(const std::vector<std::string>& args) {
    SaverCommand command;
    bool actionTaken = false;
    // Options that take a value advance i past it, so a value is never read again as a token.
    for (size_t i = 0; i < args.size(); ++i) {
        // Only this lowered copy is matched; values and paths are read from args[i] as given.
        const std::string token = Lower(args[i]);
        const bool hasNext = i + 1 < args.size();
        if (token == "-root") {
            command.host = SaverHost::Root;
        } else if (token == "-window-id" || token == "--window-id") {
            if (!hasNext) return Error{"-window-id needs a window id"};
            const auto id = ParseWindowId(args[++i]);
            if (!id) return Error{"-window-id: '" + args[i] + "' is not a window id"};
            command.host = SaverHost::Window;
            command.windowId = *id;
        } else if (token == "--stats") {
            command.stats = true;
        } else if (token == "--no-dialogs") {
            command.noDialogs = true;
        } else if (token == "--at-time") {
            double t = 0;
            if (!hasNext) return Error{"--at-time needs a time in seconds"};
            const std::string& value = args[++i];
            // Example: "2.5" is accepted, "-1" and "1s" are rejected, and a parsed infinity is
            // rejected by the isfinite check.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), t);
            if (ec != std::errc{} || end != value.data() + value.size() || !std::isfinite(t) || t < 0)
                return Error{"--at-time: '" + value + "' is not a time in seconds"};
            command.atTime = t;
        } else if (token == "/f" || token.starts_with("/f ") || token.starts_with("/f'") || token.starts_with("/f\"")) {
            // The path keeps its case: only the option is read case-insensitively.
            const std::string rest = Unquoted(std::string_view(args[i]).substr(2));
            // "/fpath" or "/f path" inside one token uses the rest of that token; a bare "/f"
            // takes the next argument.
            if (!rest.empty()) {
                command.packageFile = rest;
            } else if (hasNext) {
                command.packageFile = Unquoted(args[++i]);
            }
            // This also fails when the path given is only a pair of quotes, such as "\"\"".
            if (command.packageFile.empty()) return Error{"/f needs the path of a saver file"};
        } else if (!actionTaken) {
            actionTaken = true;
            command.action = ActionOf(token);
            // The error box is set for every Setup form and for "/s", but not for "-s"; with no
            // action token it stays false and the action stays Run.
            command.errorBox = command.action == SaverAction::Setup || (command.action == SaverAction::Run && token != "-s");
            if (command.action == SaverAction::Preview) {
                // "/p:123" or "/p 123" yields "123" after the three-character prefix; a bare "/p"
                // or "-p" takes the next argument, and with none the empty id fails below.
                std::string id = token.size() > 3 ? token.substr(3) : "";
                if (id.empty() && hasNext) id = args[++i];
                const auto window = ParseWindowId(id);
                if (!window) return Error{"/p: '" + id + "' is not a window id"};
                command.windowId = *window;
                command.host = SaverHost::Window;
            }
        }
    }
    // With no arguments the result is Run on a full screen with no error box.
    return command;
}

}  // namespace orv::saver

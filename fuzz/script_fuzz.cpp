// fuzz/script_fuzz.cpp
// Parses arbitrary bytes as an editor script. A script that parses has its lines in order with
// the arguments each verb needs; naming its commands against a dispatcher without handlers
// always fails with a message, never runs anything.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/editor_commands.h"
#include "app/script.h"

using namespace orv::app;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const orv::Result<std::vector<ScriptLine>> parsed = ParseScript(text, "fuzz.txt");
    if (!parsed) {
        Check(parsed.error().message.rfind("fuzz.txt:", 0) == 0);
        return 0;
    }
    const CommandDispatcher none;
    int32_t previous = 0;
    for (const ScriptLine& line : *parsed) {
        Check(line.line > previous);
        previous = line.line;
        switch (line.verb) {
        case ScriptVerb::Command: Check(!line.text.empty() && !ResolveCommand(line.text, none).ok()); break;
        case ScriptVerb::Key: case ScriptVerb::Dock: case ScriptVerb::Grab: case ScriptVerb::Dump:
            Check(!line.text.empty());
            break;
        case ScriptVerb::Frames: Check(line.x >= 0); break;
        case ScriptVerb::Resize: Check(line.x > 0 && line.y > 0); break;
        default: break;
        }
    }
    return 0;
}

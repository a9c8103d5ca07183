// app/script.cpp
#include "app/script.h"

#include <charconv>
#include <set>

#include "app/editor_commands.h"
#include "platform/file_io.h"
#include "platform/prompter.h"

namespace orv::app {
namespace {

// Blanks and tabs are cut from both ends, and a trailing '\r' also goes, so lines with CRLF
// endings parse the same as LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The first word of `rest` (up to a blank), removed from it.
std::string_view Word(std::string_view& rest) {
    // Example: "  click viewport 10 20" returns "click" and leaves rest as "viewport 10 20"; an
    // empty rest gives an empty word.
    rest = Trim(rest);
    size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
    const std::string_view word = rest.substr(0, end);
    rest = Trim(rest.substr(end));
    return word;
}

bool Integer(std::string_view text, int32_t* value) {
    if (text.empty()) return false;
    // The whole text must be consumed: "12x" and out-of-range numbers fail. from_chars accepts a
    // leading '-' but not '+'.
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc{} && p == text.data() + text.size();
}

// Reads the words of `rest` as integers; false unless there are exactly `count` of them.
bool Integers(std::string_view rest, std::initializer_list<int32_t*> values) {
    // Example: with two targets, "10 20" succeeds; "10 20 30" fails because rest is not empty
    // afterwards; "10" fails because the second word is empty.
    for (int32_t* value : values) {
        if (!Integer(Word(rest), value)) return false;
    }
    return rest.empty();
}

// The last word of `rest`, removed from it (the words before keep their blanks).
std::string_view LastWord(std::string_view& rest) {
    // Example: "Scene Tree left" returns "left" and leaves rest as "Scene Tree".
    rest = Trim(rest);
    size_t start = rest.size();
    while (start > 0 && rest[start - 1] != ' ' && rest[start - 1] != '\t') --start;
    const std::string_view word = rest.substr(start);
    rest = Trim(rest.substr(0, start));
    return word;
}

Result<ScriptLine> ParseLine(std::string_view text, int32_t number) {
    ScriptLine line;
    line.line = number;
    std::string_view rest = text;
    // The verb is the first word, and argument is the trimmed remainder, which the free-text verbs
    // take as it stands.
    const std::string verb(Word(rest));
    const std::string argument(rest);
    if (verb == "command" || verb == "key") {
        if (argument.empty()) return Error{verb + " needs " + (verb == "key" ? "a key sequence" : "a menu text or id")};
        line.verb = verb == "key" ? ScriptVerb::Key : ScriptVerb::Command;
        line.text = argument;
    } else if (verb == "answer") {
        // The reply is the rest of the line as written: a path, "yes", or nothing (cancel).
        line.verb = ScriptVerb::Answer;
        line.text = argument;
    } else if (verb == "frames") {
        line.verb = ScriptVerb::Frames;
        if (!Integers(rest, {&line.x}) || line.x < 0) return Error{"frames needs a count of 0 or more"};
    } else if (verb == "click") {
        line.verb = ScriptVerb::Click;
        if (Word(rest) != "viewport") return Error{"click needs: click viewport X Y [ctrl]"};
        std::string_view tail = rest;
        // A trailing "ctrl" is split off before the numbers are read, e.g. "click viewport 5 7
        // ctrl" gives x 5, y 7 and ctrl.
        std::string_view last = LastWord(tail);
        if (last == "ctrl") {
            line.ctrl = true;
            rest = tail;
        }
        if (!Integers(rest, {&line.x, &line.y})) return Error{"click needs: click viewport X Y [ctrl]"};
    } else if (verb == "resize") {
        line.verb = ScriptVerb::Resize;
        std::string_view tail = rest;
        // An optional "view" directly after the verb sets view before the width and height are
        // read.
        if (Word(tail) == "view") {
            line.view = true;
            rest = tail;
        }
        if (!Integers(rest, {&line.x, &line.y}) || line.x <= 0 || line.y <= 0)
            return Error{"resize needs a width and a height above 0: resize [view] W H"};
    } else if (verb == "dock") {
        line.verb = ScriptVerb::Dock;
        // The place is the last word, so the title before it can contain blanks, e.g. "dock Scene
        // Tree float". A line with only a place leaves rest empty and is rejected.
        const std::string place(LastWord(rest));
        static constexpr std::pair<const char*, DockPlace> kPlaces[] = {
            {"left", DockPlace::Left}, {"right", DockPlace::Right}, {"top", DockPlace::Top},
            {"bottom", DockPlace::Bottom}, {"float", DockPlace::Float}, {"hide", DockPlace::Hide},
            {"show", DockPlace::Show}};
        bool found = false;
        for (const auto& [name, value] : kPlaces) {
            // The comma operator performs both assignments when a name matches.
            if (place == name) line.place = value, found = true;
        }
        if (!found || rest.empty()) return Error{"dock needs: dock TITLE left|right|top|bottom|float|hide|show"};
        line.text = std::string(rest);
    } else if (verb == "grab") {
        line.verb = ScriptVerb::Grab;
        const std::string_view target = Word(rest);
        if ((target != "window" && target != "viewport") || rest.empty())
            return Error{"grab needs: grab window|viewport FILE.png"};
        line.grab = target == "window" ? GrabTarget::Window : GrabTarget::Viewport;
        // The file name is the rest of the line after the target and may contain blanks.
        line.text = std::string(rest);
    } else if (verb == "dump") {
        line.verb = ScriptVerb::Dump;
        if (argument.empty()) return Error{"dump needs a file name"};
        line.text = argument;
    } else if (verb == "select" || verb == "menu") {
        line.verb = verb == "select" ? ScriptVerb::Select : ScriptVerb::Menu;
        if (argument.empty()) return Error{verb + " needs " + (verb == "select" ? "an item path" : "a menu text")};
        line.text = argument;
    } else if (verb == "set" || verb == "choose") {
        line.verb = verb == "set" ? ScriptVerb::Set : ScriptVerb::Choose;
        line.text = std::string(Word(rest));
        line.value = std::string(rest);
        // For set, the text after the control may be empty; choose needs some text.
        if (line.text.empty() || (verb == "choose" && line.value.empty()))
            return Error{verb + " needs: " + verb + " CONTROL TEXT"};
    } else if (verb == "press") {
        line.verb = ScriptVerb::Press;
        line.text = std::string(Word(rest));
        line.value = std::string(rest);
        // The state after the control must be empty, "up" or "down".
        if (line.text.empty() || (line.value != "" && line.value != "up" && line.value != "down"))
            return Error{"press needs: press CONTROL [up|down]"};
    } else if (verb == "slide") {
        line.verb = ScriptVerb::Slide;
        line.text = std::string(Word(rest));
        // The position range is inclusive at both ends, 0 through 100.
        if (line.text.empty() || !Integers(rest, {&line.x}) || line.x < 0 || line.x > 100)
            return Error{"slide needs: slide CONTROL POS (0..100)"};
    } else if (verb == "pick") {
        line.verb = ScriptVerb::Pick;
        std::string_view tail = rest;
        const std::string_view last = LastWord(tail);
        // Only one modifier is read, from the end of the line, so "pick 3 4 ctrl" sets ctrl and
        // "pick 3 4 shift" sets shift.
        if (last == "ctrl" || last == "shift") {
            (last == "ctrl" ? line.ctrl : line.shift) = true;
            rest = tail;
        }
        if (!Integers(rest, {&line.x, &line.y})) return Error{"pick needs: pick X Y [ctrl|shift]"};
    } else if (verb == "quit") {
        line.verb = ScriptVerb::Quit;
        if (!argument.empty()) return Error{"quit takes nothing after it"};
    } else {
        return Error{"unknown script command '" + verb + "'"};
    }
    return line;
}

// The name a script gives a menu text: without "&", the key and the "%s" of the step.
std::string ScriptName(std::string_view text) {
    std::string name = CommandName(text);
    // Only the first "%s" is removed and trailing spaces are then cut, e.g. "Step %s" becomes
    // "Step".
    if (const size_t s = name.find("%s"); s != std::string::npos) name.erase(s, 2);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The menu-bar items `match` accepts: their ids, and whether every one of them is grayed.
struct Matches {
    std::set<int32_t> ids;
    // allGrayed starts true, so a set with no matches also reports true; callers check that ids is
    // non-empty before relying on it.
    bool allGrayed = true;
};

void CollectMatches(const std::vector<MenuItem>& items, const std::function<bool(const MenuItem&)>& match,
                    Matches& found) {
    for (const MenuItem& item : items) {
        // Submenus are searched recursively; only leaf items with a positive id are offered to
        // match.
        if (item.submenu()) {
            CollectMatches(item.items, match, found);
        } else if (item.id > 0 && match(item)) {
            found.ids.insert(item.id);
            found.allGrayed = found.allGrayed && item.grayed;
        }
    }
}

// The menu bar's items, then the table's commands no menu item shows (the timeline bar's own
// toggle, "RUN"): a text the table gives two commands is ambiguous even where one menu shows it.
Matches MenuMatches(const std::function<bool(const MenuItem&)>& match) {
    // Ids are gathered in a set, so one id shown by several items counts once, while two different
    // ids under the same text make the name ambiguous.
    Matches found;
    for (const Menu& menu : MenuBar()) CollectMatches(menu.items, match, found);
    Matches shown;
    for (const Menu& menu : MenuBar()) CollectMatches(menu.items, [](const MenuItem&) { return true; }, shown);
    for (const CommandInfo& command : Commands()) {
        // Table commands with empty text or an id already on the menu bar are skipped; the rest
        // are tested through a temporary MenuItem.
        if (*command.text == '\0' || shown.ids.count(command.id)) continue;
        MenuItem item;
        item.id = command.id;
        item.text = command.text;
        item.grayed = command.grayed;
        if (!match(item)) continue;
        found.ids.insert(command.id);
        found.allGrayed = found.allGrayed && command.grayed;
    }
    return found;
}

}  // namespace

Result<std::vector<ScriptLine>> ParseScript(std::string_view text, std::string_view fileName) {
    std::vector<ScriptLine> lines;
    int32_t number = 0;
    // Blank and '#' lines still advance the count, so error numbers match the file's lines. A
    // trailing newline ends the loop with no extra line, and empty text yields an empty list.
    for (size_t start = 0; start < text.size();) {
        ++number;
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        Result<ScriptLine> parsed = ParseLine(line, number);
        // Parsing stops at the first bad line and reports it as "file:line: message".
        if (!parsed) return Error{std::string(fileName) + ":" + std::to_string(number) + ": " + parsed.error().message};
        lines.push_back(std::move(*parsed));
    }
    return lines;
}

Result<std::vector<ScriptLine>> ReadScript(const std::string& path) {
    Result<std::vector<uint8_t>> bytes = platform::ReadWholeFile(path);
    if (!bytes) return bytes.error();
    // The file's bytes are viewed as characters, and the path serves as the file name in error
    // messages.
    return ParseScript(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path);
}

Result<int32_t> ResolveCommand(const std::string& text, const CommandDispatcher& dispatcher) {
    // A command is grayed when every menu item showing it is: the Create menu's "Skinned Mesh"
    // runs while the File menu's "Load Skined Mesh" of the same id is grayed.
    int32_t id = 0;
    bool grayed = false;
    // A numeric id must be known to the dispatcher; it counts as grayed only when at least one
    // menu item shows it and all of those are grayed. An id shown by no item is judged by
    // dispatcher.Enabled alone.
    if (Integer(text, &id)) {
        if (!dispatcher.Has(id)) return Error{"no command " + text};
        const Matches shown = MenuMatches([id](const MenuItem& item) { return item.id == id; });
        grayed = !shown.ids.empty() && shown.allGrayed;
    } else {
        const Matches named = MenuMatches([&text](const MenuItem& item) { return ScriptName(item.text) == text; });
        if (named.ids.empty()) return Error{"no menu command '" + text + "'"};
        if (named.ids.size() > 1) {
            std::string list;
            // The ids come from a std::set, so the error lists them in ascending order.
            for (int32_t i : named.ids) list += (list.empty() ? "" : ", ") + std::to_string(i);
            return Error{"menu command '" + text + "' is ambiguous (ids " + list + ")"};
        }
        id = *named.ids.begin();
        grayed = named.allGrayed;
    }
    if (grayed || !dispatcher.Enabled(id)) return Error{"command '" + text + "' is grayed"};
    return id;
}

size_t QueueLeadingAnswers(const std::vector<ScriptLine>& lines, platform::ScriptedPrompter& prompter) {
    size_t i = 0;
    // Only the answers at the very top are queued; the returned index is the first other line,
    // meant as Run's first, e.g. [answer, answer, command] returns 2.
    for (; i < lines.size() && lines[i].verb == ScriptVerb::Answer; ++i) prompter.Answer(lines[i].text);
    return i;
}

Status ScriptRunner::Run(const std::vector<ScriptLine>& lines, std::string_view fileName, size_t first) {
    // The loop stops on the first failing line, after a quit line, or once the host reports it is
    // ending; the host settles after every line that succeeds.
    for (size_t i = first; i < lines.size() && !quit_; ++i) {
        if (Status done = RunLine(lines[i]); !done.ok())
            return Error{std::string(fileName) + ":" + std::to_string(lines[i].line) + ": " + done.error().message};
        host_.Settle();
        if (host_.Ending()) quit_ = true;
    }
    return {};
}

Status ScriptRunner::RunLine(const ScriptLine& line) {
    switch (line.verb) {
    case ScriptVerb::Command: {
        const Result<int32_t> id = ResolveCommand(line.text, dispatcher_);
        if (!id) return id.error();
        if (!dispatcher_.Run(*id)) return Error{"command '" + line.text + "' did not run"};
        return {};
    }
    case ScriptVerb::Key: return host_.Key(line.text);
    // An answer met later in the script is queued at the moment that line runs.
    case ScriptVerb::Answer: prompter_.Answer(line.text); return {};
    case ScriptVerb::Frames: return host_.Frames(line.x);
    case ScriptVerb::Click: return host_.Click(line.x, line.y, line.ctrl);
    case ScriptVerb::Resize: return host_.Resize(line.x, line.y, line.view);
    case ScriptVerb::Dock: return host_.Dock(line.text, line.place);
    case ScriptVerb::Grab: return host_.Grab(line.grab, line.text);
    case ScriptVerb::Dump: {
        // The host's JSON dump is written byte for byte to the named file, and the write's status
        // is returned.
        const std::string json = host_.Dump();
        return platform::WriteWholeFile(line.text, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
    }
    case ScriptVerb::Quit: quit_ = true; return {};
    case ScriptVerb::Select: return host_.SelectItem(line.text);
    case ScriptVerb::Set: return host_.SetText(line.text, line.value);
    case ScriptVerb::Press: return host_.Press(line.text, line.value);
    case ScriptVerb::Choose: return host_.Choose(line.text, line.value);
    case ScriptVerb::Slide: return host_.Slide(line.text, line.x);
    case ScriptVerb::Menu: return host_.AnswerMenu(line.text);
    case ScriptVerb::Pick: return host_.Pick(line.x, line.y, line.ctrl, line.shift);
    }
    // Reached only for a verb value outside the cases above, which counts as success.
    return {};
}

}  // namespace orv::app

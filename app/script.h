// app/script.h
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace orv::platform {
class ScriptedPrompter;
}

namespace orv::app {

class CommandDispatcher;

// What a line of an editor script does.
enum class ScriptVerb : uint8_t {
    Command, Key, Answer, Frames, Click, Resize, Dock, Grab, Dump, Quit,
    Select, Set, Press, Choose, Slide, Menu, Pick
};
// Where `dock` puts a bar, or whether it shows it.
enum class DockPlace : uint8_t { Left, Right, Top, Bottom, Float, Hide, Show };
// What `grab` takes a picture of.
enum class GrabTarget : uint8_t { Window, Viewport };

// One line of a script, parsed: the verb and its arguments. `text` is the command's text or
// number, the key sequence, the reply, the dock's title or the output file.
struct ScriptLine {
    int32_t line = 0;  // 1-based line number in the file
    ScriptVerb verb = ScriptVerb::Quit;
    std::string text;
    int32_t x = 0, y = 0;  // frames: the count in x; click: the point; resize: the size
    bool ctrl = false;     // click with Ctrl held
    bool shift = false;    // pick with Shift held
    std::string value;     // set, choose: the text; press: "up", "down" or empty
    bool view = false;     // resize the view (the viewport's area) instead of the window
    DockPlace place = DockPlace::Show;
    GrabTarget grab = GrabTarget::Window;

    bool operator==(const ScriptLine&) const = default;
};

// Parses a script; blank lines and lines starting with "#" are skipped. The error reads
// "<file>:<line>: <what>".
Result<std::vector<ScriptLine>> ParseScript(std::string_view text, std::string_view fileName);
// Reads and parses the script at `path`; an unreadable file is reported as "<path>: <why>".
Result<std::vector<ScriptLine>> ReadScript(const std::string& path);

// The command a script names: a number is taken as an id the dispatcher handles; a text is
// matched against the menu bar's texts without "&", the tab and the key (and without the "%s"
// of Undo and Redo), so "Save All", "Clone", "Undo". Errors: no such command, a text that names
// two different commands, and a command the menus show grayed or that is disabled now.
Result<int32_t> ResolveCommand(const std::string& text, const CommandDispatcher& dispatcher);

// Queues the replies at the start of a script on `prompter` (they answer the questions asked while
// the program starts) and returns how many lines they took; the script runs on after them.
size_t QueueLeadingAnswers(const std::vector<ScriptLine>& lines, platform::ScriptedPrompter& prompter);

// What a script drives besides the commands and the prompter: the windows, the frames and the
// pictures. The Qt application implements it around the main frame.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Sends a key sequence ("Ctrl+Z", "F11", "Alt+G") to the focused widget, the viewport when
    // none has the focus.
    virtual Status Key(const std::string& sequence) = 0;
    // Draws `count` frames, each 1/60 s after the one before, handling events in between.
    virtual Status Frames(int32_t count) = 0;
    // A left click at (x, y) of the viewport, with Ctrl held when `ctrl`.
    virtual Status Click(int32_t x, int32_t y, bool ctrl) = 0;
    // Resizes the main window, or (with `view`) the window so that its view gets that size.
    virtual Status Resize(int32_t width, int32_t height, bool view) = 0;
    // Docks, floats, hides or shows the bar titled `title`.
    virtual Status Dock(const std::string& title, DockPlace place) = 0;
    // Writes a PNG of the window or of the viewport.
    virtual Status Grab(GrabTarget target, const std::string& path) = 0;
    // The panels' controls, named "d<dialog>.c<id>": select a tree item by its path of texts
    // ("Cameras/Camera 0"), type a text into an edit and leave it, press a button (or a spin's
    // up or down arrow; the tree opens the selected item's context menu), choose a box's item by
    // its text, move a slider to a position (written as on release), queue the answer to the
    // next context menu, and click the colour picker's field at (x, y).
    virtual Status SelectItem(const std::string& /*path*/) { return Unsupported(); }
    virtual Status SetText(const std::string& /*control*/, const std::string& /*text*/) { return Unsupported(); }
    virtual Status Press(const std::string& /*control*/, const std::string& /*arrow*/) { return Unsupported(); }
    virtual Status Choose(const std::string& /*control*/, const std::string& /*text*/) { return Unsupported(); }
    virtual Status Slide(const std::string& /*control*/, int32_t /*position*/) { return Unsupported(); }
    virtual Status AnswerMenu(const std::string& /*text*/) { return Unsupported(); }
    virtual Status Pick(int32_t /*x*/, int32_t /*y*/, bool /*ctrl*/, bool /*shift*/) { return Unsupported(); }
    // The state of the editor as JSON (see DumpState).
    virtual std::string Dump() = 0;
    // Handles the events that are waiting.
    virtual void Settle() = 0;
    // The program is ending (Exit closed the window).
    virtual bool Ending() const = 0;

protected:
    static Status Unsupported() { return Error{"this host has no panels"}; }
};

// Runs the lines of a script in order on `host`, running commands through `dispatcher` and
// queuing replies on `prompter`. It stops after `quit`, once the program ends (Exit), or at the
// first failing line: the error reads "<file>:<line>: <what>".
class ScriptRunner {
public:
    ScriptRunner(ScriptHost& host, CommandDispatcher& dispatcher, platform::ScriptedPrompter& prompter)
        : host_(host), dispatcher_(dispatcher), prompter_(prompter) {}

    // Runs the lines from `first` on.
    Status Run(const std::vector<ScriptLine>& lines, std::string_view fileName, size_t first = 0);
    // Whether the script ended with `quit` (or Exit), rather than by running out of lines.
    bool quitRequested() const { return quit_; }

private:
    Status RunLine(const ScriptLine& line);

    ScriptHost& host_;
    CommandDispatcher& dispatcher_;
    platform::ScriptedPrompter& prompter_;
    bool quit_ = false;
};

}  // namespace orv::app

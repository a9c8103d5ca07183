// app/test/script_test.cpp: parsing editor scripts, naming commands, and running lines in order.
#include "app/script.h"

#include <gtest/gtest.h>

#include "app/editor_commands.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "platform/testing/temp_dir.h"

namespace orv::app {
namespace {

// Builds an expected line with only its number, verb and text set. Every other field keeps its
// default, so a parser that sets a stray field fails the equality check.
ScriptLine Line(int32_t number, ScriptVerb verb, std::string text = {}) {
    ScriptLine line;
    line.line = number;
    line.verb = verb;
    line.text = std::move(text);
    return line;
}

TEST(ParseScript, ReadsEveryVerbAndSkipsCommentsAndBlankLines) {
    struct Case {
        const char* text;
        ScriptLine line;
    };
    // Copies the line, lets the lambda set the verb's own fields (x, y, ctrl, view, place, grab)
    // and returns the copy, so each case stays one expression.
    auto with = [](ScriptLine line, auto&& change) {
        change(line);
        return line;
    };
    // The dock title may hold runs of spaces and brackets; only the last word is read as the
    // place. A bare "answer" gives empty text, and spaces and a trailing carriage return around
    // "quit" are dropped.
    const Case cases[] = {
        {"command Save All", Line(1, ScriptVerb::Command, "Save All")},
        {"command 32849", Line(1, ScriptVerb::Command, "32849")},
        {"key Ctrl+Shift+Z", Line(1, ScriptVerb::Key, "Ctrl+Shift+Z")},
        {"answer /tmp/a b.x2", Line(1, ScriptVerb::Answer, "/tmp/a b.x2")},
        {"answer", Line(1, ScriptVerb::Answer, "")},
        {"frames 12", with(Line(1, ScriptVerb::Frames), [](ScriptLine& l) { l.x = 12; })},
        {"click viewport 10 20", with(Line(1, ScriptVerb::Click), [](ScriptLine& l) { l.x = 10, l.y = 20; })},
        {"click viewport 10 20 ctrl",
         with(Line(1, ScriptVerb::Click), [](ScriptLine& l) { l.x = 10, l.y = 20, l.ctrl = true; })},
        {"resize 800 600", with(Line(1, ScriptVerb::Resize), [](ScriptLine& l) { l.x = 800, l.y = 600; })},
        {"resize view 50 40",
         with(Line(1, ScriptVerb::Resize), [](ScriptLine& l) { l.x = 50, l.y = 40, l.view = true; })},
        {"dock T R A N S F O R M A T I O N S     [ x,y,z ] float",
         with(Line(1, ScriptVerb::Dock, "T R A N S F O R M A T I O N S     [ x,y,z ]"),
              [](ScriptLine& l) { l.place = DockPlace::Float; })},
        {"dock Timeline Window top",
         with(Line(1, ScriptVerb::Dock, "Timeline Window"), [](ScriptLine& l) { l.place = DockPlace::Top; })},
        {"grab viewport out/v.png",
         with(Line(1, ScriptVerb::Grab, "out/v.png"), [](ScriptLine& l) { l.grab = GrabTarget::Viewport; })},
        {"dump state.json", Line(1, ScriptVerb::Dump, "state.json")},
        {"  quit  \r", Line(1, ScriptVerb::Quit)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case is a one-line script, so each expected line number is 1.
        const Result<std::vector<ScriptLine>> parsed = ParseScript(c.text, "s.txt");
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        ASSERT_EQ(parsed->size(), 1u);
        EXPECT_EQ((*parsed)[0], c.line);
    }
    const Result<std::vector<ScriptLine>> parsed = ParseScript("# a comment\n\n   \nframes 1\n# more\nquit", "s.txt");
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].line, 4);
    EXPECT_EQ((*parsed)[1].line, 6);
}

TEST(ParseScript, ErrorsNameTheFileAndLine) {
    // Covers an unknown verb, missing arguments, negative or non-numeric counts, a wrong click
    // target or modifier, a zero size, an unknown dock place or a missing title, an unknown grab
    // target, a missing path and extra words after quit.
    const char* bad[] = {
        "jump 3", "command", "key", "frames", "frames -1", "frames two", "click viewport 1", "click window 1 2",
        "click viewport 1 2 shift", "resize 0 10", "resize 10", "dock Timeline Window sideways", "dock left",
        "grab screen a.png", "grab window", "dump", "quit now",
    };
    for (const char* line : bad) {
        const Result<std::vector<ScriptLine>> parsed = ParseScript(std::string("frames 1\n\n") + line, "dir/s.txt");
        ASSERT_FALSE(parsed.ok()) << line;
        // rfind at position 0 checks that the message starts with the file name as given, then the
        // line number.
        EXPECT_EQ(parsed.error().message.rfind("dir/s.txt:3: ", 0), 0u) << parsed.error().message;
    }
    // A script file that cannot be read fails with its path in the message.
    const Result<std::vector<ScriptLine>> missing = ReadScript("/no/such/script.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("/no/such/script.txt"), std::string::npos);
}

TEST(ResolveCommand, NamesByTextOrIdAndRefusesUnknownAmbiguousAndGrayed) {
    CommandDispatcher dispatcher;
    bool canUndo = true;
    // These have no enable check. Delete is never registered, so it resolves as grayed.
    for (int32_t id : {cmd::kSaveAll, cmd::kClone, cmd::kTimelineWindow, cmd::kTimelineBar, cmd::kSkinnedMesh,
                       cmd::kToggleGrid, cmd::kImportScene, cmd::kPlayLoop})
        dispatcher.Register(id, [] {});
    // The enable check reads canUndo by reference, so clearing it later changes the result without
    // registering Undo again.
    dispatcher.Register(cmd::kUndo, [] {}, [&canUndo] { return canUndo; });
    struct Case {
        std::string text;
        int32_t id;         // 0: an error
        const char* error;  // part of the message
    };
    // A name matches the menu text without its ampersand and tab-separated shortcut; the raw menu
    // text is refused. Digits are taken as a command id, and "12345" names no command at all.
    // "Timeline Window" matches more than one command.
    const Case cases[] = {
        {"Save All", cmd::kSaveAll, ""},
        {"Clone", cmd::kClone, ""},          // "Clone\tCTRL+C"
        {"Undo", cmd::kUndo, ""},            // "&Undo %s\tCtrl+Z"
        {"Play Music", cmd::kPlayLoop, ""},  // another text of 32788
        {"Skinned Mesh", cmd::kSkinnedMesh, ""},
        {"32772", cmd::kToggleGrid, ""},     // a key-only command by id
        {"32844", cmd::kSkinnedMesh, ""},    // enabled where the Create menu shows it
        {"Load Skined Mesh", 0, "grayed"},
        {"Import Scene v0.92", 0, "grayed"},
        {"Delete", 0, "grayed"},             // no handler: disabled
        {"Timeline Window", 0, "ambiguous"},
        {"&Clone", 0, "no menu command"},
        {"Clone\tCTRL+C", 0, "no menu command"},
        {"Frobnicate", 0, "no menu command"},
        {"12345", 0, "no command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<int32_t> id = ResolveCommand(c.text, dispatcher);
        if (c.id) {
            ASSERT_TRUE(id.ok()) << id.error().message;
            EXPECT_EQ(*id, c.id);
        } else {
            ASSERT_FALSE(id.ok());
            EXPECT_NE(id.error().message.find(c.error), std::string::npos) << id.error().message;
        }
    }
    // Undo's name still resolves, but it is refused once its enable check returns false.
    canUndo = false;
    EXPECT_FALSE(ResolveCommand("Undo", dispatcher).ok());
}

// Records what the runner asks of the windows.
struct FakeHost : ScriptHost {
    // Each request the runner makes, as text in the order made, for comparison with the expected
    // sequences.
    std::vector<std::string> calls;
    // Returned by Ending, which tells the runner to stop; the Exit handlers set it.
    bool ending = false;
    std::string failOn;

    // The call is recorded before it is checked against failOn, so a failing call still appears in
    // calls, as "key F5" does below.
    Status Note(std::string call) {
        calls.push_back(call);
        if (call == failOn) return Error{"cannot " + call};
        return {};
    }
    Status Key(const std::string& sequence) override { return Note("key " + sequence); }
    Status Frames(int32_t count) override { return Note("frames " + std::to_string(count)); }
    Status Click(int32_t x, int32_t y, bool ctrl) override {
        return Note("click " + std::to_string(x) + " " + std::to_string(y) + (ctrl ? " ctrl" : ""));
    }
    Status Resize(int32_t w, int32_t h, bool view) override {
        return Note(std::string(view ? "view " : "window ") + std::to_string(w) + "x" + std::to_string(h));
    }
    Status Dock(const std::string& title, DockPlace place) override {
        // The place is printed as its integer value; Float prints as 4 in the expected calls.
        return Note("dock " + title + " " + std::to_string(int(place)));
    }
    Status Grab(GrabTarget target, const std::string& path) override {
        return Note(std::string(target == GrabTarget::Window ? "grab window " : "grab viewport ") + path);
    }
    // Reports how many calls came before the dump; with six host calls the file must read
    // {"calls": 6}.
    std::string Dump() override { return "{\"calls\": " + std::to_string(calls.size()) + "}\n"; }
    void Settle() override {}
    bool Ending() const override { return ending; }
};

TEST(ScriptRunner, RunsLinesInOrderAndStopsAtQuitExitOrTheFirstError) {
    const testing::TempDir dir;
    const std::string dump = (dir.path() / "state.json").string();
    CommandDispatcher dispatcher;
    platform::ScriptedPrompter prompter;
    FakeHost host;
    int saves = 0;
    // Save All asks for a file name through the prompter, so the test can see which queued reply
    // it takes.
    dispatcher.Register(cmd::kSaveAll, [&] {
        saves++;
        (void)prompter.SaveFileName("Save", "", "");
    });
    dispatcher.Register(cmd::kExit, [&] { host.ending = true; });

    const std::string text = "answer yes\nanswer\n# start\nframes 2\nanswer a.x2\ncommand Save All\n"
                             "key Alt+G\nclick viewport 3 4 ctrl\nresize view 50 40\ndock Palette    float\n"
                             "grab window w.png\ndump " + dump + "\nquit\nframes 9\n";
    const Result<std::vector<ScriptLine>> lines = ParseScript(text, "s.txt");
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    // The leading replies wait for the questions of the start; the rest run in order.
    const size_t first = QueueLeadingAnswers(*lines, prompter);
    ScriptRunner runner(host, dispatcher, prompter);
    EXPECT_EQ(first, 2u);
    // The first leading reply, "yes", answers a question asked before the run starts.
    EXPECT_EQ(prompter.ShowMessage("c", "Recover?", platform::MessageIcon::Question, platform::MessageButtons::YesNo),
              platform::MessageAnswer::Yes);
    // "answer a.x2" is queued only when the runner reaches it, behind the empty reply still
    // waiting, so the save dialog gets the empty reply and is cancelled.
    const Status ran = runner.Run(*lines, "s.txt", first);
    ASSERT_TRUE(ran.ok()) << ran.error().message;
    // Quit ends the run and sets quitRequested; the "frames 9" after it never reaches the host.
    EXPECT_TRUE(runner.quitRequested());
    EXPECT_EQ(saves, 1);
    // The empty leading reply was left for the save dialog, and cancelled it; "a.x2" comes next.
    EXPECT_EQ(prompter.Log().back(), "save|Save||");
    // Command, answer, dump and quit lines make no host calls, and the spaces after "Palette" are
    // trimmed from the title.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"frames 2", "key Alt+G", "click 3 4 ctrl", "view 50x40",
                                                    "dock Palette 4", "grab window w.png"}));
    // The dump line writes the host's Dump text to the path it names.
    const Result<std::vector<uint8_t>> written = platform::ReadWholeFile(dump);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(std::string(written->begin(), written->end()), "{\"calls\": 6}\n");

    // Exit ends the script as quit does.
    FakeHost exiting;
    // Exit is registered again so that it sets the second host's flag.
    dispatcher.Register(cmd::kExit, [&] { exiting.ending = true; });
    ScriptRunner second(exiting, dispatcher, prompter);
    const Result<std::vector<ScriptLine>> exitLines = ParseScript("command Exit\nframes 1\n", "e.txt");
    // Without a start index the run begins at the first line. Once Exit has run, the host reports
    // Ending, so "frames 1" is never sent.
    ASSERT_TRUE(second.Run(*exitLines, "e.txt").ok());
    EXPECT_TRUE(second.quitRequested());
    EXPECT_TRUE(exiting.calls.empty());

    // The first failing line ends the run with its place.
    struct Bad {
        const char* script;
        const char* error;
        std::vector<std::string> calls;
    };
    // Clone is not registered with this dispatcher, so it resolves as grayed. A host call that
    // fails is still recorded, and no line after it runs.
    const Bad bad[] = {
        {"frames 1\ncommand Clone\nframes 1", "b.txt:2: command 'Clone' is grayed", {"frames 1"}},
        {"frames 1\n\nkey F5\nframes 1", "b.txt:3: cannot key F5", {"frames 1", "key F5"}},
    };
    for (const Bad& b : bad) {
        FakeHost failing;
        failing.failOn = "key F5";
        ScriptRunner runner3(failing, dispatcher, prompter);
        const Result<std::vector<ScriptLine>> badLines = ParseScript(b.script, "b.txt");
        const Status failed = runner3.Run(*badLines, "b.txt");
        // The error carries the file name and the line number of the failing line, counting blank
        // lines.
        EXPECT_EQ(failed.error().message, b.error);
        EXPECT_EQ(failing.calls, b.calls);
    }
}

}  // namespace
}  // namespace orv::app

// platform/test/prompter_test.cpp
#include "platform/prompter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orv::platform {
namespace {

// The four replies are used up in order, one per question: "yes" answers the message box, the path
// answers the open dialog, the "family,height,bold" text answers the font dialog and "fail" makes
// OpenUrl return false. The echo stream gets only the message text plus a newline, while Log keeps
// one '|'-joined line per question.
TEST(ScriptedPrompter, LogsEveryQuestionAndAnswersFromTheScript) {
    std::ostringstream echo;
    ScriptedPrompter p(&echo);
    p.Answer("yes");
    p.Answer("/tmp/a.x2");
    p.Answer("DejaVu Sans,14,bold");
    p.Answer("fail");
    EXPECT_EQ(p.ShowMessage("Message", "Save?\r\n", MessageIcon::Question, MessageButtons::YesNo),
              MessageAnswer::Yes);
    EXPECT_EQ(p.OpenFileName("Open", "Scenes (*.x2)|*.x2||", "b.x2"), "/tmp/a.x2");
    // The font question is logged with only the initial family and height, as the expected log
    // below shows, even though the reply also sets the style.
    const auto font = p.ChooseFont({"Arial", 11, true, false});
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family, "DejaVu Sans");
    EXPECT_EQ(font->height, 14);
    EXPECT_TRUE(font->bold);
    EXPECT_FALSE(font->italic);
    EXPECT_FALSE(p.OpenUrl("file:///help/Help.html"));
    // The open entry joins title, filter and default name with '|', so the filter's own bars run
    // straight into the separators.
    EXPECT_EQ(p.Log(), (std::vector<std::string>{"message|Message|Save?\r\n", "open|Open|Scenes (*.x2)|*.x2|||b.x2",
                                                  "font|Arial|11", "url|file:///help/Help.html"}));
    EXPECT_EQ(echo.str(), "Save?\r\n\n");
}

TEST(ScriptedPrompter, AnswersFolderAndColourQuestions) {
    ScriptedPrompter p;
    // The replies feed the questions below in order: a folder, an empty reply that cancels, a
    // readable colour, an out-of-range colour and a word that is no colour at all.
    for (const char* reply : {"/srv/textures", "", "0,0.5,0", "2,nan,-1", "green"}) p.Answer(reply);
    EXPECT_EQ(p.ChooseFolder("Folder", "/home"), "/srv/textures");
    EXPECT_FALSE(p.ChooseFolder("Folder", "/home"));  // "" cancels
    const math::ColorValue initial{0.1f, 0.2f, 0.3f, 0.75f};
    EXPECT_EQ(p.ChooseColor("Grid", initial), (math::ColorValue{0.0f, 0.5f, 0.0f, 0.75f}));
    // "2,nan,-1" comes back as 1,0,0: 2 is clamped down to 1, -1 up to 0, and nan ends as 0. Every
    // answered colour keeps the alpha of the initial colour.
    EXPECT_EQ(p.ChooseColor("Grid", initial), (math::ColorValue{1.0f, 0.0f, 0.0f, 0.75f}));  // clamped
    EXPECT_FALSE(p.ChooseColor("Grid", initial));  // unreadable
    EXPECT_FALSE(p.ChooseColor("Grid", initial));  // script empty
    EXPECT_EQ(p.Log()[0], "folder|Folder|/home");
    // Entry 2 is the first colour question, because the two folder questions come first; the
    // logged initial colour leaves out its alpha.
    EXPECT_EQ(p.Log()[2], "color|Grid|0.1,0.2,0.3");
}

// With nothing scripted, each message box gives the least committal button its set allows: Ok, No
// or Cancel. The file and font dialogs cancel, yet OpenUrl still reports success.
TEST(ScriptedPrompter, AnEmptyScriptCancels) {
    ScriptedPrompter p;
    EXPECT_EQ(p.ShowMessage("c", "t", MessageIcon::Error, MessageButtons::Ok), MessageAnswer::Ok);
    EXPECT_EQ(p.ShowMessage("c", "t", MessageIcon::Question, MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(p.ShowMessage("c", "t", MessageIcon::Question, MessageButtons::YesNoCancel), MessageAnswer::Cancel);
    EXPECT_FALSE(p.SaveFileName("Save", "", ""));
    EXPECT_FALSE(p.ChooseFont({}));
    EXPECT_TRUE(p.OpenUrl("http://example.org"));
}

// Both messages are answered without asking: Ok for an Ok box, Cancel for a question. Dialogs
// cancel and URLs fail. Each message becomes one "orvane: " line in which the inner line break
// turns into spaces and the trailing one is dropped.
TEST(LogPrompter, WritesEachMessageAsOneLineAndNeverAsks) {
    std::ostringstream log;
    LogPrompter p(log);
    EXPECT_EQ(p.ShowMessage("Error", "Cannot load a.x\r\nFile not found.\r\n", MessageIcon::Error,
                            MessageButtons::Ok),
              MessageAnswer::Ok);
    EXPECT_EQ(p.ShowMessage("Q", "Save?", MessageIcon::Question, MessageButtons::YesNoCancel), MessageAnswer::Cancel);
    EXPECT_FALSE(p.OpenFileName("Open", "", ""));
    EXPECT_FALSE(p.ChooseFont({}));
    EXPECT_FALSE(p.OpenUrl("http://example.org"));
    EXPECT_EQ(log.str(), "orvane: Cannot load a.x  File not found.\norvane: Save?\n");
}

}  // namespace
}  // namespace orv::platform

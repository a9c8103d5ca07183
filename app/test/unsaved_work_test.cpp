// app/test/unsaved_work_test.cpp
#include "app/unsaved_work.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/edit_history.h"
#include "app/editor_commands.h"
#include "app/editor_settings.h"
#include "platform/file_io.h"
#include "scene/scene_file.h"
#include "scene/test/media_fixture.h"

namespace orv::app {
namespace {

using platform::MessageAnswer;

TEST(ConfirmUnsaved, AsksOnlyForModifiedWorkAndGoesOnAsAnswered) {
    struct Case {
        const char* what;
        bool modified;
        const char* answer;  // "" : nobody answers
        bool savesAll;       // what Save All leaves
        bool goOn, asked, saved;
    };
    const Case cases[] = {
        {"nothing modified", false, "yes", true, true, false, false},
        {"yes, all saved", true, "yes", true, true, true, true},
        {"yes, a save dialog cancelled", true, "yes", false, false, true, true},
        {"no drops the work", true, "no", true, true, true, false},
        {"cancel stays", true, "cancel", true, false, true, false},
        {"no answer stays", true, "", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedPrompter prompter;
        if (*c.answer) prompter.Answer(c.answer);
        bool saved = false;
        EXPECT_EQ(ConfirmUnsaved(prompter, "demo.p3", c.modified, [&] { saved = true; return c.savesAll; }), c.goOn);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(prompter.Log(), c.asked ? std::vector<std::string>{"message|Orvane Dorur|Save changes to demo.p3?"}
                                          : std::vector<std::string>{});
    }
}

class UnsavedWorkTest : public ::testing::Test {
protected:
    UnsavedWorkTest() {
        RegisterModelCommands(commands_, model_);
        RecordCommands(commands_, history_);
        GuardUnsavedWork(model_, history_);
    }

    std::string File(const std::string& name) { return (media_ / name).string(); }
    // A scene file holding one camera, and a project naming it.
    void WriteProject() {
        project_.current().AddCamera();
        ASSERT_TRUE(scene::SaveScene(project_.current(), File("a.x2")).ok());
        ASSERT_TRUE(project_.SaveProject(File("a.p3")).ok());
        history_.MarkSaved();
    }
    scene::Scene& current() { return project_.current(); }
    // Runs a command with the prompter's answers queued first.
    void Run(int32_t id, std::initializer_list<const char*> answers = {}) {
        for (const char* a : answers) prompter_.Answer(a);
        ASSERT_TRUE(commands_.Run(id));
    }
    size_t Questions() const {
        size_t n = 0;
        for (const std::string& line : prompter_.Log()) n += line.find("|Save changes to ") != std::string::npos;
        return n;
    }

    scene::test::MediaFolder media_;
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    project::Project project_{resources_, prompter_};
    EditorSettings settings_{(media_ / "settings.conf").string().c_str()};
    CommandDispatcher commands_;
    CommandModel model_{project_, settings_, prompter_};
    EditHistory history_{project_};
};

// A document is modified while the steps since its save change it; saving marks only what was
// written.
TEST_F(UnsavedWorkTest, SaveMarksFollowUndoRedoAndTheDocumentsWritten) {
    WriteProject();
    EXPECT_FALSE(history_.modified());
    Run(cmd::kPointLight);
    EXPECT_TRUE(history_.SceneModified(current()));
    EXPECT_FALSE(history_.ProjectModified());
    Run(cmd::kUndo);
    EXPECT_FALSE(history_.modified());  // back where it was saved
    Run(cmd::kRedo);
    Run(cmd::kSaveScene, {""});  // cancelled: nothing saved
    EXPECT_TRUE(history_.modified());
    Run(cmd::kSaveScene, {File("b.x2").c_str()});
    EXPECT_FALSE(history_.modified());
    Run(cmd::kUndo);
    EXPECT_TRUE(history_.modified());  // undone past the save
    Run(cmd::kRedo);
    EXPECT_FALSE(history_.modified());

    // A new step after undoing past the save: the saved state cannot come back.
    Run(cmd::kUndo);
    Run(cmd::kNewCamera);
    Run(cmd::kUndo);
    EXPECT_TRUE(history_.modified());
    Run(cmd::kSaveAll);
    EXPECT_FALSE(history_.modified());
}

TEST_F(UnsavedWorkTest, ScenesKeepTheirOwnMarks) {
    WriteProject();
    Run(cmd::kNewCamera);
    scene::Scene& first = current();
    // Another scene comes in (not a replacement): the first keeps its mark.
    ASSERT_GE(project_.OpenNewScene(File("a.x2")), 1);
    scene::Scene& second = current();
    EXPECT_TRUE(history_.SceneModified(first));
    EXPECT_FALSE(history_.SceneModified(second));
    Run(cmd::kSaveScene, {File("c.x2").c_str()});
    EXPECT_TRUE(history_.SceneModified(first));
    // Replacing the (unmodified) current scene asks nothing and keeps the other scene's mark.
    Run(cmd::kOpenScene, {File("a.x2").c_str()});
    EXPECT_EQ(Questions(), 0u);
    EXPECT_TRUE(history_.SceneModified(first));
    EXPECT_TRUE(history_.modified());
}

// New All and Open Project ask before dropping modified work; Open Scene and New Scene ask
// before replacing a modified current scene. A cancelled file dialog asks nothing.
TEST_F(UnsavedWorkTest, ReplacingModifiedDocumentsAsksFirst) {
    struct Case {
        const char* what;
        int32_t id;
        std::vector<std::string> answers;  // a file dialog's first, then the question's
        bool replaced;
        size_t questions;
    };
    const std::string p3 = File("a.p3"), x2 = File("a.x2");
    const std::vector<Case> cases = {
        {"New All, cancel", cmd::kNewAll, {"cancel"}, false, 1},
        {"New All, no answer", cmd::kNewAll, {}, false, 1},
        {"New All, no", cmd::kNewAll, {"no"}, true, 1},
        {"Open Project, dialog cancelled", cmd::kOpenProject, {""}, false, 0},
        {"Open Project, cancel", cmd::kOpenProject, {p3, "cancel"}, false, 1},
        {"Open Project, no", cmd::kOpenProject, {p3, "no"}, true, 1},
        {"Open Scene, cancel", cmd::kOpenScene, {x2, "cancel"}, false, 1},
        {"Open Scene, no", cmd::kOpenScene, {x2, "no"}, true, 1},
        {"New Scene, cancel", cmd::kNewScene, {"cancel"}, false, 1},
        {"New Scene, no", cmd::kNewScene, {"no"}, true, 1},
    };
    WriteProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(cmd::kDirectionalLight);
        const std::vector<uint8_t> before = scene::WriteSceneStore(current());
        const size_t asked = Questions();
        for (const std::string& a : c.answers) prompter_.Answer(a);
        ASSERT_TRUE(commands_.Run(c.id));
        EXPECT_EQ(Questions() - asked, c.questions);
        EXPECT_EQ(scene::WriteSceneStore(current()) != before, c.replaced);
        EXPECT_EQ(history_.modified(), !c.replaced);
        if (c.replaced) {
            EXPECT_TRUE(project_.LoadProject(p3).ok());
            history_.ProjectReplaced();
        }
    }
    const std::string question = "message|Orvane Dorur|Save changes to a.p3?";
    EXPECT_NE(std::find(prompter_.Log().begin(), prompter_.Log().end(), question), prompter_.Log().end());
    const std::string sceneQuestion = "message|Orvane Dorur|Save changes to a.x2?";
    EXPECT_NE(std::find(prompter_.Log().begin(), prompter_.Log().end(), sceneQuestion), prompter_.Log().end());
}

// Yes saves everything first and goes on only when nothing is left unsaved.
TEST_F(UnsavedWorkTest, YesRunsSaveAllAndGoesOnOnlyWhenAllWasSaved) {
    Run(cmd::kNewCamera);  // an untitled scene in an untitled project
    // Save All asks for the scene's file (cancelled, which it reports) and the project's.
    Run(cmd::kNewAll, {"yes", "", "ok", File("s.p3").c_str()});
    EXPECT_NE(current().camera(1), nullptr);
    EXPECT_TRUE(history_.modified());
    EXPECT_FALSE(MayQuit(model_, history_));  // no answer: stays

    Run(cmd::kNewAll, {"yes", File("s.x2").c_str()});
    EXPECT_FALSE(history_.modified());
    EXPECT_EQ(current().camera(1), nullptr);  // replaced after the save
    EXPECT_TRUE(platform::FileExists(File("s.x2")));
    // The new project is untitled: saving it never writes over the one it replaced.
    EXPECT_EQ(project_.projectPath, "");
    EXPECT_TRUE(MayQuit(model_, history_));  // nothing to ask
}

}  // namespace
}  // namespace orv::app

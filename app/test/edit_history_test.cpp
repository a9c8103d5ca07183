// app/test/edit_history_test.cpp
#include "app/edit_history.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor_settings.h"
#include "scene/model_mesh.h"
#include "scene/scene_file.h"
#include "scene/test/media_fixture.h"
#include "tools/mkmedia/x_writer.h"
#include "tools/mkmedia/models.h"

namespace orv::app {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixture for the history tests. It writes a cube model and a solid bitmap into a media folder,
// then builds a project over device resources and a scripted prompter, and an edit history over
// that project with its audit switched on. The members are built in the order they are declared:
// resources_ needs prompter_, project_ needs both, and history_ needs project_.
class EditHistoryTest : public ::testing::Test {
protected:
    EditHistoryTest() {
        std::ofstream(media_ / "cube.x") << mkmedia::WriteText(mkmedia::CubeModel());
        scene::test::WriteSolidBmp(media_ / "checker.bmp", 0xff808080);
        // Audit messages go into failures_ instead of being reported elsewhere, so each test can
        // end by expecting the list to be empty or to match the exact messages.
        history_.SetAuditFailureHandler([this](const std::string& message) { failures_.push_back(message); });
        history_.SetAudit(true);
    }

    scene::Scene& current() { return project_.current(); }
    // The scene's stored bytes stand for its whole state: equal bytes before an edit and after its
    // undo mean the undo gave everything back.
    Bytes SceneBytes() { return scene::WriteSceneStore(current()); }
    std::string Cube() { return (media_ / "cube.x").string(); }
    // A loaded cube, outside the history.
    int32_t AddCube() {
        const int32_t slot = current().AddMeshObject(Cube());
        EXPECT_GE(slot, 0);
        return slot;
    }
    // Puts the object at (x, 0, 0).
    void Move(int32_t slot, float x, int32_t mergeId = -1) {
        // The scope makes one step named "Move" for this object for as long as it lives, so the
        // position change inside it is recorded. A mergeId other than -1 lets moves of the same
        // object with the same id join into one step.
        EditScope edit(history_, "Move", EditTarget::Object(slot), mergeId);
        current().object(slot)->SetPosition(x, 0, 0);
    }
    // A loaded cube at the origin.
    int32_t CubeAtOrigin() {
        // A loaded cube keeps the position it was loaded with. Setting it to the origin outside
        // the history gives a known start, so Move(slot, 0) afterwards changes nothing.
        const int32_t slot = AddCube();
        current().object(slot)->SetPosition(0, 0, 0);
        return slot;
    }
    const scene::Mesh* FirstMesh(int32_t slot) {
        // The first non-null mesh found in the object's frames is kept, and later frames never
        // replace it. Tests compare this pointer to show that undo and redo do not load the model
        // again.
        const scene::Mesh* found = nullptr;
        current().object(slot)->ForEach([&](const scene::Frame& f) { found = found ? found : f.mesh(); });
        return found;
    }

    scene::test::MediaFolder media_;
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    project::Project project_{resources_, prompter_};
    EditHistory history_{project_};
    std::vector<std::string> failures_;
};

TEST_F(EditHistoryTest, PositionEditUndoesAndRedoesToTheStoredBytesKeepingTheMesh) {
    const int32_t slot = AddCube();
    const scene::Mesh* mesh = FirstMesh(slot);
    ASSERT_NE(mesh, nullptr);
    const Bytes before = SceneBytes();
    EXPECT_EQ(history_.UndoMenuText(), "&Undo\tCtrl+Z");
    Move(slot, 4);
    const Bytes after = SceneBytes();
    ASSERT_NE(after, before);
    EXPECT_EQ(history_.UndoMenuText(), "&Undo Move\tCtrl+Z");

    int refreshed = 0;
    // Each refresh of the current scene adds 1 and a refresh of any other scene adds 100. So after
    // one undo and one redo, refreshed == 2 shows that each one refreshed only the current scene,
    // and did so once.
    history_.SetRefreshHook([&](scene::Scene& s) { refreshed += &s == &current() ? 1 : 100; });
    history_.Undo();
    EXPECT_EQ(SceneBytes(), before);
    EXPECT_EQ(FirstMesh(slot), mesh);  // the model is not loaded again
    EXPECT_EQ(history_.RedoMenuText(), "&Redo Move\tCtrl+Shift+Z");
    EXPECT_EQ(history_.UndoMenuText(), "&Undo\tCtrl+Z");
    history_.Redo();
    EXPECT_EQ(SceneBytes(), after);
    EXPECT_EQ(FirstMesh(slot), mesh);
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(failures_, std::vector<std::string>{});
}

// Commands as the editor runs them, each one step; undoing them all gives the reset scene back.
TEST_F(EditHistoryTest, ASequenceOfCommandsUndoesToTheResetSceneAndRedoesToTheEnd) {
    const Bytes reset = SceneBytes();
    // The project settings are captured apart from the scene, because the "Title" step changes the
    // project and not the scene.
    const Bytes resetProject = project_.WriteSettingsStore();
    // Each call opens its own EditScope, so each edit becomes exactly one step. The target tells
    // the history which part the step holds.
    const auto step = [&](const char* text, EditTarget target, const std::function<void()>& edit) {
        EditScope scope(history_, text, std::move(target));
        edit();
    };
    step("New Camera", EditTarget::NewItem(), [&] { EXPECT_EQ(current().AddCamera(), 1); });
    for (auto type : {gfx::LightType::Directional, gfx::LightType::Point, gfx::LightType::Spot})
        step("Light", EditTarget::NewItem(), [&] { EXPECT_GE(current().AddLight(type), 0); });
    int32_t cube = -1;
    step("Load Object", EditTarget::NewItem(), [&] { cube = current().AddMeshObject(Cube()); });
    step("Clone", EditTarget::NewItem(), [&] {
        current().PutObject(cube + 1, scene::CloneObject(*current().object(cube), scene::XFileLoader(resources_),
                                                          current().recordContext()));
    });
    step("Fog", EditTarget::SceneSettings(), [&] {
        current().SetApplyFog(true);
        current().SetColor(3, 0xff102030);
    });
    step("Title", EditTarget::ProjectSettings(), [&] { project_.settings.title = "Mine"; });
    step("Delete", EditTarget::Object(cube), [&] {
        current().Select(int32_t(scene::SelectionKind::Object), cube);
        current().DeleteSelected();
    });
    step("Everything", EditTarget::Everything(), [&] { current().camera(1)->SetPosition(1, 2, 3); });
    const Bytes final = SceneBytes();
    const Bytes finalProject = project_.WriteSettingsStore();
    // The count is 10: one camera, three lights, the load, the clone, the fog, the title, the
    // delete and "Everything".
    ASSERT_EQ(history_.stack().count(), 10);

    // The clock is changed outside any step. The test expects undoing every step to leave it at
    // 2.5.
    current().clock().time = 2.5;  // the running clock stays through undo and redo
    while (history_.CanUndo()) history_.Undo();
    EXPECT_EQ(current().clock().time, 2.5);
    current().clock().time = 0;
    EXPECT_EQ(SceneBytes(), reset);
    EXPECT_EQ(project_.WriteSettingsStore(), resetProject);
    while (history_.CanRedo()) history_.Redo();
    EXPECT_EQ(SceneBytes(), final);
    EXPECT_EQ(project_.WriteSettingsStore(), finalProject);
    // The last redo includes "Delete", so the cube's slot is empty again.
    EXPECT_EQ(current().object(cube), nullptr);
    EXPECT_EQ(failures_, std::vector<std::string>{});
}

TEST_F(EditHistoryTest, EditsOfOneControlOnOneItemMerge) {
    const int32_t a = CubeAtOrigin(), b = CubeAtOrigin();
    const Bytes start = SceneBytes();
    // The three moves of a with id 7 join into one step.
    for (float x : {1.0f, 2.0f, 3.0f}) Move(a, x, 7);
    EXPECT_EQ(history_.stack().count(), 1);
    Move(b, 5, 7);  // another item
    Move(b, 6, 8);  // another control
    // b with id 7 is another item, and b with id 8 is another control, so neither joins a's step:
    // three steps in all.
    EXPECT_EQ(history_.stack().count(), 3);
    history_.Undo();
    history_.Undo();
    history_.Undo();
    EXPECT_EQ(SceneBytes(), start);

    history_.Clear();
    // After Clear, moving a to 9 and back to 0 with the same id joins into one step with no net
    // change. The test expects that step to be dropped.
    Move(a, 9, 7);
    Move(a, 0, 7);  // back where it started: the step goes
    EXPECT_EQ(history_.stack().count(), 0);
    EXPECT_EQ(failures_, std::vector<std::string>{});
}

// A save between two edits of one control keeps them apart, so undo returns to the saved state.
TEST_F(EditHistoryTest, EditsDoNotMergeAcrossASave) {
    const int32_t a = CubeAtOrigin();
    // This move stays its own step. MarkSaved then sets modified() to false, and the next two
    // moves start a new step instead of joining this one.
    Move(a, 1, 7);
    history_.MarkSaved();
    EXPECT_FALSE(history_.modified());
    Move(a, 2, 7);
    Move(a, 3, 7);  // these two merge
    EXPECT_EQ(history_.stack().count(), 2);
    EXPECT_TRUE(history_.modified());
    // Undoing the joined step lands exactly on the saved state, so modified() is false again.
    history_.Undo();
    EXPECT_FALSE(history_.modified());
    EXPECT_EQ(failures_, std::vector<std::string>{});
}

TEST_F(EditHistoryTest, StepsWithoutChangesAreDroppedAndNestedEditsAreOneStep) {
    const int32_t slot = CubeAtOrigin();
    { EditScope nothing(history_, "Nothing", EditTarget::Object(slot)); }
    Move(slot, 0);  // already there
    EXPECT_EQ(history_.stack().count(), 0);
    {
        // The inner Move scope opens inside this outer scope, so both the position and the speed
        // end up in one step named "Both".
        EditScope outer(history_, "Both", EditTarget::Everything());
        Move(slot, 3);
        current().SetSpeed(2);
    }
    ASSERT_EQ(history_.stack().count(), 1);
    EXPECT_EQ(history_.UndoMenuText(), "&Undo Both\tCtrl+Z");
    history_.Undo();
    EXPECT_EQ(current().speed(), 1.0f);
    EXPECT_EQ(current().object(slot)->position().x, 0.0f);

    // Replacing the document forgets the steps and the edit under way.
    history_.Redo();
    // An edit is under way when Clear runs. The later EndEdit must add no step, and the redo list
    // must stay empty.
    history_.BeginEdit("Open", EditTarget::Everything());
    current().SetSpeed(4);
    history_.Clear();
    history_.EndEdit();
    EXPECT_EQ(history_.stack().count(), 0);
    EXPECT_FALSE(history_.CanRedo());
}

TEST_F(EditHistoryTest, UndoMakesTheStepsSceneCurrent) {
    Move(CubeAtOrigin(), 2);
    const std::string other = (media_ / "other.x2").string();
    {
        scene::Scene saved(resources_, prompter_);
        saved.Reset();
        ASSERT_TRUE(scene::SaveScene(saved, other).ok());
    }
    // Opening the saved empty scene puts it in slot 1 and makes it current, while the move still
    // sits in slot 0.
    ASSERT_EQ(project_.OpenNewScene(other), 1);
    // The undo switches the current scene back to slot 0 before it reverts the move there.
    history_.Undo();
    EXPECT_EQ(project_.currentSlot(), 0);
    EXPECT_EQ(current().object(0)->position().x, 0.0f);
}

TEST_F(EditHistoryTest, TheEnvironmentSwitchesTheAuditOn) {
    ::setenv("ORV_HISTORY_AUDIT", "1", 1);
    // Each newly built EditHistory reads ORV_HISTORY_AUDIT: "1" turns the audit on and "0" turns
    // it off. The variable is removed afterwards so other tests do not see it.
    EXPECT_TRUE(EditHistory(project_).auditing());
    ::setenv("ORV_HISTORY_AUDIT", "0", 1);
    EXPECT_FALSE(EditHistory(project_).auditing());
    ::unsetenv("ORV_HISTORY_AUDIT");
}

TEST_F(EditHistoryTest, TheAuditNamesRecordsChangedOutsideTheStep) {
    const int32_t a = AddCube(), b = AddCube();
    // The step targets only object a, but b and the project's author change inside it too. The
    // audit reports each part changed outside the step, then that undo left them different.
    history_.BeginEdit("Move", EditTarget::Object(a));
    current().object(a)->SetPosition(1, 0, 0);
    current().object(b)->SetPosition(1, 0, 0);
    project_.settings.author = "Me";
    history_.EndEdit();
    // Undo cannot give back what the step does not hold.
    EXPECT_EQ(failures_, (std::vector<std::string>{
                             "step \"Move\": scene blocks 1001 changed outside the step",
                             "step \"Move\": project blocks 2 changed outside the step",
                             "step \"Move\": undo left scene blocks {1001} and project blocks {2} different",
                         }));
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The menu commands through the dispatcher: each edit is one step named after its menu text,
// Undo and Redo follow them, and opening another document starts the history again.
TEST_F(EditHistoryTest, MenuCommandsAreStepsAndANewDocumentClearsThem) {
    // The settings file lives in the test's media folder. RecordCommands wraps the registered
    // model commands so that each run becomes a history step, and it calls the lambda when
    // something changes.
    EditorSettings settings((media_ / "settings.conf").string().c_str());
    CommandDispatcher commands;
    CommandModel model{project_, settings, prompter_};
    RegisterModelCommands(commands, model);
    int changes = 0;
    RecordCommands(commands, history_, [&changes] { ++changes; });
    const Bytes before = SceneBytes();

    EXPECT_FALSE(commands.Enabled(cmd::kUndo));
    ASSERT_TRUE(commands.Run(cmd::kNewCamera));
    ASSERT_TRUE(commands.Run(cmd::kPointLight));
    const Bytes after = SceneBytes();
    EXPECT_NE(after, before);
    // The step's name is the command's menu text with "&" and the key removed, as CommandName
    // gives it.
    EXPECT_EQ(history_.UndoMenuText(), "&Undo " + CommandName(FindCommand(cmd::kPointLight)->text) + "\tCtrl+Z");
    EXPECT_TRUE(history_.modified());

    ASSERT_TRUE(commands.Run(cmd::kUndo));
    ASSERT_TRUE(commands.Run(cmd::kUndo));
    EXPECT_EQ(SceneBytes(), before);
    EXPECT_FALSE(commands.Enabled(cmd::kUndo));
    ASSERT_TRUE(commands.Run(cmd::kRedo));
    ASSERT_TRUE(commands.Run(cmd::kRedo));
    EXPECT_EQ(SceneBytes(), after);
    // The expected six matches the six runs above: two commands, two undos and two redos.
    EXPECT_EQ(changes, 6);

    // New All replaces the document, so the test expects both the undo list and the redo list to
    // be empty.
    ASSERT_TRUE(commands.Run(cmd::kNewAll));
    EXPECT_FALSE(history_.CanUndo());
    EXPECT_FALSE(history_.CanRedo());
    // The message after << is evaluated only when the check fails, so front() is read only when
    // failures_ has an entry.
    EXPECT_TRUE(failures_.empty()) << failures_.front();
}

}  // namespace
}  // namespace orv::app

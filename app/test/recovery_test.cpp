// app/test/recovery_test.cpp
#include "app/recovery.h"

#include <QLockFile>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/edit_history.h"
#include "platform/file_io.h"
#include "project/project.h"
#include "scene/scene_file.h"
#include "scene/test/media_fixture.h"

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An editor's documents: a project, its history and a prompter that answers as told.
struct Editor {
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources{prompter};
    project::Project project{resources, prompter};
    EditHistory history{project};
};

class RecoveryTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) { return (media_ / name).string(); }
    std::string Root() { return File("state/recovery"); }

    // Two saved scenes in a saved project; the first is then edited, the second left alone.
    void MakeWork(Editor& e) {
        scene::Scene& first = e.project.current();
        first.AddCamera();
        ASSERT_TRUE(scene::SaveScene(first, File("one.x2")).ok());
        ASSERT_GE(e.project.OpenNewScene(File("one.x2")), 1);
        ASSERT_TRUE(scene::SaveScene(e.project.current(), File("two.x2")).ok());
        ASSERT_TRUE(e.project.SaveProject(File("work.p3")).ok());
        e.history.MarkSaved();
        e.project.SetActiveScene(0);
        EditScope edit(e.history, "Light", EditTarget::NewItem());
        e.project.current().AddLight(gfx::LightType::Point);
    }
    // A session of `e` holding its work, closed as a killed editor leaves it (unlocked).
    std::string LeaveSession(Editor& e) {
        RecoverySession session(Root());
        EXPECT_TRUE(session.Open().ok());
        session.Save(TakeSnapshot(e.project, e.history, session.folder()));
        session.Flush();
        EXPECT_EQ(session.written(), 1);
        EXPECT_EQ(session.lastError(), "");
        session.Close(true);
        return session.folder();
    }

    scene::test::MediaFolder media_;
};

// The edited scene comes back from its copy, the other from its own file, each under its own
// path; the project keeps its path; what was edited is marked modified, the rest not.
TEST_F(RecoveryTest, ASavedSessionRestoresTheDocumentsUnderTheirOwnPaths) {
    Editor before;
    MakeWork(before);
    const Bytes edited = scene::WriteSceneStore(*before.project.scene(0));
    const std::string folder = LeaveSession(before);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "manifest.json"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "scene00.x2"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "scene01.x2"));  // unmodified: not copied

    Editor after;
    const Result<RecoveryManifest> manifest = ReadManifest(folder);
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;
    ASSERT_TRUE(RestoreSession(after.project, after.history, folder, *manifest).ok());
    ASSERT_NE(after.project.scene(0), nullptr);
    ASSERT_NE(after.project.scene(1), nullptr);
    EXPECT_EQ(scene::WriteSceneStore(*after.project.scene(0)), edited);
    EXPECT_EQ(after.project.currentSlot(), 0);
    EXPECT_EQ(after.project.scene(0)->path(), File("one.x2"));
    EXPECT_EQ(after.project.scene(0)->name(), "one.x2");
    EXPECT_EQ(after.project.scene(1)->path(), File("two.x2"));
    EXPECT_EQ(after.project.projectPath, File("work.p3"));
    EXPECT_TRUE(after.history.SceneModified(*after.project.scene(0)));
    EXPECT_FALSE(after.history.SceneModified(*after.project.scene(1)));
    EXPECT_FALSE(after.history.ProjectModified());
    // Saving writes the recovered scene to its own file.
    ASSERT_TRUE(after.project.SaveAllScenes().ok());
    EXPECT_EQ(platform::ReadWholeFile(File("one.x2")).value(), edited);
}

// A later save replaces the copies of an earlier one; with nothing modified the files go.
TEST_F(RecoveryTest, SavesReplaceEarlierCopiesAndDiscardEmptiesTheSession) {
    Editor e;
    MakeWork(e);
    RecoverySession session(Root());
    ASSERT_TRUE(session.Open().ok());
    session.Save(TakeSnapshot(e.project, e.history, session.folder()));
    session.Flush();
    e.history.MarkSceneSaved(*e.project.scene(0));
    {
        EditScope edit(e.history, "Camera", EditTarget::NewItem());
        e.project.scene(0)->AddCamera();
    }
    e.project.SetActiveScene(1);
    {
        EditScope edit(e.history, "Camera", EditTarget::NewItem());
        e.project.current().AddCamera();
    }
    e.history.MarkSceneSaved(*e.project.scene(0));
    session.Save(TakeSnapshot(e.project, e.history, session.folder()));
    session.Flush();
    EXPECT_FALSE(fs::exists(fs::path(session.folder()) / "scene00.x2"));
    EXPECT_TRUE(fs::exists(fs::path(session.folder()) / "scene01.x2"));
    session.Discard();
    EXPECT_TRUE(fs::is_empty(session.folder()));
    session.Close(false);
    EXPECT_FALSE(fs::exists(session.folder()));
}

// Sessions whose lock is held are in use; the others are stale. A stale one is offered: yes
// restores it, no removes it, no answer keeps it; one without work is removed unasked.
TEST_F(RecoveryTest, StaleSessionsAreOfferedAndKeptRemovedOrRestoredAsAnswered) {
    Editor work;
    MakeWork(work);
    RecoverySession live(Root());
    ASSERT_TRUE(live.Open().ok());
    live.Save(TakeSnapshot(work.project, work.history, live.folder()));
    live.Flush();
    EXPECT_TRUE(FindStaleSessions(Root()).empty());

    struct Case {
        const char* what;
        const char* answer;  // "" : nobody answers
        bool kept, restored;
    };
    const Case cases[] = {
        {"no answer", "", true, false},
        {"cancel", "cancel", true, false},
        {"no", "no", false, false},
        {"yes", "yes", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = LeaveSession(work);
        {
            const std::vector<StaleSession> found = FindStaleSessions(Root());
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].folder, folder);
        }

        Editor next;
        if (*c.answer) next.prompter.Answer(c.answer);
        std::optional<StaleSession> recovered = OfferRecovery(next.prompter, next.project, next.history, Root());
        ASSERT_EQ(next.prompter.Log().size(), 1u);
        const Result<RecoveryManifest> manifest = ReadManifest(folder);
        if (manifest.ok()) {
            EXPECT_EQ(next.prompter.Log()[0], "message|Orvane Dorur|Orvane Dorur did not close normally. Recover the "
                                               "work saved at " + manifest->saved + "?");
        }
        EXPECT_EQ(fs::exists(folder), c.kept);
        EXPECT_EQ(recovered.has_value(), c.restored);
        EXPECT_EQ(next.history.modified(), c.restored);
        EXPECT_EQ(next.project.scene(1) != nullptr, c.restored);
        if (recovered) {
            // A recovered session stays locked until its taker removes it.
            QLockFile other(QString::fromStdString(folder + ".lock"));
            EXPECT_FALSE(other.tryLock(0));
            RemoveSession(*recovered);
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A session that never saved anything is removed without a question.
    RecoverySession empty(Root());
    ASSERT_TRUE(empty.Open().ok());
    empty.Close(true);
    Editor next;
    EXPECT_FALSE(OfferRecovery(next.prompter, next.project, next.history, Root()).has_value());
    EXPECT_TRUE(next.prompter.Log().empty());
    EXPECT_FALSE(fs::exists(empty.folder()));
    EXPECT_TRUE(fs::exists(live.folder()));  // the live one is left alone
    live.Close(false);
}

TEST_F(RecoveryTest, DamagedManifestsAreRefused) {
    struct Case {
        const char* what;
        std::string json;
    };
    const Case cases[] = {
        {"not JSON", "{"},
        {"another version", R"({"version": 2, "scenes": []})"},
        {"a slot out of range", R"({"version": 1, "scenes": [{"slot": 50}]})"},
        {"a slot twice", R"({"version": 1, "scenes": [{"slot": 1}, {"slot": 1}]})"},
        {"a copy outside the folder", R"({"version": 1, "scenes": [{"slot": 0, "modified": true, "file": "../x.x2"}]})"},
        {"a modified scene without a copy", R"({"version": 1, "scenes": [{"slot": 0, "modified": true}]})"},
    };
    const fs::path folder = media_ / "session";
    fs::create_directories(folder);
    EXPECT_FALSE(ReadManifest(folder.string()).ok());  // missing
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(folder / "manifest.json") << c.json;
        const Result<RecoveryManifest> read = ReadManifest(folder.string());
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().message.find("manifest.json"), std::string::npos);
    }
}

TEST(RecoveryRoot, FollowsXdgStateHome) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_STATE_HOME", "/somewhere/state", 1);
    EXPECT_EQ(RecoveryRoot(), "/somewhere/state/OrvaneDorurV2/recovery");
    setenv("XDG_STATE_HOME", "relative", 1);
    EXPECT_EQ(RecoveryRoot(), std::string(std::getenv("HOME")) + "/.local/state/OrvaneDorurV2/recovery");
    if (saved) setenv("XDG_STATE_HOME", keep.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace orv::app

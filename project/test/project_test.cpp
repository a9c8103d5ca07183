// project/test/project_test.cpp
#include "project/project.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "platform/testing/temp_dir.h"
#include "scene/scene_file.h"

namespace orv::project {
namespace {

namespace fs = std::filesystem;

class ProjectTest : public ::testing::Test {
protected:
    void SetKeys(int slot, int first, int last) {
        const uint8_t record[1] = {uint8_t(slot)};
        for (int k = first; k <= last; ++k) project_.sceneTrack.Set(k, record);
    }
    std::string SavedScene(const std::string& name) {
        scene::Scene s(resources_, prompter_);
        s.Reset();
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(scene::SaveScene(s, path).ok());
        return path;
    }

    testing::TempDir dir_;
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    Project project_{resources_, prompter_};
};

TEST_F(ProjectTest, TrackWithoutAKeyAtTheTimeMakesTheFirstSceneActive) {
    ASSERT_GE(project_.OpenNewScene(SavedScene("a.x2")), 0);
    ASSERT_EQ(project_.OpenNewScene(SavedScene("b.x2")), 2);  // slot 0 holds the first scene
    SetKeys(2, 0, 49);
    project_.clock.Play(anim::PlayMode::Loop);
    project_.ProjectTick(0.0);
    project_.ProjectTick(0.1);
    EXPECT_EQ(project_.currentSlot(), 2);
    project_.SetProjectTime(4.9);
    EXPECT_EQ(project_.currentSlot(), 2);
    project_.SetProjectTime(5.0);
    EXPECT_EQ(project_.currentSlot(), 0);
}

TEST_F(ProjectTest, ProjectTimeSharesTheTrackBetweenScenes) {
    ASSERT_EQ(project_.OpenNewScene(SavedScene("a.x2")), 1);
    project_.scene(0)->clock().SetEnd(10);
    project_.scene(1)->clock().SetEnd(10);
    SetKeys(1, 0, 9);
    project_.SetProjectTime(3.0);
    EXPECT_DOUBLE_EQ(project_.scene(1)->clock().time, 1.0);
    EXPECT_DOUBLE_EQ(project_.scene(0)->clock().time, 2.0);
    EXPECT_EQ(project_.currentSlot(), 0);
    EXPECT_DOUBLE_EQ(project_.clock.time, 3.0);
}

TEST_F(ProjectTest, DeletingScenes) {
    project_.current().SetName("Mine");
    project_.DeleteScene(0);
    ASSERT_NE(project_.scene(0), nullptr);
    EXPECT_EQ(project_.current().name(), "Untitled Scene");

    ASSERT_EQ(project_.OpenNewScene(SavedScene("a.x2")), 1);
    SetKeys(1, 0, 3);
    SetKeys(0, 4, 5);
    project_.DeleteScene(1);
    EXPECT_EQ(project_.scene(1), nullptr);
    EXPECT_EQ(project_.currentSlot(), 0);
    EXPECT_EQ(project_.sceneTrack.SortedKeys(), (std::vector<int32_t>{4, 5}));
}

TEST_F(ProjectTest, SaveLoadSaveIsStableAndNeverSavedScenesWriteNoPath) {
    project_.settings.author = "Me";
    project_.settings.authorUrl = "http://example.org";
    project_.settings.scrId = "ORV1";
    project_.settings.keysPerSecond = 25;
    const std::string a = SavedScene("a.x2");
    ASSERT_EQ(project_.OpenNewScene(a), 1);
    SetKeys(1, 0, 3);
    const std::string p3 = (dir_ / "p.p3").string();
    ASSERT_TRUE(project_.SaveProject(p3).ok());
    ProjectFile file;
    ASSERT_TRUE(ReadProjectFile(file, p3).ok());
    EXPECT_EQ(file.scenePaths[0], "");  // the first scene was never saved
    EXPECT_EQ(file.scenePaths[1], a);

    Project other(resources_, prompter_);
    ASSERT_TRUE(other.LoadProject(p3).ok());
    EXPECT_EQ(other.settings.author, "Me");
    EXPECT_EQ(other.settings.scrId, "ORV1");
    EXPECT_EQ(other.settings.keysPerSecond, 25);
    EXPECT_EQ(other.currentSlot(), 1);
    EXPECT_EQ(other.scene(0), nullptr);
    const std::string again = (dir_ / "q.p3").string();
    ASSERT_TRUE(other.SaveProject(again).ok());
    EXPECT_EQ(*platform::ReadWholeFile(p3), *platform::ReadWholeFile(again));
}

TEST_F(ProjectTest, AMovedProjectFindsItsScenesBesideIt) {
    const std::string a = SavedScene("a.x2");
    ASSERT_EQ(project_.OpenNewScene(a), 1);
    ASSERT_TRUE(project_.SaveProject((dir_ / "p.p3").string()).ok());
    fs::create_directory(dir_ / "moved");
    fs::rename(dir_ / "p.p3", dir_ / "moved" / "p.p3");
    fs::rename(a, dir_ / "moved" / "A.X2");
    Project other(resources_, prompter_);
    ASSERT_TRUE(other.LoadProject((dir_ / "moved" / "p.p3").string()).ok());
    ASSERT_NE(other.scene(1), nullptr);
    EXPECT_EQ(fs::path(other.scene(1)->path()).filename(), "A.X2");
}

TEST_F(ProjectTest, OlderHeaderLoadsTitleRateMusicAndAuthor) {
    std::vector<uint8_t> older(516, 0);
    std::memcpy(&older[0], "Old", 3);
    platform::StoreF32(&older[256], 20.0f);
    std::memcpy(&older[260], "m.mid", 5);
    std::memcpy(&older[386], "Ann", 3);
    persist::BlockStore store;
    store.Put(kOlderHeaderBlock, older);
    ProjectFile file;
    ASSERT_TRUE(ReadProjectStore(file, store.Serialize(), "old.p3").ok());
    EXPECT_EQ(file.settings.title, "Old");
    EXPECT_EQ(file.settings.keysPerSecond, 20.0);
    EXPECT_EQ(file.settings.musicPath, "m.mid");
    EXPECT_EQ(file.settings.author, "Ann");
    EXPECT_FALSE(ReadProjectStore(file, std::vector<uint8_t>{1, 2}, "bad.p3").ok());
}

}  // namespace
}  // namespace orv::project

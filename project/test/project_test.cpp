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

// Members are built in declaration order, which matters here: resources_ takes prompter_, and
// project_ takes both, so the project is built last.
class ProjectTest : public ::testing::Test {
protected:
    // Gives every key from first to last, inclusive, a one-byte record holding the slot, the form
    // the scene track reads.
    void SetKeys(int slot, int first, int last) {
        const uint8_t record[1] = {uint8_t(slot)};
        for (int k = first; k <= last; ++k) project_.sceneTrack.Set(k, record);
    }
    // Writes a freshly reset scene into the test's temporary folder and returns its path, so
    // OpenNewScene has a real file to load.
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
    // Keys 0 to 49 name slot 2; at the default ten keys per second they cover project times up to
    // just under 5.0.
    SetKeys(2, 0, 49);
    project_.clock.Play(anim::PlayMode::Loop);
    // Two ticks 0.1 apart with the clock playing in loop mode; afterwards the current slot is the
    // one the track names.
    project_.ProjectTick(0.0);
    project_.ProjectTick(0.1);
    EXPECT_EQ(project_.currentSlot(), 2);
    project_.SetProjectTime(4.9);
    EXPECT_EQ(project_.currentSlot(), 2);
    // At 5.0 no key is left, so the first slot holding a scene, slot 0, becomes current.
    project_.SetProjectTime(5.0);
    EXPECT_EQ(project_.currentSlot(), 0);
}

TEST_F(ProjectTest, ProjectTimeSharesTheTrackBetweenScenes) {
    ASSERT_EQ(project_.OpenNewScene(SavedScene("a.x2")), 1);
    project_.scene(0)->clock().SetEnd(10);
    project_.scene(1)->clock().SetEnd(10);
    // Keys 0 to 9 name slot 1, one second of project time at ten keys per second.
    SetKeys(1, 0, 9);
    // At 3.0 slot 1 gets its one second and the remaining 2.0 goes to slot 0, the first scene,
    // which is also current since no key covers 3.0; the project clock itself shows 3.0.
    project_.SetProjectTime(3.0);
    EXPECT_DOUBLE_EQ(project_.scene(1)->clock().time, 1.0);
    EXPECT_DOUBLE_EQ(project_.scene(0)->clock().time, 2.0);
    EXPECT_EQ(project_.currentSlot(), 0);
    EXPECT_DOUBLE_EQ(project_.clock.time, 3.0);
}

TEST_F(ProjectTest, DeletingScenes) {
    project_.current().SetName("Mine");
    // Deleting the only scene resets it rather than emptying slot 0, so the name goes back to the
    // reset default.
    project_.DeleteScene(0);
    ASSERT_NE(project_.scene(0), nullptr);
    EXPECT_EQ(project_.current().name(), "Untitled Scene");

    ASSERT_EQ(project_.OpenNewScene(SavedScene("a.x2")), 1);
    SetKeys(1, 0, 3);
    SetKeys(0, 4, 5);
    // Deleting slot 1 also drops keys 0 to 3 that named it, leaves keys 4 and 5 for slot 0 and
    // makes slot 0 current.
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
    // The scene that was never saved wrote no path, so the loaded project leaves slot 0 empty and
    // makes slot 1 current.
    EXPECT_EQ(other.currentSlot(), 1);
    EXPECT_EQ(other.scene(0), nullptr);
    const std::string again = (dir_ / "q.p3").string();
    ASSERT_TRUE(other.SaveProject(again).ok());
    // Saving the loaded project gives the same bytes as the first save, so author, identifier and
    // the 25 keys per second pass through their slots unchanged.
    EXPECT_EQ(*platform::ReadWholeFile(p3), *platform::ReadWholeFile(again));
}

TEST_F(ProjectTest, AMovedProjectFindsItsScenesBesideIt) {
    const std::string a = SavedScene("a.x2");
    ASSERT_EQ(project_.OpenNewScene(a), 1);
    ASSERT_TRUE(project_.SaveProject((dir_ / "p.p3").string()).ok());
    fs::create_directory(dir_ / "moved");
    fs::rename(dir_ / "p.p3", dir_ / "moved" / "p.p3");
    // The scene moves with the project and its name changes case, so the stored path no longer
    // points at it.
    fs::rename(a, dir_ / "moved" / "A.X2");
    Project other(resources_, prompter_);
    ASSERT_TRUE(other.LoadProject((dir_ / "moved" / "p.p3").string()).ok());
    ASSERT_NE(other.scene(1), nullptr);
    // The loader found the scene beside the moved project under its new name.
    EXPECT_EQ(fs::path(other.scene(1)->path()).filename(), "A.X2");
}

TEST_F(ProjectTest, OlderHeaderLoadsTitleRateMusicAndAuthor) {
    // Exactly the older header's minimum size; title, rate, music and author sit at the same
    // offsets as in the current header, but there is no URL.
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
    // Two bytes are not a block store, so the read is refused.
    EXPECT_FALSE(ReadProjectStore(file, std::vector<uint8_t>{1, 2}, "bad.p3").ok());
}


TEST_F(ProjectTest, TheFileHasTheBlocksAndOffsetsOfItsLayout) {
    ProjectFile file;
    file.settings.title = std::string(300, 't');  // cut to its slot
    file.settings.musicPath = "music.mp3";
    file.settings.author = "Au";
    file.settings.authorUrl = "http://u";
    file.settings.setupFlashPath = "s.swf";
    file.settings.previewFlashPath = "p.swf";
    file.settings.outputPath = "out.scr";
    file.settings.end = 12.5;
    file.settings.mode = 2;
    file.scenePaths[3] = "C:\\x\\a.x2";
    persist::BlockStore store;
    ASSERT_EQ(store.Deserialize(WriteProjectStore(file)), persist::LoadError::None);
    EXPECT_EQ(store.Ids(), (std::vector<int32_t>{103, 1, 2, 3, 11}));  // no track, no identifier

    const auto clock = *store.Get(kClockBlock);
    ASSERT_EQ(clock.size(), 8u);
    EXPECT_EQ(platform::LoadF32(&clock[0]), 12.5f);
    EXPECT_EQ(platform::LoadI32(&clock[4]), 2);
    const auto header = *store.Get(kHeaderBlock);
    ASSERT_EQ(header.size(), 840u);
    // The 300-character title keeps bytes 0 to 254, and its slot ends in a zero at 255.
    EXPECT_EQ(header[254], 't');
    EXPECT_EQ(header[255], 0);
    // Keys per second was left at its default, so 10 is written.
    EXPECT_EQ(platform::LoadF32(&header[256]), 10.0f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[260])), "music.mp3");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[386])), "Au");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[611])), "http://u");
    const auto flash = *store.Get(kFlashBlock);
    ASSERT_EQ(flash.size(), 675u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&flash[225])), "p.swf");
    EXPECT_EQ(store.Get(kOutputBlock)->size(), 255u);
    EXPECT_EQ(store.Get(kFirstSceneBlock + 3)->size(), 255u);

    ProjectFile back;
    ASSERT_TRUE(ReadProjectStore(back, store.Serialize(), "p.p3").ok());
    EXPECT_EQ(back.settings.title, std::string(255, 't'));
    EXPECT_EQ(back.scenePaths[3], "C:\\x\\a.x2");
    EXPECT_EQ(back.settings.previewFlashPath, "p.swf");
    EXPECT_EQ(back.settings.outputPath, "out.scr");
    EXPECT_EQ(WriteProjectStore(back), store.Serialize());
}

TEST_F(ProjectTest, ShortBlocksAreMissingAndValuesAreClamped) {
    persist::BlockStore store;
    // One byte shorter than the 840-byte header, so it counts as missing and the title keeps its
    // default.
    store.Put(kHeaderBlock, std::vector<uint8_t>(839, 'x'));
    std::vector<uint8_t> clock(8, 0);
    platform::StoreF32(&clock[0], -4.0f);
    store.Put(kClockBlock, clock);
    store.Put(kOutputBlock, std::vector<uint8_t>(300, 'o'));  // no NUL within its slot
    // Bytes the track does not accept; the read still succeeds and leaves the track empty.
    store.Put(kTrackBlock, std::vector<uint8_t>{0xff, 0xff, 0xff, 0x7f});
    ProjectFile file;
    ASSERT_TRUE(ReadProjectStore(file, store.Serialize(), "p.p3").ok());
    EXPECT_EQ(file.settings.title, kDefaultTitle);
    EXPECT_EQ(file.settings.end, anim::AnimationClock::kMinEnd);
    EXPECT_EQ(file.settings.outputPath, std::string(254, 'o'));
    EXPECT_TRUE(file.sceneTrack.empty());

    std::vector<uint8_t> header(840, 0);
    // A huge rate in an otherwise zeroed header is clamped to the maximum.
    platform::StoreF32(&header[256], 1e9f);
    store.Put(kHeaderBlock, header);
    ASSERT_TRUE(ReadProjectStore(file, store.Serialize(), "p.p3").ok());
    EXPECT_EQ(file.settings.keysPerSecond, anim::kMaxKeysPerSecond);
}

TEST_F(ProjectTest, AFileWithoutScenesKeepsOneResetScene) {
    project_.current().SetName("Before");
    const std::string p3 = (dir_ / "empty.p3").string();
    ASSERT_TRUE(platform::WriteWholeFile(p3, WriteProjectStore(ProjectFile{})).ok());
    ASSERT_TRUE(project_.LoadProject(p3).ok());
    ASSERT_NE(project_.scene(0), nullptr);
    EXPECT_EQ(project_.currentSlot(), 0);
    // A file naming no scene still leaves one scene, reset, so the earlier name is gone.
    EXPECT_EQ(project_.current().name(), "Untitled Scene");
}

TEST_F(ProjectTest, MissingScenesKeepAnEmptySlotAndAreNamed) {
    ProjectFile file;
    file.scenePaths[2] = "C:\\gone\\lost.x2";
    const std::string p3 = (dir_ / "p.p3").string();
    ASSERT_TRUE(platform::WriteWholeFile(p3, WriteProjectStore(file)).ok());
    ASSERT_TRUE(project_.LoadProject(p3).ok());
    // The scene that could not be found keeps an empty scene in its slot, becomes current and is
    // named in the last message; slot 0, named by no path, is removed.
    ASSERT_NE(project_.scene(2), nullptr);
    EXPECT_EQ(project_.currentSlot(), 2);
    EXPECT_EQ(project_.scene(0), nullptr);
    ASSERT_FALSE(prompter_.Log().empty());
    EXPECT_NE(prompter_.Log().back().find("lost.x2"), std::string::npos);
}

TEST_F(ProjectTest, OpenNewWithEverySlotTakenChangesNothing) {
    const std::string a = SavedScene("a.x2");
    // Slot 0 holds the starting scene, so these 49 openings take slots 1 to 49 and fill all 50.
    for (int i = 1; i < kSceneSlots; ++i) ASSERT_EQ(project_.OpenNewScene(a), i);
    // The opening past the last slot is refused and leaves the current slot and the count as they
    // were.
    EXPECT_EQ(project_.OpenNewScene(a), -1);
    EXPECT_EQ(project_.currentSlot(), kSceneSlots - 1);
    EXPECT_EQ(project_.sceneCount(), kSceneSlots);
    EXPECT_NE(prompter_.Log().back().find("All 50"), std::string::npos);
}

TEST_F(ProjectTest, SaveAllNamesTheScenesWhoseDialogWasCancelled) {
    project_.current().SetName("Never");
    ASSERT_EQ(project_.OpenNewScene(SavedScene("a.x2")), 1);
    const std::string p3 = (dir_ / "p.p3").string();
    // The scripted prompter hands out answers in order: an empty name cancels the save of the
    // never-saved scene, the message naming it is then dismissed, and the project gets its path.
    prompter_.Answer("");    // the never-saved scene
    prompter_.Answer("ok");  // the message naming it
    prompter_.Answer(p3);    // the project
    ASSERT_TRUE(project_.SaveAllScenes().ok());
    const auto& log = prompter_.Log();
    // The last three prompts are, in order, the scene's save dialog, the message naming the
    // cancelled scene and the project's save dialog.
    EXPECT_EQ(log[log.size() - 3].rfind("save|Save > Never < As|X2-Files", 0), 0u) << log[log.size() - 3];
    EXPECT_NE(log[log.size() - 2].find("Never"), std::string::npos);
    EXPECT_EQ(log.back().rfind("save|Save Project|P3-Files", 0), 0u);
    EXPECT_EQ(project_.currentSlot(), 1);
    EXPECT_TRUE(platform::FileExists(p3));
}

// Files written from the record tables by a separate writer (fuzz/make_project_seeds.py); their
// README.txt lists what a reader must find.
const fs::path kFixtures = fs::path(ORV_TEST_DATA_DIR) / ".." / "scene" / "test" / "fixtures" / "project";

TEST_F(ProjectTest, AFileFromAnotherWriterLoadsWithItsScenesTrackAndSettings) {
    // The fixture folder is copied whole so that the scene files sit beside the project, where the
    // loader finds them.
    for (const auto& entry : fs::directory_iterator(kFixtures))
        fs::copy_file(entry.path(), dir_.path() / entry.path().filename());
    ASSERT_TRUE(project_.LoadProject((dir_ / "independent.p3").string()).ok());
    EXPECT_EQ(project_.settings.title, "Deep Blue Demo");
    EXPECT_EQ(project_.settings.author, "Mira Ostrand");
    EXPECT_EQ(project_.settings.authorUrl, "http://www.example.org/mira/");
    EXPECT_EQ(project_.settings.musicPath, "C:\\Shows\\Demo\\music\\Theme Tune.mp3");
    EXPECT_EQ(project_.settings.outputPath, "C:\\Shows\\Demo\\Deep Blue.scr");
    EXPECT_EQ(project_.settings.keysPerSecond, 4.0);
    EXPECT_EQ(project_.clock.end, 30.0);
    EXPECT_EQ(project_.clock.mode, 2);
    // The clock's end and mode come from the clock block and the seven keys from the track block.
    EXPECT_EQ(project_.sceneTrack.size(), 7);

    // Windows paths found beside the project, the second only by ignoring case.
    ASSERT_NE(project_.scene(0), nullptr);
    ASSERT_NE(project_.scene(2), nullptr);
    EXPECT_EQ(project_.scene(1), nullptr);
    EXPECT_EQ(project_.scene(0)->keysPerSecond(), 12.0);
    EXPECT_EQ(project_.scene(2)->keysPerSecond(), 8.0);
    EXPECT_EQ(project_.currentSlot(), 2);  // the last scene loaded

    // The track's shares of the project time, as the file's README works them out.
    project_.SetProjectTime(12.0);
    // The two scenes' times add up to the project time: 1 + 11 = 12 here, and 0.5 + 10 = 10.5
    // below.
    EXPECT_NEAR(project_.scene(2)->clock().time, 1.0, 1e-9);
    EXPECT_NEAR(project_.scene(0)->clock().time, 11.0, 1e-9);
    EXPECT_EQ(project_.currentSlot(), 0);
    project_.SetProjectTime(10.5);
    EXPECT_NEAR(project_.scene(2)->clock().time, 0.5, 1e-9);
    EXPECT_NEAR(project_.scene(0)->clock().time, 10.0, 1e-9);
    EXPECT_EQ(project_.currentSlot(), 2);

    // What it saves loads and saves to the same bytes.
    const std::string resaved = (dir_ / "resaved.p3").string();
    ASSERT_TRUE(project_.SaveProject(resaved).ok());
    const auto first = platform::ReadWholeFile(resaved);
    Project again(resources_, prompter_);
    ASSERT_TRUE(again.LoadProject(resaved).ok());
    // Loading a resaved project and saving it over itself must not change a byte.
    ASSERT_TRUE(again.SaveProject(resaved).ok());
    EXPECT_EQ(*platform::ReadWholeFile(resaved), *first);
}

TEST_F(ProjectTest, AnOlderFileFromAnotherWriterLoadsItsHeader) {
    fs::copy_file(kFixtures / "older.p3", dir_ / "older.p3");
    ASSERT_TRUE(project_.LoadProject((dir_ / "older.p3").string()).ok());
    EXPECT_EQ(project_.settings.title, "Older Saver");
    EXPECT_EQ(project_.settings.keysPerSecond, 25.0);
    EXPECT_EQ(project_.settings.musicPath, "tune.mid");
    EXPECT_EQ(project_.settings.author, "A. N. Older");
    EXPECT_NE(project_.scene(0), nullptr);  // no scenes named: one reset scene
}

}  // namespace
}  // namespace orv::project

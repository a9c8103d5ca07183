// persist/test/media_lookup_test.cpp
#include "persist/media_lookup.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"

namespace orv::persist {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and writes one byte, so the file exists for stat.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Appends '/', because MediaFolders expects folder strings to end with a separator.
std::string Folder(const fs::path& path) { return path.string() + "/"; }

class MediaLookup : public ::testing::Test {
protected:
    // Only the program and scene folders are set and created; temp folder, project and scene paths
    // stay empty unless a test fills them, and the slots keep their defaults "Textures/" and
    // "Objects/".
    MediaLookup() {
        folders.programFolder = Folder(root / "program");
        folders.sceneFolder = Folder(root / "scenes");
        fs::create_directories(root / "program");
        fs::create_directories(root / "scenes");
    }
    testing::TempDir root;
    MediaFolders folders;
};

TEST_F(MediaLookup, StoredPathThatExistsIsUsedUnchanged) {
    Touch(root / "art/wood.tga");
    folders.tempFolder = Folder(root / "temp");
    Touch(root / "temp/wood.tga");
    const std::string stored = (root / "art/wood.tga").string();
    // The stored path exists, so it wins over the copy in the temp folder, which would otherwise
    // be searched first.
    EXPECT_EQ(FindMediaFile(folders, stored), stored);
}

TEST_F(MediaLookup, VariantsFollowTheirOrder) {
    Touch(root / "scenes/wood.jpg");
    // The drive letter makes the stored name fail as it stands; only "wood.tga" goes to the
    // folders, where the name itself is missing and the ".jpg" variant is found in the scene
    // folder.
    EXPECT_EQ(FindMediaFile(folders, "C:\\Art\\wood.tga"), (root / "scenes/wood.jpg").string());

    for (const char* ext : {".png", ".dds", ".bmp", ".tga"}) Touch(root / "program" / (std::string("tree") + ext));
    Touch(root / "program/tree.jpg");
    // The stored ".gif" is absent, so ".jpg" wins as the first variant; once it is removed ".dds"
    // comes next, although ".png" was created first.
    EXPECT_EQ(FindMediaFile(folders, "d:/x/tree.gif"), (root / "program/tree.jpg").string());
    fs::remove(root / "program/tree.jpg");
    EXPECT_EQ(FindMediaFile(folders, "d:/x/tree.gif"), (root / "program/tree.dds").string());
}

TEST_F(MediaLookup, ShortEmptyAndUnfilledNamesAreNeverFound) {
    Touch(root / "program/a.x");
    Touch(root / "scenes/abc");
    // Empty and three-character names are rejected although "a.x" and "abc" exist in searched
    // folders; the last name starts with the rejected first byte.
    for (std::string name : {std::string(), std::string("a.x"), std::string("abc"), std::string("\xCD\xCD\xCD\xCD.x")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FindMediaFile(folders, name));
    }
}

TEST_F(MediaLookup, FoldersAreSearchedInOrder) {
    folders.tempFolder = Folder(root / "temp");
    folders.projectPath = (root / "project/demo.p3").string();
    folders.scenePath = (root / "current/one.x2").string();
    const char* order[] = {"temp", "scenes", "project", "current", "program", "program/Textures"};
    // A copy lies in every folder; removing the winner each round exposes the next folder in
    // search order, ending with the default Textures slot.
    for (const char* folder : order) Touch(root / folder / "ball.x");
    for (const char* folder : order) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(FindMediaFile(folders, "C:\\old\\ball.x"), (root / folder / "ball.x").string());
        fs::remove(root / folder / "ball.x");
    }
    EXPECT_FALSE(FindMediaFile(folders, "C:\\old\\ball.x"));
}

TEST_F(MediaLookup, RelativeSlotsResolveAgainstTheProgramFolderWithoutChangingTheCurrentFolder) {
    Touch(root / "program/Objects/fish.x");
    // A slot holding an absolute path that ends in '\'.
    folders.mediaDirectories[7] = (root / "absolute").string() + "\\";
    Touch(root / "absolute/rock.x");
    const fs::path before = fs::current_path();
    // fish.x has no folder and does not exist relative to the current folder, so the Objects slot,
    // relative to the program folder, finds it.
    EXPECT_EQ(FindMediaFile(folders, "fish.x"), (root / "program/Objects/fish.x").string());
    // The drive letter blocks the stored path; absolute slot 7 finds the file.
    EXPECT_EQ(FindMediaFile(folders, "E:\\rock.x"), (root / "absolute/rock.x").string());
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(MediaLookup, WindowsNamesFindFilesThatDifferInCase) {
    Touch(root / "program/textures/wood.tga");
    // The candidate folder "program/Textures/" is missing in that case, so it is resolved to
    // "textures/" and the directory scan matches "wood.tga".
    EXPECT_EQ(FindMediaFile(folders, "C:\\Work\\Textures\\WOOD.TGA"), (root / "program/textures/wood.tga").string());
    Touch(root / "art/Sub/Leaf.PNG");
    EXPECT_EQ(ExistingPath((root / "ART\\sub\\leaf.png").string()), (root / "art/Sub/Leaf.PNG").string());
    EXPECT_FALSE(ExistingPath((root / "art/sub/leaf.jpg").string()));
    // The stored name in other letter case comes before the other extensions.
    Touch(root / "program/textures/wood.jpg");
    // The stored name in other case ranks above wood.jpg, which is only a variant.
    EXPECT_EQ(FindMediaFile(folders, "C:\\Work\\Textures\\WOOD.TGA"), (root / "program/textures/wood.tga").string());
    Touch(root / "program/textures/WOOD.TGA");
    // Once a file with the exact case exists, it replaces the case-insensitive hit.
    EXPECT_EQ(FindMediaFile(folders, "C:\\Work\\Textures\\WOOD.TGA"), (root / "program/textures/WOOD.TGA").string());
}

TEST_F(MediaLookup, EmptyFoldersNeverMeanTheCurrentFolder) {
    testing::TempDir cwd;
    Touch(cwd / "stone.bmp");
    const fs::path before = fs::current_path();
    fs::current_path(cwd.path());
    MediaFolders none;
    none.mediaDirectories = {};
    // With every folder and slot empty, only the stored path itself, relative to the current
    // folder, can match; the drive-letter name has nothing to fall back to.
    EXPECT_EQ(FindMediaFile(none, "stone.bmp"), "stone.bmp");  // the stored path itself
    EXPECT_FALSE(FindMediaFile(none, "C:\\x\\stone.bmp"));
    // Restores the current folder for the tests that follow.
    fs::current_path(before);
}

class MapArchive : public MediaArchive {
public:
    std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
        // Returns the first stored file in vector order whose file-name part matches, ignoring
        // case.
        for (const auto& [stored, bytes] : files)
            if (strcasecmp(std::string(FileNamePart(stored)).c_str(), std::string(FileNamePart(name)).c_str()) == 0)
                return std::span<const uint8_t>(bytes);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

TEST_F(MediaLookup, ArchiveAnswersOnlyInSaverModeAndWhileItsOwnerKeepsIt) {
    auto archive = std::make_shared<MapArchive>();
    archive->files = {{"d:\\art\\wood.tga", {1, 2}}, {"e:\\other\\wood.tga", {3}}};
    // Without an archive, and then outside saver mode, nothing is found.
    EXPECT_FALSE(FindInArchive(folders, "C:\\Work\\WOOD.TGA"));
    folders.archive = archive;
    EXPECT_FALSE(FindInArchive(folders, "C:\\Work\\WOOD.TGA"));
    folders.saverMode = true;
    auto found = FindInArchive(folders, "C:\\Work\\WOOD.TGA");
    ASSERT_TRUE(found);
    // Two stored files share the name; the first, holding 2 bytes, answers.
    EXPECT_EQ(found->size(), 2u);
    EXPECT_FALSE(FindInArchive(folders, "C:\\Work\\stone.tga"));
    // The owner closes it: the folders do not keep it alive and find nothing more.
    archive.reset();
    EXPECT_FALSE(FindInArchive(folders, "C:\\Work\\WOOD.TGA"));
}

#ifndef NDEBUG
TEST(MediaDeathTest, TheProcessWideFoldersBelongToTheMainThread) {
    // The threadsafe style runs the death statement in a freshly started process, which suits a
    // statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    (void)Media();
    EXPECT_DEATH(std::thread([] { (void)Media(); }).join(), "main thread");
}
#endif

TEST(MediaDirectories, AddFillsTheFirstEmptySlotUntilAllAreTaken) {
    MediaFolders folders;
    // Clearing slot 0 frees the Textures slot; -1 and kMediaDirectoryCount are out of range and
    // change nothing.
    folders.ClearMediaDirectory(0);
    folders.ClearMediaDirectory(-1);
    folders.ClearMediaDirectory(kMediaDirectoryCount);
    EXPECT_FALSE(folders.AddMediaDirectory(""));
    EXPECT_TRUE(folders.AddMediaDirectory("/art/"));
    EXPECT_EQ(folders.mediaDirectories[0], "/art/");
    EXPECT_EQ(folders.mediaDirectories[1], "Objects/");
    // The remaining slots take the repeated folder, after which no slot is free and the last keeps
    // "more/".
    for (int i = 2; i < kMediaDirectoryCount; ++i) EXPECT_TRUE(folders.AddMediaDirectory("more/"));
    EXPECT_FALSE(folders.AddMediaDirectory("/full/"));
    EXPECT_EQ(folders.mediaDirectories[kMediaDirectoryCount - 1], "more/");
    // The running test binary's own folder is found and ends with '/'.
    EXPECT_FALSE(RunningProgramFolder().empty());
    EXPECT_EQ(RunningProgramFolder().back(), '/');
}

TEST(MediaPaths, FileAndFolderPartsSplitOnBothSeparators) {
    EXPECT_EQ(FileNamePart("C:\\a/b\\c.x"), "c.x");
    EXPECT_EQ(FolderPart("C:\\a/b\\c.x"), "C:\\a/b\\");
    EXPECT_EQ(FileNamePart("c.x"), "c.x");
    EXPECT_EQ(FolderPart("c.x"), "");
    // The process-wide folders start with the same two default slots.
    EXPECT_EQ(Media().mediaDirectories[0], "Textures/");
    EXPECT_EQ(Media().mediaDirectories[1], "Objects/");
}

}  // namespace
}  // namespace orv::persist

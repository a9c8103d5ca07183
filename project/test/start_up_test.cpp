// project/test/start_up_test.cpp
#include "project/start_up.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testing/temp_dir.h"

namespace orv::project {
namespace {

namespace fs = std::filesystem;

// Tests the start-up folder setup against real folders under a temporary parent. The first test
// seeds orvm- folders with pid files naming a dead process, a live process, no pid file at all,
// and a differently named folder. It then checks the new private folder and which of the old
// folders survive. The second test checks the folders SetUpStartFolders fills in for a run,
// starting from a partly filled MediaFolders.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StartUp, TheTempFolderIsPrivateAndOnlyStaleFoldersOfOursAreRemoved) {
    const testing::TempDir parent;
    // pid 2^22 + 1 lies above the kernel's limit, so no process holds it.
    const fs::path stale = parent / "orvm-abcdef";
    const fs::path alive = parent / "orvm-ghijkl";
    const fs::path starting = parent / "orvm-mnopqr";  // no pid file yet
    const fs::path other = parent / "orvm-notes";
    for (const fs::path& p : {stale, alive, starting, other}) fs::create_directory(p);
    WriteText(stale / "pid", "4194305\n");
    // The parent process is running for the whole test, so this folder must count as in use.
    WriteText(alive / "pid", std::to_string(::getppid()) + "\n");
    WriteText(other / "pid", "4194305\n");

    const auto temp = MakePrivateTempFolder(parent.path().string());
    ASSERT_TRUE(temp.ok()) << temp.error().message;
    EXPECT_EQ(temp->back(), '/');
    // The result ends in '/', so its first parent_path only strips that slash; the second must
    // then be the given parent, placing the new folder directly inside it.
    EXPECT_EQ(fs::path(*temp).parent_path().parent_path(), parent.path());
    struct stat info {};
    ASSERT_EQ(::stat(temp->c_str(), &info), 0);
    // Only the permission bits are compared: owner read, write and search, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(*temp).parent_path().filename().string().substr(0, 5), "orvm-");
    EXPECT_EQ(ReadText(fs::path(*temp) / "pid"), std::to_string(::getpid()) + "\n");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(alive));
    // A folder without a pid file is kept, as one whose owner may still be writing it.
    EXPECT_TRUE(fs::exists(starting));
    // Kept although its pid is dead, so removal depends on more than a dead pid in the pid file.
    EXPECT_TRUE(fs::exists(other));

    // A second call makes a distinct folder and leaves the first, whose pid file names this
    // running process.
    const auto again = MakePrivateTempFolder(parent.path().string());
    ASSERT_TRUE(again.ok());
    EXPECT_NE(*again, *temp);
    EXPECT_TRUE(fs::exists(*temp));  // our own process still runs
    // A parent that does not exist makes the call fail rather than create it.
    EXPECT_FALSE(MakePrivateTempFolder((parent / "missing").string()).ok());
}

TEST(StartUp, FoldersOfARun) {
    const testing::TempDir parent;
    persist::MediaFolders folders;
    // Slot 5 is filled beforehand to show that set-up clears media slots it does not define.
    folders.mediaDirectories[5] = "Extra/";
    folders.saverMode = true;
    ASSERT_TRUE(SetUpStartFolders(folders, parent.path().string()).ok());
    EXPECT_FALSE(folders.programFolder.empty());
    EXPECT_TRUE(fs::is_directory(folders.programFolder));
    EXPECT_EQ(folders.sceneFolder, folders.programFolder);
    EXPECT_TRUE(fs::is_directory(folders.tempFolder));
    EXPECT_NE(folders.tempFolder, "c:\\kvtemp\\");
    EXPECT_EQ(folders.mediaDirectories[0], "Textures/");
    EXPECT_EQ(folders.mediaDirectories[1], "Objects/");
    EXPECT_EQ(folders.mediaDirectories[5], "");
    EXPECT_TRUE(folders.saverMode);
}

}  // namespace
}  // namespace orv::project

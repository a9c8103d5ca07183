// platform/test/file_io_test.cpp
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"

#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orv::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Copies the characters as bytes, with no terminator.
Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

class FileIo : public ::testing::Test {
protected:
    // Names in the folder besides the given file: the temporary files writers leave behind.
    size_t OtherEntries(const fs::path& file) const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.path() != file) ++n;
        return n;
    }

    orv::testing::TempDir dir_;
};

// The file must shrink to the 5 new bytes, with nothing left of the longer version.
TEST_F(FileIo, ShorterContentReplacesTheWholeFile) {
    const fs::path file = dir_ / "scene.X2";
    ASSERT_TRUE(WriteWholeFile(file, Text("a much longer first version")));
    ASSERT_TRUE(WriteWholeFile(file, Text("short")));
    EXPECT_EQ(FileSize(file), 5);
    EXPECT_EQ(*ReadWholeFile(file), Text("short"));
    EXPECT_EQ(OtherEntries(file), 0u);
}

// Writing through a link must replace the target's content while the link stays a link and the
// target keeps its 0640 mode.
TEST_F(FileIo, WriteKeepsPermissionsAndFollowsLinks) {
    const fs::path file = dir_ / "project.P3";
    ASSERT_TRUE(WriteWholeFile(file, Text("one")));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const fs::path link = dir_ / "link.P3";
    fs::create_symlink(file, link);

    ASSERT_TRUE(WriteWholeFile(link, Text("two")));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(*ReadWholeFile(file), Text("two"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The first append creates the missing file, and the second one adds to its end.
TEST_F(FileIo, AppendCreatesThenExtends) {
    const fs::path file = dir_ / "saver.bin";
    ASSERT_TRUE(AppendToFile(file, Text("ab")));
    ASSERT_TRUE(AppendToFile(file, Text("cd")));
    EXPECT_EQ(*ReadWholeFile(file), Text("abcd"));
}

// A path whose folder is missing gives -1 for the size and fails reads, writes and appends; the
// messages name the path. A directory can be neither read nor written as a file.
TEST_F(FileIo, FailuresNameTheFile) {
    const fs::path missing = dir_ / "nowhere" / "scene.X2";
    EXPECT_FALSE(FileExists(missing));
    EXPECT_FALSE(FileExists(""));
    EXPECT_EQ(FileSize(missing), -1);

    const auto read = ReadWholeFile(missing);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find(missing.string()), std::string::npos);

    const Status write = WriteWholeFile(missing, Text("x"));
    ASSERT_FALSE(write);
    EXPECT_NE(write.error().message.find(missing.string()), std::string::npos);
    EXPECT_FALSE(AppendToFile(missing, Text("x")));

    EXPECT_FALSE(ReadWholeFile(dir_.path()));
    EXPECT_FALSE(WriteWholeFile(dir_.path(), Text("x")));
}

}  // namespace
}  // namespace orv::platform

// saver/test/saver_build_test.cpp
// Builds savers from a copy of the demo project with orvtool, as a user would, and reads them back.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "platform/testing/temp_dir.h"
#include "saver/saver_builder.h"
#include "saver/saver_marker.h"
#include "saver/saver_reader.h"

namespace orv::saver {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Outcome {
    int exitCode;
    std::string out, err;
};

// Stderr goes to a file in dir rather than into the pipe, so both streams are captured without
// interleaving. A process that does not exit normally reports 128.
Outcome Shell(const std::string& command, const fs::path& dir) {
    const fs::path errFile = dir / "stderr.txt";
    FILE* pipe = ::popen((command + " 2>" + errFile.string()).c_str(), "r");
    Outcome run{-1, "", ""};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (auto err = platform::ReadWholeFile(errFile)) run.err.assign(err->begin(), err->end());
    return run;
}

// Single quotes keep paths with spaces, such as "out dir", as one shell word.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

class SaverBuild : public ::testing::Test {
protected:
    SaverBuild() {
        // Each test works on its own copy of the demo, so cases may delete its files.
        fs::copy(fs::path(ORV_MEDIA_DIR) / "demo", demo, fs::copy_options::recursive);
        fs::create_directories(out);
    }
    Outcome Build(const std::string& args) {
        return Shell(std::string(ORVTOOL) + " build-saver " + Quote(demo / "demo.p3") + " --program " + Quote(program) +
                       " " + args,
                   root);
    }
    // The files in the output folder.
    std::vector<std::string> OutputFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempDir root;
    fs::path demo = root / "demo";
    fs::path out = root / "out dir";
    // orvtool itself serves as the saver's program image; the first test relies on it having a
    // marker section.
    fs::path program = ORVTOOL;
};

TEST_F(SaverBuild, DemoBuildsIntoAPackageBehindTheMarkedImage) {
    const fs::path saver = out / "my saver.scr";
    const Outcome run = Build("--out " + Quote(saver));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("saver written: " + saver.string() + " (", 0), 0u) << run.out;

    const Bytes file = *platform::ReadWholeFile(saver);
    const Bytes image = *platform::ReadWholeFile(program);
    struct stat st {};
    ASSERT_EQ(::stat(saver.c_str(), &st), 0);
    // Built savers must be executable: rwx for the owner, r-x for the group and others.
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // The image is the program but for the three marker bytes.
    ASSERT_GT(file.size(), image.size());
    const uint64_t mark = *FindMarkerSection(image);
    Bytes expected = image;
    // The expected image is the program with only the three bytes at the marker section's offset
    // replaced by "SCR".
    std::copy(kSaverMarker.begin(), kSaverMarker.end(), expected.begin() + long(mark));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin()));
    EXPECT_EQ(MarkerOfImage(std::span(file).first(image.size())), "SCR");

    // At size - L - 4: magic, "scrdata" then "es", a good checksum; "es" holds the image size.
    const uint32_t length = platform::LoadU32(&file[file.size() - 4]);
    // The trailing length L leads back exactly to the image size, so the package begins right
    // after the image and opens with magic 123456.
    EXPECT_EQ(file.size() - length - 4, image.size());
    EXPECT_EQ(platform::LoadU32(&file[image.size()]), 123456u);
    OpenedSaver opened;
    ASSERT_TRUE(OpenSaver(file, saver.string(), opened).ok());
    const auto chunks = opened.package.Chunks();
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].name, "scrdata");
    EXPECT_EQ(chunks[1].name, "es");
    // The first 32 bits of the "es" chunk record the image size.
    EXPECT_EQ(platform::LoadU32(chunks[1].bytes.data()), image.size());
    EXPECT_TRUE(opened.archive.Find("intro.x2"));
    EXPECT_TRUE(opened.archive.Find("wood.png"));
    EXPECT_EQ(opened.project.settings.title, "Orvane Dorur Demo");

    // The same project builds into the same bytes; the dynamic loader accepts the file.
    ASSERT_EQ(Build("--out " + Quote(out / "again.scr")).exitCode, 0);
    // Building again under another name must give identical bytes, so the output name does not
    // enter the file.
    EXPECT_EQ(*platform::ReadWholeFile(out / "again.scr"), file);
    // ldd confirms that the dynamic loader still reads the file with the package appended.
    EXPECT_EQ(Shell("ldd " + Quote(saver) + " >/dev/null", root).exitCode, 0);
    // Only the two savers remain; the builds leave no other files in the folder.
    EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"again.scr", "my saver.scr"}));
}

TEST_F(SaverBuild, FailedBuildsNameTheProblemAndLeaveNothing) {
    const fs::path older = out / "old.scr";
    // older stands for an earlier output, which every failed build must leave untouched.
    platform::WriteWholeFile(older, Bytes{'o', 'l', 'd'}).ok();
    // A copy with a space in its name checks that failed builds do not delete unrelated files.
    fs::copy_file(demo / "wood.png", out / "wood copy.png");
    struct Case {
        const char* what;
        std::string args;
        std::string named;  // the error names it
        void (*prepare)(const fs::path& demo);
    };
    const Case cases[] = {
        {"output onto the program", "--out " + Quote(program), program.string(), nullptr},
        {"output onto a packed file", "--out " + Quote(demo / "wood.png"), "files to pack", nullptr},
        {"folder missing", "--out " + Quote(root / "no such folder" / "x.scr"), "no such folder", nullptr},
        {"program without a marker", "--program /bin/true --out " + Quote(older), "/bin/true", nullptr},
        {"deleted texture", "--out " + Quote(older), "scene intro.x2, texture 2: wood.png not found",
         [](const fs::path& d) { fs::remove(d / "wood.png"); }},
        {"deleted model", "--out " + Quote(older), "scene intro.x2, object 1 \"torus.x\": torus.x not found",
         [](const fs::path& d) { fs::remove(d / "torus.x"); }},
    };
    // The cases run in order against one demo copy, so removals accumulate: the model case runs
    // with wood.png already gone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare) c.prepare(demo);
        const Outcome run = Build(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"old.scr", "wood copy.png"}));
        EXPECT_EQ(*platform::ReadWholeFile(older), (Bytes{'o', 'l', 'd'}));
        // The case that writes onto the program must leave orvtool in place and not truncated.
        EXPECT_GT(platform::FileSize(program), 1000);
    }

    // With --allow-missing the build goes on: a warning, and the missing files stay as empty blocks.
    const Outcome run = Build("--out " + Quote(older) + " --allow-missing --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // By now both wood.png and torus.x have been removed; the output must report wood.png as
    // stored empty.
    EXPECT_NE(run.out.find("wood.png not found; stored empty"), std::string::npos) << run.out;
    OpenedSaver opened;
    const Bytes file = *platform::ReadWholeFile(older);
    ASSERT_TRUE(OpenSaver(file, older.string(), opened).ok());
    ASSERT_TRUE(opened.archive.Find("wood.png"));
    // The missing texture is still present in the archive, as an empty entry.
    EXPECT_TRUE(opened.archive.Find("wood.png")->empty());
    EXPECT_FALSE(opened.archive.Find("checker.png")->empty());  // later files keep their blocks
}

}  // namespace
}  // namespace orv::saver

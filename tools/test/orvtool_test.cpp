// tools/test/orvtool_test.cpp
// Runs the orvtool binary as a user would and checks what it prints and how it exits.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "persist/block_store.h"
#include "platform/image/dds_writer.h"
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using orv::persist::BlockStore;
using Bytes = std::vector<uint8_t>;

struct Outcome {
    int exitCode;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs orvtool through the shell with the given arguments. Standard output is read from the popen
// pipe. Standard error goes to stderr.txt in dir and is read back after the process ends. Each
// call overwrites that file, so a test that reuses one folder only ever sees the latest run's
// standard error. Arguments are pasted into the command unquoted, so callers quote values with
// spaces (such as 'My Saver') for the shell.
Outcome Orvtool(const std::string& args, const fs::path& dir) {
    const fs::path errFile = dir / "stderr.txt";
    // Standard error is redirected to a file, so the single popen pipe carries standard output
    // alone.
    const std::string command = std::string(ORVTOOL) + " " + args + " 2>" + errFile.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    Outcome run{-1, "", ""};
    char buffer[4096];
    // Reads until fread returns 0. Appending with an explicit length keeps zero bytes, such as the
    // leading 0x00 of block 2 written raw.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A run ended by a signal has no exit status, so it is reported as 128. That never equals the
    // 0, 1 or 2 the tests expect.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    const auto err = orv::platform::ReadWholeFile(errFile);
    // If stderr.txt cannot be read, err stays empty rather than failing the helper.
    if (err) run.err.assign(err->begin(), err->end());
    return run;
}

// Copies the characters without a terminating zero, so Text("nine") is four bytes.
Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A command line that must fail, and the file its one line of error must name.
struct FailureCase {
    // args is appended to the command line; file only has to appear somewhere in standard error.
    std::string args, file;
};

// Each case exits 1 with one line on stderr naming its file.
void ExpectFailuresNameTheFile(std::span<const FailureCase> cases, const fs::path& dir) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Orvtool(c.args, dir);
        EXPECT_EQ(run.exitCode, 1);
        // Counting newlines checks that standard error holds exactly one line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
    }
}

// Every test gets a fresh folder holding the same three blocks in two files: one packed and one
// plain.
class OrvtoolBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids go in as 9, 2, 4, and the listing expects that same order rather than sorted ids.
        // Block 4 is empty, so a size of 0 is covered.
        BlockStore store;
        store.Put(9, Text("nine"));
        store.Put(2, Bytes{0x00, 0xff, 0x10});
        store.Put(4, {});
        // The packed form goes to scene.X2 and the plain serialized form to project.P3. The
        // listing test reads both without a flag and expects each form to be recognised.
        ASSERT_TRUE(orv::platform::WriteWholeFile(Path("scene.X2"), store.Pack()));
        ASSERT_TRUE(orv::platform::WriteWholeFile(Path("project.P3"), store.Serialize()));
    }
    // Full path of a file inside this test's temporary folder, as a string ready for a command
    // line.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Holds the fixture's files and also the stderr.txt that every Orvtool call in the test
    // writes.
    orv::testing::TempDir dir_;
};

TEST_F(OrvtoolBlocks, ListsBlocksInSlotOrderForEitherForm) {
    // Sizes 4, 3 and 0 are the lengths of "nine", the three raw bytes and the empty block.
    const std::string blocks = R"("blocks": [{"id": 9, "size": 4}, {"id": 2, "size": 3}, {"id": 4, "size": 0}]})";
    struct Case {
        std::string args;
        std::string out;
    };
    // Covers detection from the contents and both explicit flags, with a flag given before or
    // after the file.
    const Case cases[] = {
        {"blocks " + Path("scene.X2"), "{\"form\": \"packed\", " + blocks + "\n"},
        {"blocks " + Path("project.P3"), "{\"form\": \"plain\", " + blocks + "\n"},
        {"blocks --packed " + Path("scene.X2"), "{\"form\": \"packed\", " + blocks + "\n"},
        {"blocks " + Path("project.P3") + " --plain", "{\"form\": \"plain\", " + blocks + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Orvtool(c.args, dir_.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

TEST_F(OrvtoolBlocks, ListsARecordPackedByAnotherWriter) {
    // Packed straight from the file layout with a different writer, filler and stream length.
    const std::string seed = std::string(ORV_SOURCE_DIR) + "/fuzz/corpus/block_store/packed-three";
    // Only the file's contents matter here: ids 7, 2, 9 with sizes 5, 1 and 0 must come out in
    // stored order.
    const Outcome run = Orvtool("blocks " + seed, dir_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, R"({"form": "packed", "blocks": [{"id": 7, "size": 5}, {"id": 2, "size": 1}, {"id": 9, "size": 0}]})"
                       "\n");
}

TEST_F(OrvtoolBlocks, WritesOneBlockRawOrAsHex) {
    Outcome run = Orvtool("blocks " + Path("scene.X2") + " --block 2", dir_.path());
    EXPECT_EQ(run.exitCode, 0);
    // The expected string is built with an explicit length of 3, because its first byte is zero
    // and would end a C string.
    EXPECT_EQ(run.out, std::string("\x00\xff\x10", 3));

    run = Orvtool("blocks " + Path("scene.X2") + " --block 9 --hex", dir_.path());
    EXPECT_EQ(run.exitCode, 0);
    // The four bytes of "nine" are printed as lowercase hex pairs with a closing newline.
    EXPECT_EQ(run.out, "6e696e65\n");
}

TEST_F(OrvtoolBlocks, BadInputAndUsageFailWithAMessage) {
    // The content is neither store form. The expected message for it mentions the plain form's
    // block count.
    ASSERT_TRUE(orv::platform::WriteWholeFile(Path("garbage.X2"), Text("\xff\xff\xff\x7f garbage")));
    struct Case {
        std::string args;
        int exitCode;
        std::string message;  // part of standard error
    };
    // Problems with a file or its data exit 1; bad or missing arguments exit 2. Standard output
    // must stay empty either way.
    const Case cases[] = {
        {"blocks " + Path("missing.X2"), 1, Path("missing.X2") + ": cannot open"},
        {"blocks " + Path("garbage.X2"), 1, Path("garbage.X2") + ": not a plain block store: the block count"},
        {"blocks --packed " + Path("project.P3"), 1, Path("project.P3") + ": not a packed block store"},
        {"blocks " + Path("scene.X2") + " --block 3", 1, "no block with id 3"},
        {"blocks " + Path("scene.X2") + " --block x", 2, "--block needs a non-negative id"},
        {"blocks", 2, "no file given"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Orvtool(c.args, dir_.path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(OrvtoolBlocks, HelpAndVersion) {
    // Both the global and the per-command help print usage on standard output and exit 0.
    for (const char* args : {"--help", "blocks --help"}) {
        const Outcome run = Orvtool(args, dir_.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find("usage: orvtool"), std::string::npos);
    }
    const Outcome run = Orvtool("--version", dir_.path());
    EXPECT_EQ(run.exitCode, 0);
    // rfind with a start position of 0 only matches at the beginning, so this is a starts-with
    // check.
    EXPECT_EQ(run.out.rfind("orvtool ", 0), 0u);
}

TEST_F(OrvtoolBlocks, DescribesDdsTexturesAndNamesBadOnes) {
    // An 8 by 8 DXT1 image with three mip levels of 32, 8 and 8 bytes. The expected "bytes": 48 is
    // their sum and "levels": 3 is their count.
    const std::vector<std::vector<uint8_t>> levels = {Bytes(32), Bytes(8), Bytes(8)};
    ASSERT_TRUE(orv::platform::WriteWholeFile(Path("t.dds"), orv::image::WriteDds(orv::gfx::Format::Dxt1, 8, 8, levels)));
    const Outcome ok = Orvtool("dds " + Path("t.dds"), dir_);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "{\"format\": \"DXT1\", \"width\": 8, \"height\": 8, \"levels\": 3, \"faces\": 1, \"bytes\": 48}\n");
    // A block store file is not a DDS texture; the error must name the file.
    const Outcome bad = Orvtool("dds " + Path("project.P3"), dir_);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("project.P3"), std::string::npos);
    // Without a file the command is a usage error (exit 2), while --help succeeds.
    EXPECT_EQ(Orvtool("dds", dir_).exitCode, 2);
    EXPECT_EQ(Orvtool("dds --help", dir_).exitCode, 0);
}

TEST(OrvtoolXInfo, PrintsFramesMeshesAndAnimationSets) {
    const orv::testing::TempDir dir;
    // The temporary folder only receives stderr.txt; the model is read from the media folder.
    const Outcome run = Orvtool("xinfo " + std::string(ORV_MEDIA_DIR) + "/hierarchy_bzip.x", dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The expected text walks the whole frame tree depth first, with each matrix as 16 numbers.
    // Animation sets and the format tag come after the frames.
    EXPECT_EQ(run.out,
              "{\"frames\": [{\"name\": \"Root\", \"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1], "
              "\"meshes\": [{\"name\": \"RootMesh\", \"vertices\": 24, \"faces\": 12, \"subsets\": 1, \"fvf\": 18, "
              "\"materials\": [{\"name\": \"\", \"texture\": \"\"}], \"skinned\": true, \"bones\": [\"Body\", \"Arm\"]}], "
              "\"children\": [{\"name\": "
              "\"Body\", \"matrix\": [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1], \"meshes\": [], \"children\": "
              "[{\"name\": \"Arm\", \"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1], \"meshes\": "
              "[{\"name\": \"ArmMesh\", \"vertices\": 4, \"faces\": 2, \"subsets\": 1, \"fvf\": 274, \"materials\": "
              "[{\"name\": \"Shiny\", \"texture\": \"\"}], \"skinned\": false}], \"children\": []}, {\"name\": "
              "\"Leg\", \"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, 0, 1], \"meshes\": [], \"children\": "
              "[]}]}]}, {\"name\": \"Second\", \"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], "
              "\"meshes\": [], \"children\": []}], \"animationSets\": [{\"name\": \"Walk\", \"animations\": 2, "
              "\"lastTick\": 4800, \"seconds\": 1, \"targets\": [\"Body\", \"Arm\"]}], \"format\": \"x\"}\n");
}

// The text and binary encodings of one model must produce byte-identical output.
TEST(OrvtoolXInfo, TextAndBinaryFormsOfTheSkinnedBarAgree) {
    const orv::testing::TempDir dir;
    const Outcome text = Orvtool("xinfo " + std::string(ORV_MEDIA_DIR) + "/bar2bone.x", dir);
    const Outcome binary = Orvtool("xinfo " + std::string(ORV_MEDIA_DIR) + "/bar2bone_bin.x", dir);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, binary.out);
    EXPECT_NE(text.out.find("\"skinned\": true, \"bones\": [\"Inner\", \"Outer\"]"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("{\"name\": \"Bind\", \"animations\": 2, \"lastTick\": 0, \"seconds\": 0, "
                            "\"targets\": [\"Inner\", \"Outer\"]}, {\"name\": \"Bend\", \"animations\": 1, "
                            "\"lastTick\": 4800, \"seconds\": 1, \"targets\": [\"Outer\"]}"),
              std::string::npos)
        << text.out;
}

TEST(OrvtoolXInfo, GltfAndGlbFormsOfTheSkinnedBarShowTheSameFramesBonesAndLastTicks) {
    const orv::testing::TempDir dir;
    const Outcome x = Orvtool("xinfo " + std::string(ORV_MEDIA_DIR) + "/bar2bone.x", dir);
    ASSERT_EQ(x.exitCode, 0) << x.err;
    // Cuts the output just before "animationSets", so only frames, meshes and bones are compared.
    // The clip order and the format tag differ between the files.
    const auto frames = [](const std::string& out) { return out.substr(0, out.find("\"animationSets\"")); };
    for (const char* file : {"bar2bone.gltf", "bar2bone.glb"}) {
        SCOPED_TRACE(file);
        const Outcome run = Orvtool("xinfo " + std::string(ORV_MEDIA_DIR) + "/" + file, dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(frames(run.out), frames(x.out));
        // glTF's clips in its own order: the one that plays first.
        EXPECT_NE(run.out.find("{\"name\": \"Bend\", \"animations\": 1, \"lastTick\": 4800, \"seconds\": 1, "
                               "\"targets\": [\"Outer\"]}, {\"name\": \"Bind\", \"animations\": 2, \"lastTick\": 0"),
                  std::string::npos)
            << run.out;
        // The expected format tag follows the file's extension: "glb" for .glb and "gltf"
        // otherwise.
        const std::string format = std::string(file).ends_with(".glb") ? "glb" : "gltf";
        EXPECT_NE(run.out.find("\"format\": \"" + format + "\"}"), std::string::npos) << run.out;
    }
    // A file named .obj that holds no model is refused, naming it.
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "junk.obj", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}));
    // The file has an .obj name but holds only "hello", and it must be refused with exit 1.
    const Outcome junk = Orvtool("xinfo " + (dir / "junk.obj").string(), dir);
    EXPECT_EQ(junk.exitCode, 1);
    EXPECT_NE(junk.err.find("junk.obj: not a model this program reads"), std::string::npos) << junk.err;
}

TEST(OrvtoolXInfo, BadFilesAndUsage) {
    const orv::testing::TempDir dir;
    // A PNG image passed to xinfo is refused with exit 1 and a message naming the file.
    Outcome run = Orvtool("xinfo " + std::string(ORV_MEDIA_DIR) + "/checker.png", dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("checker.png: not a .X file"), std::string::npos) << run.err;
    run = Orvtool("xinfo", dir);
    EXPECT_EQ(run.exitCode, 2);
    run = Orvtool("xinfo --help", dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("usage: orvtool xinfo FILE.x"), std::string::npos);
}

namespace scene {

// Builds a plain serialized store from id and byte pairs. Nesting calls puts whole stores inside
// blocks.
Bytes Plain(std::initializer_list<std::pair<int32_t, Bytes>> blocks) {
    BlockStore store;
    for (const auto& [id, bytes] : blocks) store.Put(id, bytes);
    return store.Serialize();
}

// An older scene with one model at (10, 0, 0), stored by a Windows path in capitals.
Bytes OldScene(const std::string& model) {
    // The record is 680 zero bytes with the float 10 copied in at byte 640. The model path
    // follows, ending in one zero byte.
    Bytes record(680, 0);
    const float x = 10.0f;
    std::memcpy(&record[640], &x, 4);
    record.insert(record.end(), model.begin(), model.end());
    record.push_back(0);
    // Nests the record as block 0 of a store, which sits in block 3 of a store, which sits in
    // block 0 of the outer store.
    return Plain({{0, Plain({{3, Plain({{0, record}})}})}});
}

TEST(OrvtoolScene, WritesANewSceneAndShowsIt) {
    const orv::testing::TempDir dir;
    const std::string path = (dir / "new.x2").string();
    // The scene is written first, then read back by a second run.
    ASSERT_EQ(Orvtool("scene --new " + path, dir).exitCode, 0);
    const Outcome run = Orvtool("scene " + path, dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The expected text is the complete default scene: one default camera and empty lists of
    // lights, objects, materials, textures and media paths.
    EXPECT_EQ(run.out,
              "{\"name\": \"new.x2\", \"header\": {\"sceneColor\": [0, 0, 0, 0.13333334], \"ambientLight\": "
              "[0.53333336, 0.53333336, 0.53333336, 0], \"fogColor\": [0, 0, 0, 1], \"applyFog\": false, "
              "\"fogBegin\": 0, \"fogEnd\": 150, \"time\": 0, \"end\": 30, \"keysPerSecond\": 6, \"speed\": 1, "
              "\"mode\": 3, \"direction\": 0, \"activeCamera\": 0, \"motionBlur\": false}, \"renderToTexture\": "
              "{\"enabled\": false, \"interval\": 1, \"size\": 512}, \"cameras\": [{\"slot\": 0, \"name\": "
              "\"Default Cam\", \"lens\": {\"fov\": 0.7853982, \"aspect\": 1.33, \"near\": 0.01, \"far\": 10000, "
              "\"lensKeys\": false}, \"output\": {\"renderToTexture\": false, \"size\": 512, \"interval\": 1, "
              "\"doubleBuffered\": false, \"drawTexturedObjects\": true}, \"position\": [-10, 3, 0], \"scale\": "
              "[1, 1, 1], \"direction\": [1, 0, 0], \"up\": [0, 1, 0]}], \"lights\": [], \"objects\": [], "
              "\"materials\": [], \"textures\": [], \"mediaPaths\": []}\n");
}

TEST(OrvtoolScene, ImportsAnOlderSceneWhoseModelLiesBesideIt) {
    const orv::testing::TempDir dir;
    // The model is copied beside the old scene, so the stored path can only be resolved by looking
    // in the scene's own folder.
    fs::copy_file(fs::path(ORV_MEDIA_DIR) / "hierarchy_bzip.x", dir / "hierarchy_bzip.x");
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "old.vsn", OldScene("C:\\MODELS\\HIERARCHY_BZIP.X")));
    const std::string out = (dir / "new.x2").string();
    Outcome run = Orvtool("scene --import " + (dir / "old.vsn").string() + " --out " + out, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Orvtool("scene " + out, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string found = (dir / "hierarchy_bzip.x").string();
    // The stored path has Windows separators and capitals, yet it must resolve to the lowercase
    // file beside the scene. Each backslash is doubled in the JSON and doubled again in the C++
    // literal. The expected position is [1, 0, 0] with scale 0.1.
    EXPECT_NE(run.out.find("\"objects\": [{\"slot\": 0, \"name\": \"C:\\\\MODELS\\\\HIERARCHY_BZIP.X\", \"source\": "
                           "\"C:\\\\MODELS\\\\HIERARCHY_BZIP.X\", \"resolved\": \"" + found + "\", \"frames\": 6, "
                           "\"position\": [1, 0, 0], \"scale\": [0.1, 0.1, 0.1]"),
              std::string::npos)
        << run.out;
    // The folder the model was found in is listed in mediaPaths.
    EXPECT_NE(run.out.find("\"mediaPaths\": [\"" + found + "\"]"), std::string::npos) << run.out;
}

TEST(OrvtoolScene, ErrorsNameTheFile) {
    const orv::testing::TempDir dir;
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "bad.x2", Text("not a scene")));
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "bad.vsn", Bytes{0x44, 0x40, 0x5F, 0}));
    // Covers an unreadable scene, a missing scene, an import of a bad old scene and --new into a
    // folder that does not exist. Each message must name the file at fault.
    const FailureCase cases[] = {
        {"scene " + (dir / "bad.x2").string(), "bad.x2"},
        {"scene " + (dir / "none.x2").string(), "none.x2"},
        {"scene --import " + (dir / "bad.vsn").string() + " --out " + (dir / "o.x2").string(), "bad.vsn"},
        {"scene --new " + (dir / "no" / "such" / "o.x2").string(), "o.x2"},
    };
    ExpectFailuresNameTheFile(cases, dir);
    EXPECT_EQ(Orvtool("scene", dir).exitCode, 2);
    // --import without --out is a usage error.
    EXPECT_EQ(Orvtool("scene --import x.vsn", dir).exitCode, 2);
    const Outcome help = Orvtool("scene --help", dir);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: orvtool scene FILE.x2"), std::string::npos);
}

}  // namespace scene

}  // namespace

namespace library {

// Four bytes of v in the machine's own byte order.
Bytes I32(int32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// A library written from the tables: texture 7 "rock.bmp" keyed green; material 4 "Rock" with a
// Null pass and a toon pass on light 2 with Shading off.
Bytes Library() {
    // The texture table goes into block 0 of the library and the material list into block 1. The
    // toon store is nested inside the material, and the material inside the list.
    BlockStore table, list, material, toon, flags, library;
    table.Put(0, I32(7));
    // The texture record is 520 bytes: the name at 0, the path at 255, the key at 512 and a 1 at
    // 516. The listing shows these as name and path rock.bmp, colorKey 4278255360 (0xFF00FF00) and
    // colorKeyEnabled true.
    Bytes record(520, 0);
    std::memcpy(record.data(), "rock.bmp", 8);
    std::memcpy(record.data() + 255, "rock.bmp", 8);
    const uint32_t key = 0xFF00FF00;
    std::memcpy(record.data() + 512, &key, 4);
    record[516] = 1;
    table.Put(107, record);
    Bytes name(20, 0);
    std::memcpy(name.data(), "Rock", 4);
    material.Put(0, name);
    // The listing expects the name "Null" here, not the stored spelling.
    material.Put(100, Text("NuLL"));
    material.Put(101, I32(199));
    toon.Put(0, I32(2));
    toon.Put(1, BlockStore().Serialize());
    // Two words, 0 then 1, which the listing shows as "shading": 0 and "silhouettes": 1.
    Bytes bits = I32(0), on = I32(1);
    bits.insert(bits.end(), on.begin(), on.end());
    toon.Put(2, bits);
    material.Put(102, toon.Serialize());
    material.Put(103, I32(103));
    // The material goes in at list block 104; the direct listing shows it as slot 4.
    list.Put(104, material.Serialize());
    library.Put(0, table.Serialize());
    library.Put(1, list.Serialize());
    // The library is written in the packed form.
    return library.Pack();
}

// The Rock material as it reads after being merged into a scene, in slot 1. The direct listing of
// the library differs only in showing slot 4.
constexpr std::string_view kRockMaterial =
    "{\"slot\": 1, \"name\": \"Rock\", \"passes\": [{\"kind\": 199, \"name\": \"Null\", \"enabled\": 1, "
    "\"stages\": []}, {\"kind\": 103, \"name\": \"Toon Shader\", \"enabled\": 1, \"stages\": [], \"lightSlot\": 2, "
    "\"inner\": {\"kind\": 101, \"name\": \"Texture Shader\", \"enabled\": 1, \"stages\": []}, \"shading\": 0, "
    "\"silhouettes\": 1}]}";

TEST(OrvtoolLibrary, ListsMergesAndSaves) {
    const orv::testing::TempDir dir;
    const std::string qmt = (dir / "rocks.qmt").string(), scene = (dir / "s.x2").string();
    ASSERT_TRUE(orv::platform::WriteWholeFile(qmt, Library()));
    Outcome run = Orvtool("library " + qmt, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string listed(kRockMaterial);
    // The search text is exactly 9 characters long, so only the slot number is swapped.
    listed.replace(listed.find("\"slot\": 1"), 9, "\"slot\": 4");
    EXPECT_EQ(run.out, "{\"materials\": [" + listed +
                           "], \"textures\": [{\"id\": 7, \"name\": \"rock.bmp\", \"path\": \"rock.bmp\", "
                           "\"colorKey\": 4278255360, \"colorKeyEnabled\": true}]}\n");

    // A fresh scene is the merge target, so the material lands in slot 1 with nothing remapped.
    ASSERT_EQ(Orvtool("scene --new " + scene, dir).exitCode, 0);
    const std::string merged = (dir / "m.x2").string(), saved = (dir / "again.qmt").string();
    run = Orvtool("library " + qmt + " --merge-into " + scene + " --out " + merged, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "{\"added\": [{\"from\": 4, \"slot\": 1}], \"remap\": [], \"notMerged\": []}\n");
    // A library saved from the merged scene must read back with the same material. Textures are
    // cut off before comparing.
    run = Orvtool("library --from " + merged + " --out " + saved, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Orvtool("library " + saved, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("], \"textures\"")), "{\"materials\": [" + std::string(kRockMaterial));
}

TEST(OrvtoolLibrary, ErrorsNameTheFile) {
    const orv::testing::TempDir dir;
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "bad.qmt", Text("not a library")));
    const std::string bad = (dir / "bad.qmt").string();
    const Outcome run = Orvtool("library " + bad, dir);
    EXPECT_EQ(run.exitCode, 1);
    // The message must start with the program name, then the file and the reason.
    EXPECT_EQ(run.err.rfind("orvtool: " + bad + ": not a material library: ", 0), 0u) << run.err;
    // Covers a missing library, a merge into a missing scene and saving from a missing scene.
    const FailureCase cases[] = {
        {"library " + (dir / "none.qmt").string(), "none.qmt"},
        {"library " + bad + " --merge-into " + (dir / "none.x2").string() + " --out " + (dir / "o.x2").string(), "none.x2"},
        {"library --from " + (dir / "none.x2").string() + " --out " + (dir / "o.qmt").string(), "none.x2"},
    };
    ExpectFailuresNameTheFile(cases, dir);
    EXPECT_EQ(Orvtool("library", dir).exitCode, 2);
    // --from without --out is a usage error.
    EXPECT_EQ(Orvtool("library --from x.x2", dir).exitCode, 2);
    EXPECT_EQ(Orvtool("library --help", dir).exitCode, 0);
}

}  // namespace library

namespace project {

TEST(OrvtoolProject, WritesANewProjectAndShowsItsScenesFoundBesideIt) {
    const orv::testing::TempDir dir;
    const std::string a = (dir / "a.x2").string(), b = (dir / "b.x2").string();
    ASSERT_EQ(Orvtool("scene --new " + a, dir).exitCode, 0);
    ASSERT_EQ(Orvtool("scene --new " + b, dir).exitCode, 0);
    const std::string p3 = (dir / "p.p3").string();
    // The title is quoted for the shell because it holds a space.
    Outcome run = Orvtool("project --new " + p3 + " --scene " + a + " --scene " + b +
                              " --title 'My Saver' --music song.mid", dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // b is removed after the project is written, so its entry must show "resolved": null while a
    // still resolves.
    fs::remove(b);
    run = Orvtool("project " + p3, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"title\": \"My Saver\", \"keysPerSecond\": 10, \"stepLength\": 1, \"end\": 60, \"mode\": 3, "
              "\"musicPath\": \"song.mid\", \"outputPath\": \"\", \"author\": \"\", \"authorUrl\": \"\", "
              "\"setupFlashPath\": \"\", \"previewFlashPath\": \"\", \"scrId\": \"\", \"sceneTrack\": [], "
              "\"scenes\": [{\"slot\": 0, \"path\": \"" + a + "\", \"resolved\": \"" + a + "\"}, {\"slot\": 1, "
              "\"path\": \"" + b + "\", \"resolved\": null}]}\n");
}

TEST(OrvtoolProject, ShowsTheTrackAndFindsAWindowsPathBesideTheProject) {
    const orv::testing::TempDir dir;
    ASSERT_EQ(Orvtool("scene --new " + (dir / "scene.x2").string(), dir).exitCode, 0);
    // path is a fixed 255-byte zero-filled field with the Windows path copied to its start.
    Bytes path(255, 0), track;
    const std::string stored = "C:\\Saver\\SCENE.X2";
    std::copy(stored.begin(), stored.end(), path.begin());
    // Two keys: 0 names slot 0, 7 names slot -1.
    track = {2, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0xff};
    // The project is a plain store with the scene path in block 100 and the track in block 10.
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "w.p3", scene::Plain({{100, path}, {10, track}})));
    const Outcome run = Orvtool("project " + (dir / "w.p3").string(), dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"sceneTrack\": [[0, 0], [7, -1]], \"scenes\": [{\"slot\": 0, \"path\": "
                           "\"C:\\\\Saver\\\\SCENE.X2\", \"resolved\": \"" + (dir / "scene.x2").string() + "\"}]"),
              std::string::npos)
        << run.out;
    // The project stores no title, so the listing shows the default title.
    EXPECT_NE(run.out.find("\"title\": \"Untitled Screen Saver\""), std::string::npos) << run.out;
}

TEST(OrvtoolProject, ErrorsNameTheFile) {
    const orv::testing::TempDir dir;
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "bad.p3", Text("not a project")));
    // A missing scene given to --new is named, and so is an output path inside folders that do not
    // exist.
    const FailureCase cases[] = {
        {"project " + (dir / "bad.p3").string(), "bad.p3"},
        {"project " + (dir / "none.p3").string(), "none.p3"},
        {"project --new " + (dir / "o.p3").string() + " --scene " + (dir / "gone.x2").string(), "gone.x2"},
        {"project --new " + (dir / "no" / "such" / "o.p3").string() + " --scene " + (dir / "bad.p3").string(), "o.p3"},
    };
    ExpectFailuresNameTheFile(cases, dir);
    EXPECT_EQ(Orvtool("project", dir).exitCode, 2);
    // --new without any --scene is a usage error.
    EXPECT_EQ(Orvtool("project --new o.p3", dir).exitCode, 2);
    const Outcome help = Orvtool("project --help", dir);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: orvtool project FILE.p3"), std::string::npos);
}

}  // namespace project

namespace demo {

// The generated demo opens from any working folder: its scenes, models and textures are all
// found beside the project, and nothing is reported.
TEST(OrvtoolDemo, ShowsTheDemoProjectAndItsScenesWithEverythingFound) {
    const orv::testing::TempDir dir;
    const fs::path demo = fs::path(ORV_MEDIA_DIR) / "demo";
    Outcome run = Orvtool("project " + (demo / "demo.p3").string(), dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // An empty standard error means nothing was reported as missing.
    EXPECT_EQ(run.err, "");
    for (const char* scene : {"intro.x2", "garden.x2"}) {
        SCOPED_TRACE(scene);
        EXPECT_NE(run.out.find("\"path\": \"" + std::string(scene) + "\", \"resolved\": \"" + (demo / scene).string() + "\""),
                  std::string::npos)
            << run.out;
        const Outcome shown = Orvtool("scene " + (demo / scene).string(), dir);
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.err, "");
        // Only the objects without a model (the mirror) resolve to nothing.
        const auto count = [&](const std::string& text) {
            size_t n = 0;
            // Each search restarts one character past the last hit, so every occurrence is
            // counted.
            for (size_t at = shown.out.find(text); at != std::string::npos; at = shown.out.find(text, at + 1)) ++n;
            return n;
        };
        // Each object that resolves to null must be one with an empty source.
        EXPECT_EQ(count("\"resolved\": null"), count("\"source\": \"\", \"resolved\": null")) << shown.out;
        EXPECT_NE(shown.out.find("\"textures\": [{"), std::string::npos) << shown.out;
    }
}

}  // namespace demo

namespace text_link {

TEST(OrvtoolTextMesh, WritesTheModelAndPrintsItsExtent) {
    orv::testing::TempDir dir;
    const std::string out = (dir.path() / "hi.x").string();
    const Outcome made = Orvtool("text-mesh Hi --font 'DejaVu Sans' --extrusion 0.2 --out " + out, dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find("\"fontFile\": \""), std::string::npos) << made.out;
    // The family 'DejaVu Sans' is expected to be found as the file DejaVuSans.ttf.
    EXPECT_NE(made.out.find("DejaVuSans.ttf"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("\"vertices\": "), std::string::npos);
    EXPECT_NE(made.out.find("\"faces\": "), std::string::npos);
    // With an extrusion of 0.2, the extent must run in z from -0.2 to 0.
    EXPECT_NE(made.out.find(", -0.2]"), std::string::npos) << made.out;  // min z
    EXPECT_NE(made.out.find(", 0]}"), std::string::npos) << made.out;    // max z
    const Outcome info = Orvtool("xinfo " + out, dir.path());
    // The written model must be readable by the tool's own xinfo.
    EXPECT_EQ(info.exitCode, 0) << info.err;

    // An empty string has no outline to build from, which is a data error (exit 1), not a usage
    // error.
    const Outcome empty = Orvtool("text-mesh '' --out " + out, dir.path());
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("no outline"), std::string::npos) << empty.err;
    // A missing text, a missing --out, a non-number weight and an unknown flag each exit 2.
    for (const char* args : {"text-mesh", "text-mesh Hi", "text-mesh Hi --weight x --out a.x", "text-mesh Hi --bogus --out a.x"})
        EXPECT_EQ(Orvtool(args, dir.path()).exitCode, 2) << args;
    EXPECT_EQ(Orvtool("text-mesh --help", dir.path()).exitCode, 0);
}

TEST(OrvtoolScene, ShowsTheKindAndSettingsOfALink) {
    orv::testing::TempDir dir;
    const Outcome shown = Orvtool(std::string("scene ") + ORV_MEDIA_DIR + "/embed/a.x2", dir.path());
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // The scene must show an object of kind 106 whose settings name b.x2 and set continuous to
    // true.
    EXPECT_NE(shown.out.find("\"kind\": 106, \"settings\": {\"sceneName\": \"b.x2\", \"continuous\": true"),
              std::string::npos)
        << shown.out;
}

}  // namespace text_link

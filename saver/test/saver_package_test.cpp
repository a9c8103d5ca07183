// saver/test/saver_package_test.cpp
#include "saver/saver_package.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "persist/packed_record.h"
#include "platform/little_endian.h"
#include "platform/testing/temp_dir.h"
#include "saver/media_archive.h"
#include "saver/saver_file_list.h"

namespace orv::saver {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminating NUL, so Text("archive") is exactly 7 bytes; the size
// checks below count on that.
Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Builds the two-chunk container that every layout check and every hostile edit starts from:
// "scrdata" holds 7 bytes and "es" holds 4. AddChunk answers 1 and then 2, the chunk count after
// each add.
Bytes TwoChunks() {
    SaverPackage p;
    EXPECT_EQ(p.AddChunk(Text("archive"), "scrdata"), 1);
    EXPECT_EQ(p.AddChunk(Bytes{0x10, 0, 0, 0}, "es"), 2);
    return p.Serialize();
}

// Rewrites the checksum after an edit, so that only the edited field is wrong.
void Reseal(Bytes& c) {
    // Stores the sum over every byte before the 4-byte trailer into that trailer, so Attach gets
    // past the checksum and fails on the edited field itself.
    platform::StoreU32(c.data() + c.size() - 4, ByteSum(std::span(c).first(c.size() - 4)));
}

TEST(SaverPackage, SerializedLayoutAndFindChunk) {
    const Bytes c = TwoChunks();
    // 99 bytes: a 12-byte header, two 36-byte directory entries, 11 data bytes and the 4-byte
    // checksum. The 7 and 4 in the expression are the two chunks' data sizes.
    ASSERT_EQ(c.size(), 16 + 36 * 2 + 7 + 4u);
    // The header is the magic word, then the chunk count, then the total of the data bytes (7 + 4
    // = 11).
    EXPECT_EQ(platform::LoadU32(c.data()), 123456u);
    EXPECT_EQ(platform::LoadU32(c.data() + 4), 2u);
    EXPECT_EQ(platform::LoadU32(c.data() + 8), 11u);
    EXPECT_EQ(platform::LoadU32(c.data() + 12), 12 + 72u);  // first chunk's offset
    // Each directory entry starts with a 4-byte offset, followed by the NUL-terminated name field
    // at entry + 4.
    EXPECT_STREQ(reinterpret_cast<const char*>(c.data() + 16), "scrdata");
    // The second chunk starts right after the 7 bytes of "archive", at 91.
    EXPECT_EQ(platform::LoadU32(c.data() + 12 + 36), 12 + 72 + 7u);
    EXPECT_EQ(platform::LoadU32(c.data() + c.size() - 4), ByteSum(std::span(c).first(c.size() - 4)));

    SaverPackage read;
    ASSERT_TRUE(read.Attach(c).ok());
    // The lookup ignores case: "SCRDATA" finds the chunk stored as "scrdata".
    const auto data = read.FindChunk("SCRDATA");
    ASSERT_TRUE(data);
    EXPECT_EQ(Bytes(data->begin(), data->end()), Text("archive"));
    // 84 is 12 + 72. The span points into c itself, so c has to stay alive and unchanged while
    // `read` hands out chunk data.
    EXPECT_EQ(data->data(), c.data() + 84);  // read in place
    // A name that is not in the directory gives an empty result.
    EXPECT_FALSE(read.FindChunk("thumbs"));
}

// The name field is 28 bytes and keeps a NUL, so a 40-character name comes back as its first 27
// characters. An empty string_view is stored as an empty name.
TEST(SaverPackage, LongAndNullNamesAreCut) {
    SaverPackage p;
    p.AddChunk(Bytes{}, std::string(40, 'n'));
    p.AddChunk(Bytes{}, std::string_view());
    SaverPackage read;
    const Bytes c = p.Serialize();
    ASSERT_TRUE(read.Attach(c).ok());
    EXPECT_EQ(read.Chunks()[0].name, std::string(27, 'n'));
    EXPECT_EQ(read.Chunks()[1].name, "");
}

// Each case edits a fresh valid container. Attach must fail with a message and leave the package
// with no chunks, so a partly read directory is never visible.
TEST(SaverPackage, HostileContainersAreRefusedWhole) {
    struct Case {
        const char* what;
        void (*edit)(Bytes&);
    };
    // The edits use the layout: +4 is the count, +8 the data total, +12 the first entry's offset,
    // and 12 + 36 + 32 the second entry's size. A size of 5 at offset 91 would end at 96, past the
    // data end at 95. Byte 90 is the last byte of "archive". The checksum, data and truncation
    // cases are not resealed.
    const Case cases[] = {
        {"wrong magic", [](Bytes& c) { c[0] ^= 1; Reseal(c); }},
        {"huge chunk count", [](Bytes& c) { platform::StoreU32(c.data() + 4, 0x7fffffff); Reseal(c); }},
        {"count one too many", [](Bytes& c) { platform::StoreU32(c.data() + 4, 3); Reseal(c); }},
        {"total too large", [](Bytes& c) { platform::StoreU32(c.data() + 8, 12); Reseal(c); }},
        {"chunk past the end", [](Bytes& c) { platform::StoreU32(c.data() + 12 + 36 + 32, 5); Reseal(c); }},
        {"chunk offset in the directory", [](Bytes& c) { platform::StoreU32(c.data() + 12, 4); Reseal(c); }},
        {"huge chunk offset", [](Bytes& c) { platform::StoreU32(c.data() + 12, 0xfffffff0); Reseal(c); }},
        {"unterminated name", [](Bytes& c) { std::fill_n(c.begin() + 16, 28, 'a'); Reseal(c); }},
        {"bad checksum", [](Bytes& c) { c[c.size() - 1] ^= 0x40; }},
        {"flipped data byte", [](Bytes& c) { c[90] ^= 1; }},
        {"cut short", [](Bytes& c) { c.resize(c.size() - 5); }},
        {"shorter than a header", [](Bytes& c) { c.resize(15); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes c = TwoChunks();
        k.edit(c);
        SaverPackage p;
        const Status s = p.Attach(c);
        EXPECT_FALSE(s.ok());
        EXPECT_FALSE(s.error().message.empty());
        // A refused Attach leaves the package empty, not holding a partial directory.
        EXPECT_EQ(p.chunkCount(), 0);
        EXPECT_FALSE(p.FindChunk("scrdata"));
    }
}

// The file layout is: image bytes, then the container, then a 4-byte trailer holding the
// container's size. LocatePackage splits the file by that size.
TEST(SaverPackage, LocateChecksTheTrailer) {
    Bytes file = Text("IMAGE");
    const Bytes c = TwoChunks();
    file.insert(file.end(), c.begin(), c.end());
    file.resize(file.size() + 4);
    platform::StoreU32(file.data() + file.size() - 4, uint32_t(c.size()));
    auto at = LocatePackage(file);
    ASSERT_TRUE(at.ok());
    // The image part is everything before the container: "IMAGE", 5 bytes.
    EXPECT_EQ(at->imageSize, 5u);
    EXPECT_EQ(at->container.size(), c.size());

    // The trailer values tried are one more than the bytes before the trailer, 15, and the largest
    // u32. Each must be refused.
    for (uint32_t bad : {uint32_t(file.size() - 3), 15u, 0xffffffffu}) {
        platform::StoreU32(file.data() + file.size() - 4, bad);
        EXPECT_FALSE(LocatePackage(file).ok()) << bad;
    }
    // Three bytes cannot even hold the 4-byte trailer.
    EXPECT_FALSE(LocatePackage(Text("abc")).ok());
}

// Add compares bare names after the last '/' or '\', and case counts. Added file n (from 0) gets
// name id 2n+1 and path id 2n+2. A duplicate bare name takes no id.
TEST(SaverFileList, FirstBareNameWinsAndPathsTakeEvenIds) {
    SaverFileList list;
    EXPECT_EQ(list.Add("/a/Wood.tga"), SaverFileList::AddResult::Added);
    // The folder and separator differ, but the bare name "Wood.tga" is already there.
    EXPECT_EQ(list.Add("C:\\b\\Wood.tga"), SaverFileList::AddResult::SameName);
    EXPECT_EQ(list.Add("/b/wood.tga"), SaverFileList::AddResult::Added);  // case differs: both kept
    EXPECT_EQ(list.pathStore().Ids(), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(list.nameStore().Ids(), (std::vector<int32_t>{1, 3}));
    const auto path = list.pathStore().Get(4);
    // Stored paths keep their terminating NUL.
    EXPECT_EQ(Bytes(path->begin(), path->end()), WithNul("/b/wood.tga"));
    // The answer is the 0-based position among kept files, and here the lookup matches the
    // case-different second entry.
    EXPECT_EQ(list.IndexOfName("wood.tga"), 1);
}

TEST(SaverFileList, RefusesFilesPastTheLimit) {
    SaverFileList list;
    // Every add up to kMaxFiles succeeds, because the names f0, f1, … are all distinct.
    for (int i = 0; i < SaverFileList::kMaxFiles; ++i) ASSERT_EQ(list.Add("f" + std::to_string(i)), SaverFileList::AddResult::Added);
    EXPECT_EQ(list.Add("one-more"), SaverFileList::AddResult::Full);
    // The last path id is 2 × kMaxFiles, so the refused add took no id.
    EXPECT_EQ(list.pathStore().Ids().back(), 9998);
}

class Archive : public ::testing::Test {
protected:
    // An archive from (path, content) pairs, with a project block.
    Bytes Envelope(const std::vector<std::pair<std::string, std::string>>& files) {
        // Hostile names go straight into the path store, past SaverFileList's bare-name rule.
        persist::BlockStore paths;
        std::vector<Bytes> contents;
        for (const auto& [path, content] : files) {
            // Uses the same numbering as SaverFileList, path id 2n+2 for content n, so
            // MediaArchive pairs each content with its path by position.
            paths.Put(2 * int32_t(contents.size()) + 2, WithNul(path));
            contents.push_back(Text(content));
        }
        // A two-byte project block, checked through Project() below.
        const Bytes project = Text("P3");
        return persist::PackPlain(SerializeArchive(paths, contents, std::span<const uint8_t>(project)));
    }
    testing::TempDir dir;
};

// Find compares bare names ignoring case and separator style. The first match wins, so "WOOD.tga"
// gets "first", not "second".
TEST_F(Archive, FindIgnoresCaseAndFolderAndKeepsNumberingPastEmptyFiles) {
    MediaArchive archive;
    ASSERT_TRUE(archive.Open(Envelope({{"C:\\m\\Wood.tga", "first"}, {"/x/empty.wav", ""}, {"/y/wood.TGA", "second"},
                                       {"/z/song.mid", "music"}}))
                    .ok());
    auto wood = archive.Find("D:\\other\\WOOD.tga");
    ASSERT_TRUE(wood);
    EXPECT_EQ(Bytes(wood->begin(), wood->end()), Text("first"));
    // The empty file still takes its place in the numbering, so "song.mid" is paired with "music"
    // rather than a neighbour's content.
    auto song = archive.Find("song.mid");
    ASSERT_TRUE(song);
    EXPECT_EQ(Bytes(song->begin(), song->end()), Text("music"));
    // An empty file is found; a zero-length result still counts as present.
    EXPECT_TRUE(archive.Find("empty.wav"));
    EXPECT_FALSE(archive.Find("missing.x"));
    ASSERT_TRUE(archive.Project());
    // 2 is the length of "P3".
    EXPECT_EQ(archive.Project()->size(), 2u);
}

// Of the 12 files, ExtractFiles writes 4 under their bare names and skips 7. tree.x is neither
// written nor counted as skipped.
TEST_F(Archive, ExtractionWritesOnlySafeNamesInsideTheFolder) {
    MediaArchive archive;
    ASSERT_TRUE(archive
                    .Open(Envelope({{"sound32.dll", "dll"},
                                    {"..", "up"},
                                    {"", "empty"},
                                    {"a/b", "b"},
                                    {"x\\..\\..\\y", "y"},
                                    {"/etc/passwd", "pw"},
                                    {"bad\x01name", "ctl"},
                                    {std::string(256, 'l'), "long"},
                                    {"tree.x", "mesh"},
                                    {"Song.MID", "music"},
                                    {"c:\\dup\\Song.MID", "later"},
                                    {"link.wav", "through a link"}}))
                    .ok());
    const fs::path target = dir / "t";
    fs::create_directories(target);
    // A link already at the target name that points outside the folder; extraction must not write
    // through it.
    fs::create_symlink(dir / "outside.wav", target / "link.wav");
    auto done = archive.ExtractFiles(target.string() + "/");
    ASSERT_TRUE(done.ok());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(target)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // link.wav is listed only because the test created the link. a/b, x\..\..\y and /etc/passwd
    // are reduced to their bare names.
    EXPECT_EQ(names, (std::vector<std::string>{"Song.MID", "b", "link.wav", "passwd", "y"}));
    // The link target was never created, so nothing was written through the link.
    EXPECT_FALSE(fs::exists(dir / "outside.wav"));
    std::ifstream song(target / "Song.MID");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(song), {}), "music");
    struct stat st {};
    ASSERT_EQ(::stat((target / "b").c_str(), &st), 0);
    // Extracted files are created with owner-only read and write, 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(done->skipped.size(), 7u);  // dll, "..", "", control, long, the later Song.MID, the link

    // The "all" folder is not created beforehand, yet tree.x appears there. ExtractAll takes the
    // file ExtractFiles left out, but still refuses the dll.
    auto all = archive.ExtractAll((dir / "all").string() + "/");
    ASSERT_TRUE(all.ok());
    EXPECT_TRUE(fs::exists(dir / "all" / "tree.x"));
    EXPECT_FALSE(fs::exists(dir / "all" / "sound32.dll"));
}

TEST_F(Archive, BrokenArchivesAreRefused) {
    MediaArchive archive;
    EXPECT_FALSE(archive.Open(Text("not an envelope")).ok());
    // A store without block 0, which is where badList places the list.
    persist::BlockStore noList;
    noList.Put(1, Text("x"));
    EXPECT_FALSE(archive.Open(noList.Pack()).ok());
    persist::BlockStore badList;
    // Block 0 holds four 0xff bytes, which Open must refuse.
    badList.Put(0, Text("\xff\xff\xff\xff"));
    EXPECT_FALSE(archive.Open(badList.Pack()).ok());
    // After the failed opens, Find finds nothing.
    EXPECT_FALSE(archive.Find("x"));
}

}  // namespace
}  // namespace orv::saver

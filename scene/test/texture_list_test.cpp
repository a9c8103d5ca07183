// scene/test/texture_list_test.cpp
#include "scene/texture_list.h"

#include <gtest/gtest.h>

#include <sstream>

#include <turbojpeg.h>

#include "platform/file_io.h"
#include "platform/gfx/null_device.h"
#include "scene/test/media_fixture.h"
#include "scene/test/recording_device.h"

namespace orv::scene {
namespace {

using test::MediaFolder;
using test::WriteSolidBmp;

// The list attaches to the NullDevice in the constructor, so Acquire can load images immediately.
// prompter is declared before messages and list, which both refer to it, so it already exists when
// they are built.
class TextureListTest : public ::testing::Test {
protected:
    TextureListTest() { list.DeviceCreated(device); }
    MediaFolder media;
    gfx::NullDevice device;
    platform::ScriptedPrompter prompter;
    const std::vector<std::string>& messages = prompter.Log();  // "message|<caption>|<text>"
    TextureList list{prompter};
};

TEST_F(TextureListTest, NamesDifferingInCaseShareOneEntryUntilTheLastUserReleases) {
    // Only wood.bmp exists, in the media folder. Both Acquire calls find it by file name alone,
    // ignoring the directory and letter case, so filePath points into the media folder.
    WriteSolidBmp(media / "wood.bmp", 0xFF804020);
    const int32_t a = list.Acquire("C:\\Art\\Wood.bmp");
    const int32_t b = list.Acquire("WOOD.BMP");
    ASSERT_GT(a, 0);
    EXPECT_EQ(a, b);
    ASSERT_NE(list.Entry(a), nullptr);
    EXPECT_EQ(list.Entry(a)->refCount, 2);
    EXPECT_EQ(list.Entry(a)->filePath, (media / "wood.bmp").string());
    // Drawing does not touch the count.
    ASSERT_NE(list.Resolve(a, 1.0, 0.1), nullptr);
    EXPECT_EQ(list.Entry(a)->refCount, 2);
    // After one release the entry still has one user and keeps resolving through either id.
    list.Release(a);
    ASSERT_NE(list.Entry(a), nullptr);
    EXPECT_NE(list.Resolve(b, 1.0, 0.1), nullptr);
    list.Release(b);
    // The last release removes the entry, and count() falls back to 1, its value when no ids are
    // in use.
    EXPECT_EQ(list.Entry(a), nullptr);
    EXPECT_EQ(list.Resolve(a, 1.0, 0.1), nullptr);
    EXPECT_EQ(list.count(), 1);
    EXPECT_TRUE(messages.empty());
}

// A JPEG cut short, as files often are: it loads as far as its data goes, and the damage is
// logged, never shown in a dialog.
TEST_F(TextureListTest, ADamagedJpegLoadsWithoutADialog) {
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7919 % 251);  // busy: a long scan
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // 64x64 RGB with a pitch of 64*3 bytes, 4:4:4 sampling at quality 90; a zero return means the
    // compression succeeded.
    ASSERT_EQ(tjCompress2(handle, rgb.data(), 64, 64 * 3, 64, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0), 0);
    std::vector<uint8_t> jpeg(out, out + size * 3 / 4);  // the end of the scan is missing
    tjFree(out);
    tjDestroy(handle);
    ASSERT_TRUE(platform::WriteWholeFile(media / "cut.jpg", jpeg).ok());
    // The image counts as loaded: Resolve returns a texture, warned records the damage, and the
    // prompter gets nothing.
    const int32_t id = list.Acquire("cut.jpg");
    ASSERT_GT(id, 0);
    EXPECT_NE(list.Resolve(id, 1.0, 0.1), nullptr);
    EXPECT_TRUE(list.Entry(id)->warned);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TextureListTest, MissingTextureKeepsAPlaceholderAndReportsOnce) {
    // A missing file still gets an id; the placeholder keeps the path as given and its file-name
    // part.
    const int32_t id = list.Acquire("D:\\offline\\Stone.tga");
    ASSERT_GT(id, 0);
    const TextureEntry* entry = list.Entry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fileName, "Stone.tga");
    EXPECT_EQ(entry->filePath, "D:\\offline\\Stone.tga");
    EXPECT_EQ(entry->texture, nullptr);
    EXPECT_EQ(list.Resolve(id, 1.0, 0.1), nullptr);
    // Acquiring again with different letter case reuses the placeholder instead of adding an
    // entry.
    EXPECT_EQ(list.Acquire("stone.tga"), id);
    // Three resolves at different times add no messages; one message stands for the whole entry.
    for (int i = 0; i < 3; ++i) (void)list.Resolve(id, i, 0.1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "message|Message|D:\\offline\\Stone.tga: texture file not found");

    // An unreadable image is kept the same way, with its error named once.
    ASSERT_TRUE(platform::WriteWholeFile(media / "broken.png", std::vector<uint8_t>{1, 2, 3}).ok());
    // The message for the broken file is already there right after Acquire, before any Resolve.
    const int32_t broken = list.Acquire("broken.png");
    ASSERT_GT(broken, 0);
    EXPECT_EQ(list.Entry(broken)->texture, nullptr);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].find("broken.png"), std::string::npos);
}

TEST_F(TextureListTest, StartIdsOutsideTheRangeMeanAnySlotAndAFullTableRefuses) {
    // 0, negative ids and ids from 1000 up all fall back to the first free id. Each one is
    // released, so id 1 is free again for the next round.
    for (int32_t start : {0, -1, -7, 1000, 1234, 5000}) {
        SCOPED_TRACE(start);
        const int32_t id = list.Acquire("t" + std::to_string(start) + ".bmp", start);
        EXPECT_EQ(id, 1);
        list.Release(id);
    }
    EXPECT_EQ(list.Acquire("seven.bmp", 7), 7);
    // count() reads as one past the highest id in use: only 7 is held, so the result is 8.
    EXPECT_EQ(list.count(), 8);
    EXPECT_EQ(list.Acquire("one.bmp", 7), 1);  // 7 is taken: the first free id
    // kAnyIdFullQuality takes the first free id, which is 2 because 1 and 7 are held, and marks
    // the entry as full quality.
    EXPECT_EQ(list.Acquire("any.bmp", TextureList::kAnyIdFullQuality), 2);
    EXPECT_EQ(list.Entry(2)->fullQuality, 1);
    // Names with no file still take ids as placeholders, so this loop fills the table. After that
    // a new name gets -1, and so does an empty name.
    for (int32_t i = 0; i < TextureList::kMaxFileId; ++i) (void)list.Acquire("fill" + std::to_string(i) + ".bmp");
    EXPECT_EQ(list.count(), 1000);
    EXPECT_EQ(list.Acquire("one-more.bmp"), -1);
    EXPECT_EQ(list.Acquire(""), -1);
    // ReleaseAll drops every entry whatever its count, so count() is back to 1.
    list.ReleaseAll();
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.Entry(7), nullptr);
}

TEST_F(TextureListTest, NumberedSequencePlaysThirtyImagesPerSecondAndRestarts) {
    // Four images, fire00 to fire03, in distinct colours make up the sequence.
    for (int i = 0; i <= 3; ++i) WriteSolidBmp(media / ("fire0" + std::to_string(i) + ".bmp"), 0xFF000000u | (i * 40));
    const int32_t id = list.Acquire("fire00.bmp");
    const TextureEntry* entry = list.Entry(id);
    ASSERT_NE(entry, nullptr);
    // frameCount holds the highest number, 3, while frames holds all four images.
    ASSERT_EQ(entry->frameCount, 3);
    ASSERT_EQ(entry->frames.size(), 4u);
    EXPECT_FLOAT_EQ(entry->step, 10.0f);

    // play resolves at 100 + k/30 seconds with 1/30 second per image and maps each returned
    // texture back to its index in frames, so shown lists the images in the order they appeared.
    auto play = [&](int images) {
        std::vector<int> shown;
        for (int k = 1; k <= images; ++k) {
            auto texture = list.Resolve(id, 100.0 + k / 30.0, 1.0 / 30.0);
            for (size_t f = 0; f < entry->frames.size(); ++f)
                if (entry->frames[f] == texture) shown.push_back(int(f));
        }
        return shown;
    };
    // Each 1/30 second moves on one image, and after image 3 the sequence wraps to 0.
    EXPECT_EQ(play(9), (std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0, 1}));

    // A reload keeps the rate at 30 images per second.
    ASSERT_TRUE(list.ReloadWithColorKey(id, 0xFF000000));
    EXPECT_FLOAT_EQ(list.Entry(id)->step, 10.0f);
    // play reuses the same times, so starting again at image 1 shows the reload kept the timing.
    EXPECT_EQ(play(4), (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(TextureListTest, NamesWithoutANumberedPatternAreStill) {
    WriteSolidBmp(media / "fire.bmp", 0xFF102030);
    WriteSolidBmp(media / "tree0.bmp", 0xFF102030);
    WriteSolidBmp(media / "leaf0", 0xFF102030);
    WriteSolidBmp(media / "rock01.bmp", 0xFF102030);  // not a neighbour of "rock0.bmp"
    WriteSolidBmp(media / "rock0.bmp", 0xFF102030);
    // None of these has a numbered neighbour: fire.bmp has no digit, tree0 has no tree1, and leaf0
    // has no extension. Each loads as a still image, with a texture and a frameCount of 0.
    for (const char* name : {"fire.bmp", "tree0.bmp", "leaf0", "rock0.bmp"}) {
        SCOPED_TRACE(name);
        const int32_t id = list.Acquire(name);
        ASSERT_GT(id, 0);
        EXPECT_NE(list.Entry(id)->texture, nullptr);
        EXPECT_EQ(list.Entry(id)->frameCount, 0);
    }
}

TEST_F(TextureListTest, ColorKeyMakesItsColourTransparent) {
    WriteSolidBmp(media / "key.bmp", 0xFF00FF00);
    const int32_t id = list.Acquire("key.bmp");
    auto texture = std::dynamic_pointer_cast<gfx::Texture>(list.Resolve(id, 0, 0));
    ASSERT_NE(texture, nullptr);
    // The image is a solid opaque colour; byte 3 of the first locked pixel is its alpha, 0xFF
    // before any key is applied.
    EXPECT_EQ(texture->Lock(0).bits[3], 0xFF);
    texture->Unlock(0);
    // Reloading with the image's own colour as the key turns that pixel into all-zero bytes, which
    // is transparent black.
    ASSERT_TRUE(list.ReloadWithColorKey(id, 0xFF00FF00));
    texture = std::dynamic_pointer_cast<gfx::Texture>(list.Resolve(id, 0, 0));
    ASSERT_NE(texture, nullptr);
    const gfx::LockedRect locked = texture->Lock(0);
    EXPECT_EQ(locked.bits[0] | locked.bits[1] | locked.bits[2] | locked.bits[3], 0);
    texture->Unlock(0);
    // The reload replaces the texture inside the same entry, so the user count is still 1.
    EXPECT_EQ(list.Entry(id)->refCount, 1);
}

TEST_F(TextureListTest, CubeRenderTexturesAndForwardedIds) {
    int owners[31];
    // These are refused: no owner pointer, and a new owner asking for size 0.
    EXPECT_EQ(list.CreateRenderTexture(nullptr, 64, 1), -1);
    EXPECT_EQ(list.CreateRenderTexture(&owners[0], 0, 1), -1);
    EXPECT_EQ(list.CreateRenderTexture(&owners[0], 64, 1, "Ball"), 1000);
    // The same owner asking again gets its id back; size 0 is accepted in that case and 64 is
    // kept.
    EXPECT_EQ(list.CreateRenderTexture(&owners[0], 0, 2), 1000);  // made again, size kept
    ASSERT_NE(list.RenderTexture(1000), nullptr);
    EXPECT_EQ(list.RenderTexture(1000)->size, 64);
    auto cube = std::dynamic_pointer_cast<gfx::CubeTexture>(list.Resolve(1000, 0, 0));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->EdgeLength(), 64u);
    EXPECT_EQ(list.RenderTexture(1000)->depth->GetFormat(), gfx::Format::D32);
    // Owners 1 to 29 get ids 1001 to 1029; with 30 slots in use, the 31st owner gets -1.
    for (int i = 1; i < 30; ++i) EXPECT_EQ(list.CreateRenderTexture(&owners[i], 32, 1), 1000 + i);
    EXPECT_EQ(list.CreateRenderTexture(&owners[30], 32, 1), -1);
    list.ReleaseRenderTexture(1003);
    EXPECT_EQ(list.Resolve(1003, 0, 0), nullptr);

    // Both forwarders record what they are asked. Camera outputs receive id minus 2100 (2105 asks
    // for 5), and the second table receives id minus 2001 (2001 asks for 0, logged as 100).
    std::vector<int32_t> asked;
    list.SetCameraOutputs([&](int32_t slot) {
        asked.push_back(slot);
        return std::shared_ptr<gfx::BaseTexture>(cube);
    });
    list.SetSecondTable([&](int32_t index) {
        asked.push_back(100 + index);
        return nullptr;
    });
    EXPECT_EQ(list.Resolve(2105, 0, 0), cube);
    EXPECT_EQ(list.Resolve(2001, 0, 0), nullptr);
    // None of these ids reaches either forwarder, so asked still holds only the two earlier calls.
    for (int32_t id : {0, -1, 1500, 2000, 2050, 2099, 2120, 3000}) EXPECT_EQ(list.Resolve(id, 0, 0), nullptr) << id;
    EXPECT_EQ(asked, (std::vector<int32_t>{5, 100}));
}

TEST_F(TextureListTest, SelectTextureAsksWithBothLetterCases) {
    // This local prompter hides the fixture's. It holds one scripted answer, so the second dialog
    // gets none and returns nullopt.
    platform::ScriptedPrompter prompter;
    prompter.Answer("/art/wood.bmp");
    EXPECT_EQ(TextureList::SelectTextureFile(prompter), "/art/wood.bmp");
    EXPECT_EQ(TextureList::SelectTextureFile(prompter), std::nullopt);
    ASSERT_EQ(prompter.Log().size(), 2u);
    // The dialog is logged as open|caption|filter text|patterns, with each extension listed in
    // upper and lower case.
    EXPECT_EQ(prompter.Log()[0],
              "open|Select Texture|Texture Files (*.BMP;*.JPG;*.TGA;*.DDS)|"
              "*.BMP;*.bmp;*.JPG;*.jpg;*.TGA;*.tga;*.DDS;*.dds|||");
}

// Serves its bytes for any name whose file-name part is packed.bmp, whatever directory comes
// before it.
class MemoryArchive : public persist::MediaArchive {
public:
    std::optional<std::span<const uint8_t>> Find(std::string_view name) const override {
        if (persist::FileNamePart(name) != "packed.bmp") return std::nullopt;
        return std::span<const uint8_t>(bytes);
    }
    std::vector<uint8_t> bytes;
};

TEST_F(TextureListTest, ArchiveComesFirstInTheSaverWhereErrorsAreOnlyLogged) {
    WriteSolidBmp(media / "source.bmp", 0xFF112233);
    auto archive = std::make_shared<MemoryArchive>();
    // The archive holds a real BMP's bytes, while packed.bmp itself is absent from the media
    // folder.
    archive->bytes = *platform::ReadWholeFile(media / "source.bmp");
    persist::Media().archive = archive;
    // Outside saver mode the archive is not consulted, so the entry is a placeholder and a message
    // is shown.
    EXPECT_EQ(list.Entry(list.Acquire("packed.bmp"))->texture, nullptr);  // not in saver mode
    ASSERT_EQ(messages.size(), 1u);

    // A saver's list reports through a LogPrompter: a line on its stream, no dialog.
    persist::Media().saverMode = true;
    std::ostringstream log;
    platform::LogPrompter saverPrompter(log);
    TextureList saverList(saverPrompter);
    saverList.DeviceCreated(device);
    const int32_t id = saverList.Acquire("C:\\x\\packed.bmp");
    // In saver mode the archive supplies packed.bmp despite the C:\x directory.
    EXPECT_NE(saverList.Entry(id)->texture, nullptr);
    EXPECT_EQ(saverList.Acquire("missing.bmp") > 0, true);
    // The missing file still gets an id, its error goes to the stream as a single line, and the
    // fixture's prompter gets nothing new.
    EXPECT_EQ(log.str(), "orvane: missing.bmp: texture file not found\n");
    EXPECT_EQ(messages.size(), 1u);
}

// Entries outlive their device as placeholders and load again on the next one; what was made
// on the lost device is all released, and errors already shown are not shown again.
TEST_F(TextureListTest, ALostDeviceLeavesPlaceholdersThatLoadOnTheNextDevice) {
    // fire00 to fire02 are valid and fire03 is three junk bytes, so the sequence ends up with
    // three frames.
    for (int i = 0; i <= 2; ++i) WriteSolidBmp(media / ("fire0" + std::to_string(i) + ".bmp"), 0xFF000000u | i);
    WriteSolidBmp(media / "wood.bmp", 0xFF804020);
    ASSERT_TRUE(platform::WriteWholeFile(media / "broken.png", std::vector<uint8_t>{1, 2, 3}).ok());
    ASSERT_TRUE(platform::WriteWholeFile(media / "fire03.bmp", std::vector<uint8_t>{1, 2, 3}).ok());
    TextureList textures(prompter);
    // The device is kept on the heap so it can be destroyed partway through the test.
    auto first = std::make_unique<test::RecordingDevice>();
    textures.DeviceCreated(*first);
    const int32_t wood = textures.Acquire("wood.bmp"), fire = textures.Acquire("fire00.bmp");
    const int32_t missing = textures.Acquire("gone.bmp"), broken = textures.Acquire("broken.png");
    ASSERT_TRUE(textures.ReloadWithColorKey(wood, 0xFF804020));
    int owner = 0;
    const int32_t cube = textures.CreateRenderTexture(&owner, 32, 1);
    ASSERT_EQ(messages.size(), 3u);  // gone.bmp, broken.png, err66452 for fire03.bmp
    ASSERT_TRUE(first->Made(textures.Resolve(wood, 0, 0)));

    // DeviceLost forgets the device and releases everything made on it, so Alive is 0. Entries and
    // their counts stay, but new render textures are refused until a device arrives.
    textures.DeviceLost();
    EXPECT_EQ(textures.GetDevice(), nullptr);
    EXPECT_EQ(first->Alive(), 0u);
    for (int32_t id : {wood, fire, missing, broken, cube}) EXPECT_EQ(textures.Resolve(id, 0, 0), nullptr) << id;
    EXPECT_EQ(textures.Entry(fire)->refCount, 1);
    EXPECT_EQ(textures.CreateRenderTexture(&owner, 16, 1), -1);
    // Destroying the first device here checks that the list holds nothing of it after DeviceLost.
    first.reset();

    test::RecordingDevice second;
    // On the new device the loadable entries load again: the colour key is reapplied, the three
    // fire frames are remade, and the cube is rebuilt at size 32 with its depth surface. The
    // missing and broken entries stay empty.
    textures.DeviceCreated(second);
    EXPECT_EQ(textures.GetDevice(), &second);
    EXPECT_TRUE(second.Made(textures.Resolve(wood, 0, 0)));
    EXPECT_EQ(textures.Entry(wood)->colorKey, 0xFF804020u);
    ASSERT_EQ(textures.Entry(fire)->frames.size(), 3u);
    for (const auto& frame : textures.Entry(fire)->frames) EXPECT_TRUE(second.Made(frame));
    EXPECT_EQ(textures.Resolve(missing, 0, 0), nullptr);
    EXPECT_EQ(textures.Resolve(broken, 0, 0), nullptr);
    EXPECT_TRUE(second.Made(textures.Resolve(cube, 0, 0)));
    EXPECT_EQ(textures.RenderTexture(cube)->size, 32);
    EXPECT_TRUE(second.Made(textures.RenderTexture(cube)->depth));
    // No message is repeated for gone.bmp, broken.png or fire03.bmp.
    EXPECT_EQ(messages.size(), 3u);
    // second is destroyed before textures at the end of the scope, so the list releases what it
    // made on that device first.
    textures.DeviceLost();
}

}  // namespace
}  // namespace orv::scene

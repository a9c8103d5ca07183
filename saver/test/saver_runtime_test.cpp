// saver/test/saver_runtime_test.cpp
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "persist/block_store.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "platform/testing/temp_dir.h"
#include "saver/saver_command_line.h"
#include "saver/saver_input.h"
#include "saver/saver_overlay.h"
#include "saver/saver_settings.h"

namespace orv::saver {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SaverCommandLine, FirstTokenChoosesTheAction) {
    struct Case {
        std::vector<std::string> args;
        SaverAction action;
        SaverHost host;
        uint64_t window;
        std::string file;
        // The last field defaults to false, so only the cases that list true expect error boxes.
        bool box = false;  // start-up errors shown in a message box
    };
    // The slash options ignore case. "/p 1234" and "/c:1234" carry their values inside one token.
    // /f takes a quoted or bare path, either in the same token or the next, and the token after it
    // still picks the action. -window-id accepts hex or decimal.
    const Case cases[] = {
        {{}, SaverAction::Run, SaverHost::FullScreen, 0, ""},
        {{"/S"}, SaverAction::Run, SaverHost::FullScreen, 0, "", true},
        {{"/c:1234"}, SaverAction::Setup, SaverHost::FullScreen, 0, "", true},
        {{"/C"}, SaverAction::Setup, SaverHost::FullScreen, 0, "", true},
        {{"/p", "1234"}, SaverAction::Preview, SaverHost::Window, 1234, ""},
        {{"/p 1234"}, SaverAction::Preview, SaverHost::Window, 1234, ""},
        {{"/a"}, SaverAction::Password, SaverHost::FullScreen, 0, ""},
        {{"/testpreview"}, SaverAction::TestPreview, SaverHost::FullScreen, 0, ""},
        {{"/x"}, SaverAction::Unknown, SaverHost::FullScreen, 0, ""},
        // Only the first token chooses: "/s" later on does not make "/c" a run.
        {{"/c", "/s"}, SaverAction::Setup, SaverHost::FullScreen, 0, "", true},
        {{"/f '/srv/s/x.scr'"}, SaverAction::Run, SaverHost::FullScreen, 0, "/srv/s/x.scr"},
        {{"/f", "'/srv/s/X Y.scr'"}, SaverAction::Run, SaverHost::FullScreen, 0, "/srv/s/X Y.scr"},
        {{"/F", "/srv/s/x.scr", "/c"}, SaverAction::Setup, SaverHost::FullScreen, 0, "/srv/s/x.scr", true},
        {{"-root"}, SaverAction::Run, SaverHost::Root, 0, ""},
        {{"-window-id", "0x2a00007"}, SaverAction::Run, SaverHost::Window, 0x2a00007, ""},
        {{"-window-id", "44040199"}, SaverAction::Run, SaverHost::Window, 44040199, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        // Joins the arguments only for the failure trace; the parser is given the separate tokens.
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const auto parsed = ParseSaverCommandLine(c.args);
        // Every case in the table is a valid command line, so a parse error stops the case and
        // prints its message.
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        EXPECT_EQ(parsed->action, c.action);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->windowId, c.window);
        EXPECT_EQ(parsed->packageFile, c.file);
        EXPECT_EQ(parsed->errorBox, c.box);
    }
}

TEST(SaverCommandLine, BadValuesAreErrors) {
    // Each case is a missing value, a non-number ("window", "12ab", "x"), a window id of 0, or a
    // negative time.
    const std::vector<std::string> cases[] = {
        {"/p", "window"}, {"/p"}, {"-window-id", "12ab"}, {"-window-id", "0"}, {"-window-id"},
        {"/f"}, {"--at-time", "x"}, {"--at-time", "-1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        EXPECT_FALSE(ParseSaverCommandLine(args).ok());
    }
    // The option flags combine freely with the host option.
    const auto timed = ParseSaverCommandLine({"--stats", "--at-time", "2", "-window-id", "7"});
    ASSERT_TRUE(timed.ok());
    EXPECT_TRUE(timed->stats);
    EXPECT_EQ(timed->atTime, 2.0);
}

// A saver record is 296 bytes. The int fields sit at 4 (width), 12 (bits per pixel) and 16 (music
// mode), and the string field runs from 20 to 275.
TEST(SaverSettings, RecordsRoundTripAndCheckEveryValue) {
    SaverSettings s;
    s.width = 800;
    s.musicMode = MusicMode::Selected;
    // A 300-character name cannot fit in the field, so it is cut on save.
    s.selectedMusic = std::string(300, 'm');
    const Bytes record = s.Save();
    ASSERT_EQ(record.size(), 296u);
    // Byte 275 is the last of the 256-byte string field at 20, so at most 255 characters survive.
    EXPECT_EQ(record[275], 0);  // the string field always ends with NUL
    SaverSettings read;
    ASSERT_TRUE(read.Load(record));
    EXPECT_EQ(read.width, 800);
    EXPECT_EQ(read.selectedMusic.size(), 255u);

    // Load accepts out-of-range values but replaces each one: music mode 7 becomes Project, 24
    // bits per pixel becomes 16, and width -5 becomes 1024. An unterminated string is read as 255
    // characters.
    Bytes bad = record;
    platform::StoreI32(&bad[16], 7);      // music mode
    platform::StoreI32(&bad[12], 24);     // bits per pixel
    platform::StoreI32(&bad[4], -5);      // width
    std::fill(bad.begin() + 20, bad.begin() + 276, 'x');  // no NUL
    ASSERT_TRUE(read.Load(bad));
    EXPECT_EQ(read.musicMode, MusicMode::Project);
    EXPECT_EQ(read.bitsPerPixel, 16);
    EXPECT_EQ(read.width, 1024);
    EXPECT_EQ(read.selectedMusic.size(), 255u);
    // Only the exact record size is accepted; one byte short or long fails.
    EXPECT_FALSE(read.Load(Bytes(295)));
    EXPECT_FALSE(read.Load(Bytes(297)));

    // The aquarium record is 656 bytes. The preset index is at 648, the volume at 40, and presets
    // start at 244, 40 bytes each, with flow speed at +12 in each.
    AquariumSettings a;
    Bytes aq = a.Save();
    ASSERT_EQ(aq.size(), 656u);
    EXPECT_EQ(platform::LoadI32(&aq[644]), 0);
    platform::StoreI32(&aq[648], 12);  // preset index
    platform::StoreF32(&aq[244 + 40 * 3 + 12], std::numeric_limits<float>::quiet_NaN());  // flow speed
    platform::StoreF32(&aq[40], 1e9f);  // volume
    AquariumSettings readA;
    ASSERT_TRUE(readA.Load(aq));
    // An index of 12 is out of range and falls back to preset 1. The NaN flow speed becomes 1.36,
    // and a volume of 1e9 is held to 65535.
    EXPECT_EQ(readA.preset, 1);
    EXPECT_FLOAT_EQ(readA.presets[3].flowSpeed(), 1.36f);
    EXPECT_FLOAT_EQ(readA.volumeFirst, 65535.0f);
}

// The file holds one entry per key. Loading a missing key answers false but writes that key with
// the values passed in, and saving one key leaves the others as they were.
TEST(SaverSettings, FileKeepsOtherKeysAndWritesMissingOnes) {
    testing::TempDir dir;
    SettingsFile file((dir / "cfg" / "ssconf2.bin").string());
    SaverSettings s;
    s.width = 640;
    AquariumSettings a;
    EXPECT_FALSE(file.Load(kSettingsKey, s, &a));  // missing: written with the current values
    s.width = 320;
    // The entry is saved without an aquarium record.
    ASSERT_TRUE(file.Save(kSecondVariantKey, s, nullptr).ok());

    SaverSettings first, second;
    EXPECT_TRUE(file.Load(kSettingsKey, first, &a));
    EXPECT_TRUE(file.Load(kSecondVariantKey, second, nullptr));
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(second.width, 320);

    // The file is a block store keyed by settings key. Each entry is itself a block store with the
    // 296-byte saver record in block 1 and the 656-byte aquarium record in block 2.
    persist::BlockStore store, entry;
    ASSERT_EQ(store.Deserialize(*platform::ReadWholeFile(file.path())), persist::LoadError::None);
    ASSERT_EQ(entry.Deserialize(*store.Get(kSettingsKey)), persist::LoadError::None);
    EXPECT_EQ(entry.Get(1)->size(), 296u);
    EXPECT_EQ(entry.Get(2)->size(), 656u);

    // A foreign file is replaced by a fresh entry.
    ASSERT_TRUE(platform::WriteWholeFile(file.path(), Bytes{'n', 'o', 'p', 'e'}).ok());
    SaverSettings fresh;
    // The foreign contents give false once and are replaced by a fresh entry, so the next load
    // succeeds.
    EXPECT_FALSE(file.Load(kSettingsKey, fresh, nullptr));
    EXPECT_TRUE(file.Load(kSettingsKey, fresh, nullptr));
}

// Records what the keys asked of the aquarium.
struct FakeAquarium : AquariumControl {
    // Tests set `transition` to steer TransitionRunning. The other fields keep the last preset
    // started, counts of calls, and the last flow and volume sent.
    bool transition = false;
    int started = 0, help = 0, activity = 0;
    float flow = 0;
    uint32_t volume = 0;
    bool TransitionRunning() const override { return transition; }
    void StartTransition(int preset) override { started = preset; }
    void ToggleHelp() override { ++help; }
    void UserActivity() override { ++activity; }
    void FlowSpeedChanged(float f) override { flow = f; }
    // Contrast changes are not recorded.
    void ContrastChanged(int32_t) override {}
    void VolumeChanged(uint32_t v) override { volume = v; }
};

TEST(SaverInput, PlainSaversEndOnAnyKeyAndOnARunOfMoves) {
    AquariumSettings settings;
    // Without an aquarium, any key ends the saver, and moves end it only after a run builds the
    // counter up.
    SaverInput input(nullptr, settings);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(input.OnMouseMove());
    // 300 frames of 0.02 s, 6 seconds in all.
    for (int i = 0; i < 300; ++i) input.OnFrame(0.02);  // the counter decays per frame
    EXPECT_LT(input.mouseCounter(), 1.0f);
    // From zero, (c + 1) * 0.98 runs 0.98, 1.94, 2.88, 3.80, 4.70 and 5.59, so a decayed counter
    // near zero needs six moves.
    int moves = 1;
    while (!input.OnMouseMove()) ++moves;
    EXPECT_EQ(moves, 6);  // (c + 1) * 0.98 passes 5 on the sixth move
    SaverInput keys(nullptr, settings);
    EXPECT_TRUE(keys.OnKey('1'));
    // Mouse buttons arrive as keys and end the saver too.
    EXPECT_TRUE(keys.OnKey(vk::kLeftButton));
}

TEST(SaverInput, AquariumKeyTable) {
    AquariumSettings settings;
    FakeAquarium aquarium;
    SaverInput input(&aquarium, settings);
    // true means the saver ends. Table keys answer false.
    EXPECT_TRUE(input.OnKey('0'));  // the main keyboard's 0 is no table key
    EXPECT_FALSE(input.OnKey('1'));
    EXPECT_EQ(aquarium.started, 1);
    EXPECT_EQ(input.message(), "Settings Preset #1");

    // Each volume half is 768 out of 65535, which the message shows as 1%.
    settings.volumeFirst = settings.volumeSecond = 768;
    // 'A' lowers the volume by 768; since that would reach 0, the change is refused.
    EXPECT_FALSE(input.OnKey('A'));  // 0 is refused; the old volume shows
    EXPECT_EQ(settings.volumeFirst, 768.0f);
    EXPECT_EQ(input.message(), "Sound Volume: 1%");
    EXPECT_FALSE(input.OnKey('Q'));
    // 'Q' raises each half by 768.
    EXPECT_EQ(settings.volumeFirst, 1536.0f);
    // The device value packs the first half in the low 16 bits and the second in the high 16.
    EXPECT_EQ(aquarium.volume, 1536u | 1536u << 16);

    const float flow = settings.active().flowSpeed();
    EXPECT_FALSE(input.OnKey('E'));
    // 'E' raises the active preset's flow speed by 0.09 and passes the new value on.
    EXPECT_FLOAT_EQ(settings.active().flowSpeed(), flow + 0.09f);
    EXPECT_EQ(aquarium.flow, settings.active().flowSpeed());

    // During a transition only 1-9, A, Q, Z and F1 act, and nothing ends the saver.
    aquarium.transition = true;
    EXPECT_FALSE(input.OnKey('E'));
    EXPECT_FLOAT_EQ(settings.active().flowSpeed(), flow + 0.09f);
    EXPECT_FALSE(input.OnKey('0'));
    EXPECT_FALSE(input.OnKey(vk::kLeftButton));
    EXPECT_FALSE(input.OnKey(vk::kF1));
    // F1 still toggles help during a transition and marks the help hint as dismissed.
    EXPECT_EQ(aquarium.help, 1);
    EXPECT_TRUE(settings.helpDismissed);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(input.OnMouseMove());  // moves count as activity then
    // During a transition each move counts as user activity and drives the counter below zero
    // instead of toward the exit.
    EXPECT_LT(input.mouseCounter(), 0.0f);

    // Without exit-on-mouse an aquarium ignores moves; with it, a run of them ends it.
    aquarium.transition = false;
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(input.OnMouseMove());
    settings.exitOnMouse = true;
    // With exitOnMouse on, the very next move ends the saver.
    EXPECT_TRUE(input.OnMouseMove());
}

TEST(SaverOverlay, HintThenMessageThenFrameRate) {
    AquariumSettings settings;
    FakeAquarium aquarium;
    SaverInput input(&aquarium, settings);
    // Until F1 has been pressed, the help hint takes the overlay's place.
    EXPECT_EQ(OverlayText(input, settings, true, 59.6), "Press F1 for help");
    EXPECT_FALSE(input.OnKey(vk::kF1));
    // With the help hint gone and the third argument true, the measured rate shows rounded: 59.6
    // becomes 60. With false, nothing shows.
    EXPECT_EQ(OverlayText(input, settings, true, 59.6), "FPS: 60");  // the measured rate
    EXPECT_EQ(OverlayText(input, settings, false, 59.6), "");
    EXPECT_FALSE(input.OnKey('Q'));
    // A key's message takes precedence over the frame rate.
    EXPECT_EQ(OverlayText(input, settings, true, 59.6), "Sound Volume: 100%");
    input.OnFrame(1.0);
    EXPECT_EQ(OverlayText(input, settings, false, 0), "Sound Volume: 100%");
    // The message is still up after 1.0 s and gone after 1.6 s.
    input.OnFrame(0.6);  // 1.5 seconds in all
    EXPECT_EQ(OverlayText(input, settings, false, 0), "");
}

TEST(SaverOverlay, ContrastRampShiftsEveryLevel) {
    // 256 gives the identity ramp: level i maps to i * 256.
    const gfx::GammaRamp standard = ContrastRamp(256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(standard.red[size_t(i)], i * 256) << i;
    const gfx::GammaRamp brighter = ContrastRamp(-255);  // i + 256: everything white
    EXPECT_EQ(brighter.green[0], 255 * 256);
    // Levels are shifted and then held to 0..255, so 100 - 128 clamps to 0 and 200 - 128 gives 72.
    const gfx::GammaRamp darker = ContrastRamp(511);  // i - 128
    EXPECT_EQ(darker.blue[100], 0);
    EXPECT_EQ(darker.blue[200], 72 * 256);
    // All three channels get the same ramp.
    EXPECT_EQ(darker.red, darker.blue);
    // A stored value far outside the keys' range neither overflows nor leaves the levels.
    for (int32_t c : {INT32_MIN, INT32_MAX}) {
        const gfx::GammaRamp extreme = ContrastRamp(c);
        EXPECT_TRUE(extreme.red[0] == 0 || extreme.red[0] == 255 * 256);
    }
}

}  // namespace
}  // namespace orv::saver

// audio/test/music_player_test.cpp
#include <sstream>

#include "audio/test/music_test_support.h"
#include "platform/audio_out/ffmpeg_decoder.h"
#include "platform/file_io.h"

namespace orv::audio {
namespace {

namespace media = orv::testing;
using media::Channel;

// The output sample rate in frames per second, used to turn seconds into sample indices within one
// channel.
constexpr size_t kRate = 44100;

// Takes the samples of one channel between `from` and `to` seconds, truncating each index; for
// example 0.1 to 0.5 gives samples 4410 up to 22050, or 17640 samples. `to * kRate` must not pass
// the end of `left`.
std::vector<float> Window(const std::vector<float>& left, double from, double to) {
    return {left.begin() + std::ptrdiff_t(from * kRate), left.begin() + std::ptrdiff_t(to * kRate)};
}

class MusicPlayerTest : public MusicFixture {};

// Each case starts while the previous one still plays, so this also checks that a new file
// replaces the old one in every format.
TEST_F(MusicPlayerTest, EveryFormatPlaysAndTonesKeepTheirFrequency) {
    struct Case { const char* what; std::filesystem::path path; int state; double hz; };
    const Case cases[] = {
        {"WAV", set_->wav, kOtherMusicPlaying, media::kWavHz},
        {"MP3", set_->mp3, kOtherMusicPlaying, media::kMp3Hz},
        {"ASF", set_->asf, kOtherMusicPlaying, media::kAsfHz},
        {"MIDI", set_->mid, kOtherMusicPlaying, 0},
        {"MOD", set_->mod, kModulePlaying, 0},
        {"XM", set_->xm, kModulePlaying, 0},
        {"S3M", set_->s3m, kModulePlaying, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A result of 1 means the file started, and LastError is printed only when an assertion
        // fails.
        ASSERT_EQ(player_.PlayMusic(Path(c.path)), 1) << player_.LastError();
        EXPECT_EQ(player_.MusicState(), c.state);
        const auto left = Channel(Pull(0.5), 0);
        // The first 0.1 s is left out of the check, so a slow start is not counted as silence.
        EXPECT_GT(media::Rms(Window(left, 0.1, 0.5)), 0.02);
        // MIDI and the three module formats carry 0 here, so only WAV, MP3 and ASF have their tone
        // checked, within 2 percent.
        if (c.hz > 0) {
            EXPECT_NEAR(media::ToneFrequency(Window(left, 0.1, 0.5)), c.hz, c.hz * 0.02);
        }
        EXPECT_EQ(player_.MusicState(), c.state);
    }
    // None of the seven formats may raise a message box when it plays.
    EXPECT_TRUE(prompter_.Log().empty());
    player_.StopMusic();
    EXPECT_EQ(player_.MusicState(), kMusicStopped);
    EXPECT_EQ(mixer_.VoiceCount(), 0u);
    // The player has no voice left, so the next 0.1 s must be exact zeros.
    EXPECT_EQ(media::Peak(Pull(0.1)), 0.0);
}

TEST_F(MusicPlayerTest, TheExtensionOfTheBareFileNameChoosesThePlayerIgnoringCase) {
    const auto mp3 = *platform::ReadWholeFile(set_->mp3);
    const auto mod = *platform::ReadWholeFile(set_->mod);
    // The directory's name ends in .mp3, but "album.mp3/track" has no extension of its own. It
    // therefore goes to the module player, which rejects the MP3 bytes.
    std::filesystem::create_directory(dir_->path() / "album.mp3");
    struct Case { const char* name; const std::vector<uint8_t>* bytes; int result; int state; };
    const Case cases[] = {
        {"SONG.MP3", &mp3, 1, kOtherMusicPlaying},
        {"song.Mod", &mod, 1, kModulePlaying},
        {"song.it", &mod, 1, kModulePlaying},          // any other extension is a module
        {"no_extension", &mod, 1, kModulePlaying},
        {"album.mp3/track", &mp3, 0, kMusicStopped},  // a dot in the folder does not count
        {"song.mp3.mod", &mp3, 0, kMusicStopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player_.StopMusic();
        // The prompt count is taken before each case, so only that case's message boxes are
        // compared.
        const size_t prompts = prompter_.Log().size();
        const auto path = dir_->path() / c.name;
        ASSERT_TRUE(platform::WriteWholeFile(path, *c.bytes));
        EXPECT_EQ(player_.PlayMusic(Path(path)), c.result) << player_.LastError();
        EXPECT_EQ(player_.MusicState(), c.state);
        if (c.result == 0) {
            // Each rejected file raises the invalid-module box exactly once.
            EXPECT_EQ(PromptsSince(prompts), std::vector<std::string>{kInvalidModuleBox});
        }
    }
    player_.StopMusic();
}

TEST_F(MusicPlayerTest, AThreeSecondWavLoopsWithoutAGap) {
    const auto path = dir_->path() / "three.wav";
    // The pull lasts 3.5 s, so playback passes the loop point of this 3 s tone once.
    ASSERT_TRUE(platform::WriteWholeFile(path, media::ToneWav(330, 3.0)));
    ASSERT_EQ(player_.PlayMusic(Path(path)), 1);
    const auto left = Channel(Pull(3.5), 0);
    // 882 samples are 20 ms at 44100 Hz.
    EXPECT_LT(media::LongestQuietRun(left), kRate / 50);  // 20 ms
    // The window from 2.8 s to 3.3 s straddles the loop point at 3.0 s, and it must still measure
    // a clean 330 Hz.
    EXPECT_NEAR(media::ToneFrequency(Window(left, 2.8, 3.3)), 330, 330 * 0.02);
    EXPECT_EQ(player_.MusicState(), kOtherMusicPlaying);
}

TEST_F(MusicPlayerTest, StreamsShorterThanASecondAndAHalfLoopAtTheirRealEnd) {
    for (const auto& [container, name] : {std::pair{media::ToneContainer::Mp3, "short.mp3"},
                                          std::pair{media::ToneContainer::Asf, "short.asf"}}) {
        SCOPED_TRACE(name);
        const auto path = dir_->path() / name;
        ASSERT_TRUE(media::WriteEncodedTone(path, container, 500, 0.7));
        ASSERT_EQ(player_.PlayMusic(Path(path)), 1);
        const auto out = Pull(2.5);
        // The stream is about 0.7 s long: by 2.5 s it has started over three times, each time
        // right after its last decoded sample.
        auto reference = audio_out::FfmpegDecoder::OpenFile(Path(path));
        ASSERT_TRUE(reference);
        // There is room for 3 s of interleaved stereo. Read returns frames, so doubling its result
        // gives the number of floats it filled, and the buffer is cut to that.
        std::vector<float> once(3 * kRate * 2);
        once.resize((*reference)->Read(once) * 2);
        // The length must fall between 0.6 s and 0.8 s, so `once` holds exactly one pass of the
        // 0.7 s stream.
        ASSERT_GT(once.size(), 0.6 * kRate * 2);
        ASSERT_LT(once.size(), 0.8 * kRate * 2);
        float worst = 0;
        // Each output sample is compared with the reference pass repeated end to end. With a pass
        // of 61740 floats (0.7 s of stereo), output float 61740 must equal once[0], so the loop
        // must restart right after the last decoded sample.
        for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(out[i] - once[i % once.size()]));
        EXPECT_LT(worst, 1e-4);
        EXPECT_LT(media::LongestQuietRun(Channel(out, 0)), kRate / 50);  // no gap over 20 ms
    }
    player_.StopMusic();
}

TEST_F(MusicPlayerTest, StartingASecondFileStopsTheFirst) {
    ASSERT_EQ(player_.PlayMusic(Path(set_->wav)), 1);
    Pull(0.3);
    ASSERT_EQ(player_.PlayMusic(Path(set_->mp3)), 1);
    // The WAV voice is removed when the MP3 starts, not left to fade.
    EXPECT_EQ(mixer_.VoiceCount(), 1u);
    const auto after = Window(Channel(Pull(0.4), 0), 0.1, 0.4);
    // Window 0.1 to 0.4 s: the WAV tone must be almost gone, while the MP3 tone stays strong.
    EXPECT_LT(media::ToneAmplitude(after, media::kWavHz), 0.005);
    EXPECT_GT(media::ToneAmplitude(after, media::kMp3Hz), 0.3);
    player_.StopMusic();
}

TEST_F(MusicPlayerTest, FilesThatCannotPlayReturnZeroAndLeaveTheMusicPlaying) {
    const auto mp3 = *platform::ReadWholeFile(set_->mp3);
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"garbage.mod", std::vector<uint8_t>(3000, 0x5A)},
        {"truncated.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 300)},
        {"empty.mp3", {}},
        {"empty.mod", {}},
        {"empty.wav", {}},
        {"empty.mid", {}},
        {"garbage.mid", std::vector<uint8_t>(100, 'M')},
    };
    // The WAV keeps playing throughout; each failed attempt must leave it untouched.
    ASSERT_EQ(player_.PlayMusic(Path(set_->wav)), 1);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto path = dir_->path() / name;
        ASSERT_TRUE(platform::WriteWholeFile(path, bytes));
        EXPECT_EQ(player_.PlayMusic(Path(path)), 0);
        // Each failure's message names the file it could not play.
        EXPECT_NE(player_.LastError().find(name), std::string::npos) << player_.LastError();
        EXPECT_EQ(player_.MusicState(), kOtherMusicPlaying);
        // The WAV tone is still measured after each failed attempt, so a failure stops nothing.
        EXPECT_NEAR(media::ToneFrequency(Channel(Pull(0.1), 0)), media::kWavHz, media::kWavHz * 0.02);
    }
    EXPECT_EQ(player_.PlayMusic(Path(dir_->path() / "missing.mp3")), 0);
    EXPECT_NE(player_.LastError().find("missing.mp3"), std::string::npos);
    // An empty path also fails with 0.
    EXPECT_EQ(player_.PlayMusic(""), 0);
    EXPECT_EQ(mixer_.VoiceCount(), 1u);
    EXPECT_EQ(player_.MusicState(), kOtherMusicPlaying);
    // Only the module player has a message of its own; the other failures are quiet.
    EXPECT_EQ(prompter_.Log(), std::vector<std::string>({kInvalidModuleBox, kInvalidModuleBox}));
    player_.StopMusic();
}

TEST_F(MusicPlayerTest, ModulesAreFreedHoweverTheyStop) {
    // Stopped before the first update.
    ASSERT_EQ(player_.PlayMusic(Path(set_->xm)), 1);
    player_.StopMusic();
    // A module stopped before any Update still leaves no voice behind.
    EXPECT_EQ(mixer_.VoiceCount(), 0u);

    // Ended by itself: the next tick reports it and frees it.
    ASSERT_EQ(player_.PlayMusic(Path(set_->mod)), 1);
    // The flag stays true only if, on every frame where the state reads stopped, the mixer already
    // has no voice, so the state change and the release happen in the same Update.
    bool endedTogether = true;
    Pull(1.3, [&] {
        player_.Update();
        if (player_.MusicState() == kMusicStopped && mixer_.VoiceCount() != 0) endedTogether = false;
    });
    // The MOD is expected to end on its own within the 1.3 s pulled.
    EXPECT_EQ(player_.MusicState(), kMusicStopped);
    EXPECT_EQ(mixer_.VoiceCount(), 0u);
    EXPECT_TRUE(endedTogether);
    player_.StopMusic();

    // Replaced by other music.
    ASSERT_EQ(player_.PlayMusic(Path(set_->s3m)), 1);
    ASSERT_EQ(player_.PlayMusic(Path(set_->wav)), 1);
    EXPECT_EQ(mixer_.VoiceCount(), 1u);
    player_.StopMusic();
}

TEST_F(MusicPlayerTest, TheModuleTickNoticesTheEndWithinATick) {
    ASSERT_EQ(player_.PlayMusic(Path(set_->s3m)), 1);
    // The clock advances after each frame is mixed, so sample index divided by kRate, added to
    // `start`, gives the clock time of that sample.
    const double start = now_;
    double stoppedAt = 0;
    const auto left = Channel(Pull(1.5, [&] {
        player_.Update();
        // The clock starts at 1000, so a zero in `stoppedAt` can only mean the stop has not been
        // seen yet.
        if (player_.MusicState() == kMusicStopped && stoppedAt == 0) stoppedAt = now_;
    }), 0);
    size_t last = left.size();
    while (last > 0 && std::fabs(left[last - 1]) < 0.01f) --last;
    const double soundEnd = start + double(last) / kRate;
    ASSERT_GT(stoppedAt, 0);
    // The module must have sounded for over 0.9 s, so the timing below measures a real end.
    EXPECT_GT(soundEnd - start, 0.9);
    // Update runs once per 1/60 s frame. The stop may therefore be reported up to one module tick
    // plus one frame after the sound ends.
    EXPECT_LE(stoppedAt - soundEnd, MusicPlayer::kModuleTick + 1.0 / 60);
}

TEST_F(MusicPlayerTest, MidiWithoutASoundFontSaysWhatToInstall) {
    // The only sound font offered does not exist, so MIDI cannot play.
    MusicPlayer player(mixer_, prompter_, [this] { return now_; }, {dir_->path() / "none.sf2"});
    ASSERT_EQ(player.PlayMusic(Path(set_->wav)), 1);
    EXPECT_EQ(player.PlayMusic(Path(set_->mid)), 0);
    ASSERT_EQ(prompter_.Log().size(), 1u);
    const std::string& box = prompter_.Log()[0];
    // rfind with a start position of 0 tests whether the box starts with the given text.
    EXPECT_EQ(box.rfind("message|Message|Can't play '", 0), 0u) << box;
    EXPECT_NE(box.find("song.mid"), std::string::npos);
    EXPECT_NE(box.find("timgm6mb-soundfont"), std::string::npos);
    EXPECT_EQ(player.MusicState(), kOtherMusicPlaying);
}

TEST_F(MusicPlayerTest, SoundsPlayOnceOverTheMusicAndStopWithIt) {
    const auto beep = dir_->path() / "beep.wav";
    ASSERT_TRUE(platform::WriteWholeFile(beep, media::ToneWav(1000, 0.2)));
    ASSERT_EQ(player_.PlayMusic(Path(set_->wav)), 1);
    ASSERT_TRUE(player_.PlaySound(Path(beep)));
    // The second sound takes the first one's place, so there are two voices, the music and one
    // sound, not three.
    ASSERT_TRUE(player_.PlaySound(Path(beep)));  // replaces the first
    EXPECT_EQ(mixer_.VoiceCount(), 2u);
    const auto left = Channel(Pull(0.5), 0);
    EXPECT_GT(media::ToneAmplitude(Window(left, 0.0, 0.2), 1000), 0.3);
    // The 0.2 s beep is gone from 0.25 s on, so it plays once and the replaced sound never comes
    // back.
    EXPECT_LT(media::ToneAmplitude(Window(left, 0.25, 0.5), 1000), 0.01);
    EXPECT_EQ(mixer_.VoiceCount(), 1u);  // the ended sound was freed

    ASSERT_TRUE(player_.PlaySound(Path(beep)));
    player_.StopMusic();
    // StopMusic also removes the sound that is playing.
    EXPECT_EQ(mixer_.VoiceCount(), 0u);
    // A sound that cannot be opened returns false.
    EXPECT_FALSE(player_.PlaySound(Path(dir_->path() / "missing.wav")));
}

TEST_F(MusicPlayerTest, VolumeReachesTheOutput) {
    ASSERT_EQ(player_.PlayMusic(Path(set_->wav)), 1);
    // The left volume is in the low 16 bits and the right in the high 16 bits: 32768 on the left
    // and 65535 on the right. That is about half, or 20·log10(0.5) ≈ −6.02 dB, checked within 0.5
    // dB.
    player_.SetVolume(32768u | 65535u << 16);
    EXPECT_EQ(player_.Volume(), 32768u | 65535u << 16);
    const auto out = Pull(0.2);
    EXPECT_NEAR(20 * std::log10(media::Rms(Channel(out, 0)) / media::Rms(Channel(out, 1))), -6.0, 0.5);
    // A volume of 0 must give exact zeros, not just quiet sound.
    player_.SetVolume(0);
    EXPECT_EQ(media::Peak(Pull(0.1)), 0.0);
    player_.StopMusic();
}

TEST_F(MusicPlayerTest, WithALogPrompterMessagesAreLinesOfTheLog) {
    const auto path = dir_->path() / "garbage.xm";
    ASSERT_TRUE(platform::WriteWholeFile(path, std::vector<uint8_t>(500, 0x33)));
    std::ostringstream log;
    // A LogPrompter writes each message box as one line of the stream instead of asking.
    platform::LogPrompter prompter(log);
    MusicPlayer player(mixer_, prompter, [this] { return now_; });
    EXPECT_EQ(player.PlayMusic(Path(path)), 0);
    // The box's text follows a prefix and ends with a newline.
    EXPECT_EQ(log.str(), "orvane: invalid mUsic moDule\n");
}

}  // namespace
}  // namespace orv::audio

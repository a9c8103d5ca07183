// platform/audio_out/test/decoder_test.cpp
#include <gtest/gtest.h>

#include "platform/audio_out/ffmpeg_decoder.h"
#include "platform/audio_out/midi_decoder.h"
#include "platform/audio_out/module_decoder.h"
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/audio_media.h"
#include "platform/testing/media_set_suite.h"
#include "platform/testing/audio_signal.h"

namespace orv::audio_out {
namespace {

namespace media = orv::testing;

// Reads up to `seconds` of the decoder's output (less when it ends first).
std::vector<float> ReadSeconds(Decoder& d, double seconds) {
    // The buffer is sized for the whole span, so a single Read decides how much comes out.
    std::vector<float> out(size_t(seconds * kSampleRate) * kChannels);
    const size_t frames = d.Read(out);
    // Trimmed to the frames actually returned, so an ended stream gives a shorter or empty vector.
    out.resize(frames * kChannels);
    return out;
}

using Decoders = media::MediaSetSuite;

TEST_F(Decoders, ToneFilesDecodeAtTheirFrequencyInBothChannels) {
    const orv::testing::TempDir dir;
    // A 22050 Hz copy of the tone checks resampling: after conversion to kSampleRate the frequency
    // must stay the same.
    ASSERT_TRUE(platform::WriteWholeFile(dir / "slow.wav", media::ToneWav(media::kWavHz, 1.0, 22050)));
    struct Case { const char* what; std::filesystem::path path; double hz; };
    const Case cases[] = {
        {"WAV", set_->wav, media::kWavHz},
        {"WAV at 22050 Hz, resampled", dir / "slow.wav", media::kWavHz},
        {"MP3", set_->mp3, media::kMp3Hz},
        {"ASF with a video stream", set_->asf, media::kAsfHz},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoder = FfmpegDecoder::OpenFile(c.path.string());
        ASSERT_TRUE(decoder) << decoder.error().message;
        const auto sound = ReadSeconds(**decoder, 0.9);
        // From a 1 s file asked for 0.9 s, at least 0.85 s must come out.
        ASSERT_GE(sound.size(), size_t(0.85 * kSampleRate) * kChannels);
        for (int ch = 0; ch < 2; ++ch) {
            const auto channel = media::Channel(sound, ch);
            EXPECT_NEAR(media::ToneFrequency(channel), c.hz, c.hz * 0.02);
            // Both channels must carry the tone at a real level, not only one of them.
            EXPECT_GT(media::Rms(channel), 0.25);
        }
        EXPECT_NEAR((*decoder)->Duration(), 1.0, 0.1);
    }
}

TEST_F(Decoders, StreamsEndAtTheirLengthAndRewindToTheSameSound) {
    auto decoder = FfmpegDecoder::OpenFile(set_->wav.string());
    ASSERT_TRUE(decoder);
    const auto first = ReadSeconds(**decoder, 2.0);
    // Asking for 2 s of the one-second WAV returns exactly kSampleRate frames, so the stream stops
    // at its length.
    EXPECT_EQ(first.size(), size_t(kSampleRate) * kChannels);
    // Once the stream has ended, further reads return nothing.
    EXPECT_TRUE(ReadSeconds(**decoder, 0.1).empty());
    ASSERT_TRUE((*decoder)->Rewind());
    // Rewind must replay sample-identical output.
    EXPECT_EQ(ReadSeconds(**decoder, 2.0), first);
}

TEST_F(Decoders, ModulesPlayTheirRowsOnceAndRewind) {
    for (const auto& path : {set_->mod, set_->xm, set_->s3m}) {
        SCOPED_TRACE(path.filename().string());
        auto bytes = platform::ReadWholeFile(path);
        ASSERT_TRUE(bytes);
        auto decoder = ModuleDecoder::Open(*bytes, path.string());
        ASSERT_TRUE(decoder) << decoder.error().message;
        EXPECT_GE((*decoder)->Channels(), 2);
        // Asking for 3 s shows that the song stops by itself instead of looping.
        const auto sound = ReadSeconds(**decoder, 3.0);
        // 8 rows of 0.12 s and a short fade.
        const double seconds = double(sound.size() / kChannels) / kSampleRate;
        EXPECT_GE(seconds, 0.96);
        EXPECT_LE(seconds, 1.1);
        EXPECT_GT(media::Rms(media::Channel(sound, 0)), 0.05);
        // No silent stretch may be longer than kSampleRate / 50 frames, which is 20 ms.
        EXPECT_LT(media::LongestQuietRun(media::Channel(sound, 0)), size_t(kSampleRate / 50));
        ASSERT_TRUE((*decoder)->Rewind());
        // The same length after Rewind shows that ended_ was cleared and the song played again
        // from the start.
        EXPECT_EQ(ReadSeconds(**decoder, 3.0).size(), sound.size());
    }
}

TEST_F(Decoders, MidiRendersWithTheInstalledSoundFontAndEnds) {
    const auto soundFont = FindSoundFont(DefaultSoundFonts());
    // The test is skipped, not failed, on machines without a General MIDI sound font.
    if (!soundFont) GTEST_SKIP() << "no General MIDI sound font installed";
    auto bytes = platform::ReadWholeFile(set_->mid);
    ASSERT_TRUE(bytes);
    auto decoder = MidiDecoder::Open(*bytes, *soundFont, "song.mid");
    ASSERT_TRUE(decoder) << decoder.error().message;
    // One second of A440, then the notes and the reverberation ring out before the end.
    const auto sound = ReadSeconds(**decoder, 6.0);
    const double seconds = double(sound.size() / kChannels) / kSampleRate;
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 5.0);
    const auto left = media::Channel(sound, 0);
    // A 0.5 s window starting 0.1 s in, inside the held A440.
    const auto held = std::span(left).subspan(kSampleRate / 10, kSampleRate / 2);
    EXPECT_GT(media::Rms(held), 0.02);
    // 466 Hz and 415 Hz are the semitones next to 440; the note must be at least five times
    // stronger at 440 than at either neighbour.
    EXPECT_GT(media::ToneAmplitude(held, 440), 5 * media::ToneAmplitude(held, 466));
    EXPECT_GT(media::ToneAmplitude(held, 440), 5 * media::ToneAmplitude(held, 415));
    // The MIDI decoder does not support Rewind.
    EXPECT_FALSE((*decoder)->Rewind());
}

// Every bad input must be refused by all three decoders, and the error must quote the name that
// was passed in.
TEST(DecoderErrors, BadInputIsRefusedWithTheFileName) {
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'm', 'u', 's', 'i', 'c', 0, 1, 2, 3, 4, 5, 6};
    const auto mp3 = [] {
        const orv::testing::TempDir dir;
        EXPECT_TRUE(media::WriteEncodedTone(dir / "t.mp3", media::ToneContainer::Mp3, 440, 1.0));
        return *platform::ReadWholeFile(dir / "t.mp3");
    }();
    // The first 300 bytes cut the MP3 inside its first frames.
    const std::vector<uint8_t> truncatedMp3(mp3.begin(), mp3.begin() + 300);
    const auto wav = media::ToneWav(440, 0.1);
    // The first 44 bytes keep the canonical RIFF header but no sample data.
    const std::vector<uint8_t> headerOnlyWav(wav.begin(), wav.begin() + 44);
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"empty", {}}, {"garbage", garbage}, {"MP3 cut inside its first frames", truncatedMp3},
        {"WAV without samples", headerOnlyWav},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stream = FfmpegDecoder::OpenMemory(c.bytes, "bad.mp3");
        ASSERT_FALSE(stream);
        EXPECT_NE(stream.error().message.find("'bad.mp3'"), std::string::npos);
        const auto module = ModuleDecoder::Open(c.bytes, "bad.mod");
        ASSERT_FALSE(module);
        EXPECT_NE(module.error().message.find("'bad.mod'"), std::string::npos);
        // The sound font path does not exist, so only the quoted file name in the message is
        // checked.
        const auto midi = MidiDecoder::Open(c.bytes, "/nonexistent.sf2", "bad.mid");
        ASSERT_FALSE(midi);
        EXPECT_NE(midi.error().message.find("'bad.mid'"), std::string::npos);
    }
    EXPECT_FALSE(FfmpegDecoder::OpenFile("/nonexistent/song.mp3"));
}

// An HLS-style playlist that names another file is saved with an .mp3 name; both the file and
// memory openers must refuse it instead of following the reference.
TEST_F(Decoders, APlaylistIsNeverFollowedToOtherFiles) {
    const orv::testing::TempDir dir;
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + set_->mp3.string() +
                                 "\n#EXT-X-ENDLIST\n";
    ASSERT_TRUE(platform::WriteWholeFile(dir / "list.mp3", std::vector<uint8_t>(playlist.begin(), playlist.end())));
    EXPECT_FALSE(FfmpegDecoder::OpenFile((dir / "list.mp3").string()));
    EXPECT_FALSE(FfmpegDecoder::OpenMemory(std::span(reinterpret_cast<const uint8_t*>(playlist.data()), playlist.size()), "list.mp3"));
}

// a.sf2 is missing and the folder does not count, so b.sf2 wins; with only the first two
// candidates nothing is found.
TEST(SoundFonts, FirstExistingCandidateWins) {
    const orv::testing::TempDir dir;
    ASSERT_TRUE(platform::WriteWholeFile(dir / "b.sf2", std::vector<uint8_t>{1}));
    const std::vector<std::filesystem::path> candidates = {dir / "a.sf2", dir.path(), dir / "b.sf2"};
    EXPECT_EQ(FindSoundFont(candidates), dir / "b.sf2");
    EXPECT_EQ(FindSoundFont(std::span(candidates).first(2)), std::nullopt);
}

}  // namespace
}  // namespace orv::audio_out

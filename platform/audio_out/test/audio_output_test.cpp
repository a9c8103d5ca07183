// platform/audio_out/test/audio_output_test.cpp
// The sound output end to end, captured by SDL's disk driver.
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio_out/audio_output.h"
#include "platform/audio_out/ffmpeg_decoder.h"
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/audio_media.h"
#include "platform/testing/audio_signal.h"

namespace orv::audio_out {
namespace {

namespace media = orv::testing;

// The tests pick SDL's driver through environment variables; TearDown removes them so later tests
// get the default driver.
class AudioOutputTest : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
    orv::testing::TempDir dir_;
};

TEST_F(AudioOutputTest, DiskDriverCapturesTheMixAtFullRate) {
    // SDL's disk driver writes the raw mix to this file; both variables must be set before
    // AudioOutput::Open.
    const auto capture = dir_ / "capture.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    ASSERT_TRUE(platform::WriteWholeFile(dir_ / "tone.wav", media::ToneWav(440, 1.0)));
    Mixer mixer;
    auto tone = FfmpegDecoder::OpenFile((dir_ / "tone.wav").string());
    ASSERT_TRUE(tone);
    mixer.Play(std::move(*tone), true);
    // Left gain is in the low 16 bits and right gain in the high 16 bits: left 65535 is full and
    // right 32768 is about half, which should give about −6 dB on the right.
    mixer.SetVolume(65535u | 32768u << 16);
    {
        // The output lives only inside this block, so it is closed and the capture finished before
        // the file is read below.
        auto output = AudioOutput::Open(mixer);
        ASSERT_TRUE(output) << output.error().message;
        EXPECT_EQ((*output)->Driver(), "disk");
        EXPECT_EQ((*output)->FallbackReason(), "");
        // 400 ms of playback gives the driver time to write at least the 0.2 s checked below.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    const auto raw = platform::ReadWholeFile(capture);
    ASSERT_TRUE(raw);
    // kSampleRate / 5 frames is 0.2 s, and each frame is 4 bytes: two 16-bit samples.
    ASSERT_GE(raw->size(), size_t(kSampleRate / 5) * 4);
    // The raw bytes are read as interleaved 16-bit samples, two per frame.
    const std::span samples(reinterpret_cast<const int16_t*>(raw->data()), raw->size() / 2);
    const auto left = media::Channel(samples, 0), right = media::Channel(samples, 1);
    EXPECT_NEAR(media::ToneFrequency(left), 440, 440 * 0.02);
    EXPECT_NEAR(20 * std::log10(media::Peak(right) / media::Peak(left)), -6.0, 0.5);
}

// An unknown driver name must not fail Open; it falls back to the dummy driver and gives a reason.
TEST_F(AudioOutputTest, AnUnusableDriverFallsBackToSilence) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Mixer mixer;
    auto output = AudioOutput::Open(mixer);
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ((*output)->Driver(), "dummy");
    EXPECT_NE((*output)->FallbackReason(), "");
    // The first output is released before a second one is opened on the same mixer.
    output->reset();
    // The output opens again after a fallback, also with the default driver (on a machine
    // without a sound card that is another fallback).
    ::unsetenv("SDL_AUDIODRIVER");
    auto again = AudioOutput::Open(mixer);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_NE((*again)->Driver(), "");
    // Whatever driver opens, a fallback reason exists exactly when the driver is the dummy one.
    EXPECT_EQ((*again)->Driver() == "dummy", !(*again)->FallbackReason().empty());
}

}  // namespace
}  // namespace orv::audio_out

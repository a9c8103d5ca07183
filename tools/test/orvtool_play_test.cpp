// tools/test/orvtool_play_test.cpp
// Runs 'orvtool play' with SDL's disk driver and checks what reached the sound output.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/audio_media.h"
#include "platform/testing/media_set_suite.h"
#include "platform/testing/audio_signal.h"

namespace {

namespace media = orv::testing;

// Result of one run. Play sets every field: exitCode always, and left and right only when a
// capture file was read, so they stay empty when no audio was written.
struct Capture {
    int exitCode = -1;
    std::string err;
    std::vector<float> left, right;
};

class OrvtoolPlay : public media::MediaSetSuite {
protected:
    // Plays `args` through the disk driver; returns the exit code, the errors and the capture.
    Capture Play(const std::string& args) {
        // The old capture is removed first, so a run that writes no audio leaves the channels
        // empty rather than holding the previous case's samples.
        const auto raw = *dir_ / "capture.raw";
        const auto errFile = *dir_ / "stderr.txt";
        std::filesystem::remove(raw);
        // The variables before the command send SDL's output into the raw file. Stdout is thrown
        // away and stderr is kept in a file so its messages can be matched.
        const std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw.string() + " " +
                                    ORVTOOL + " play " + args + " 2>" + errFile.string() + " >/dev/null";
        const int status = std::system(command.c_str());
        Capture c;
        // A run ended by a signal reports 128, a code no case expects, so it fails the exit-code
        // checks.
        c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (auto err = orv::platform::ReadWholeFile(errFile)) c.err.assign(err->begin(), err->end());
        if (auto bytes = orv::platform::ReadWholeFile(raw)) {
            // The capture is read as 16-bit samples, and bytes / 2 drops any odd trailing byte;
            // media::Channel then takes index 0 and 1 as left and right.
            const std::span samples(reinterpret_cast<const int16_t*>(bytes->data()), bytes->size() / 2);
            c.left = media::Channel(samples, 0);
            c.right = media::Channel(samples, 1);
        }
        return c;
    }

};

TEST_F(OrvtoolPlay, EveryFormatReachesTheOutput) {
    struct Case { std::filesystem::path path; double hz; };
    const Case cases[] = {
        {set_->wav, media::kWavHz}, {set_->mp3, media::kMp3Hz}, {set_->asf, media::kAsfHz},
        {set_->mid, 0}, {set_->mod, 0}, {set_->xm, 0}, {set_->s3m, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const Capture capture = Play(c.path.string() + " --seconds 0.3");
        EXPECT_EQ(capture.exitCode, 0) << capture.err;
        // 0.3 s was asked for, but only more than 44100 / 5 = 8820 samples (0.2 s at 44100 Hz) are
        // required, which leaves margin.
        ASSERT_GT(capture.left.size(), 44100u / 5);
        EXPECT_GT(media::Peak(capture.left), 0.05);
        // MIDI and tracker cases carry hz 0 and get only the peak check. A tone is checked within
        // 2%, so a 1000 Hz tone passes from 980 to 1020 Hz.
        if (c.hz > 0) {
            EXPECT_NEAR(media::ToneFrequency(capture.left), c.hz, c.hz * 0.02);
        }
    }
}

TEST_F(OrvtoolPlay, VolumeSetsEachChannel) {
    const Capture half = Play(set_->wav.string() + " --seconds 0.4 --volume 32768,65535");
    ASSERT_EQ(half.exitCode, 0) << half.err;
    // 32768 of 65535 is about half, and 20·log10(0.5) ≈ −6.02 dB, so left must peak 6 dB below
    // right, within 0.5 dB.
    EXPECT_NEAR(20 * std::log10(media::Peak(half.left) / media::Peak(half.right)), -6.0, 0.5);
    const Capture muted = Play(set_->wav.string() + " --seconds 0.3 --volume 0,0");
    ASSERT_EQ(muted.exitCode, 0) << muted.err;
    // This makes sure the zero peaks come from silent samples and not from an empty capture.
    ASSERT_FALSE(muted.left.empty());
    EXPECT_EQ(media::Peak(muted.left), 0.0);
    EXPECT_EQ(media::Peak(muted.right), 0.0);
}

TEST_F(OrvtoolPlay, ModulesEndByThemselves) {
    // There is no --seconds here, so the run must end on its own when the module finishes.
    const Capture capture = Play(set_->mod.string());
    EXPECT_EQ(capture.exitCode, 0) << capture.err;
    EXPECT_GT(media::Peak(capture.left), 0.05);
}

TEST_F(OrvtoolPlay, BadFilesAndUsageAreReported) {
    ASSERT_TRUE(orv::platform::WriteWholeFile(*dir_ / "garbage.mod", std::vector<uint8_t>(999, 7)));
    ASSERT_TRUE(orv::platform::WriteWholeFile(*dir_ / "empty.mp3", std::vector<uint8_t>{}));
    struct Case { std::string args; int exitCode; const char* message; };
    const Case cases[] = {
        {(*dir_ / "garbage.mod").string(), 1, "invalid mUsic moDule"},
        {(*dir_ / "empty.mp3").string(), 1, "empty.mp3"},
        {(*dir_ / "missing.wav").string(), 1, "missing.wav': no such file"},
        {"", 2, "no file given"},
        {set_->wav.string() + " --volume 70000,1", 2, "--volume needs two numbers"},
        {set_->wav.string() + " --seconds -1", 2, "--seconds needs a positive number"},
        {set_->wav.string() + " --loud", 2, "unknown option '--loud'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Capture capture = Play(c.args);
        // Unreadable files expect exit 1 and usage errors expect 2; the message only has to appear
        // somewhere in stderr.
        EXPECT_EQ(capture.exitCode, c.exitCode);
        EXPECT_NE(capture.err.find(c.message), std::string::npos) << capture.err;
    }
    EXPECT_EQ(Play("--help").exitCode, 0);
}

}  // namespace

// audio/test/music_test_support.h
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/music_player.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/audio_media.h"
#include "platform/testing/media_set_suite.h"
#include "platform/testing/audio_signal.h"

namespace orv::audio {

// How the prompter logs the message box of a module that will not load.
inline const std::string kInvalidModuleBox = "message|Message|invalid mUsic moDule";

// A player on a mixer that the test pulls by hand, with a clock that advances with the frames
// pulled, in frames of 1/60 s as a running program would.
class MusicFixture : public orv::testing::MediaSetSuite {
protected:
    static constexpr int kFrame = 735;  // 1/60 s

    // Pulls `seconds` of output; each frame is mixed, then the clock advances, then `perFrame`
    // runs (the player's Update unless told otherwise). Returns interleaved stereo.
    template <class PerFrame>
    std::vector<float> Pull(double seconds, PerFrame perFrame) {
        const size_t frames = size_t(seconds * 60 + 0.5);
        std::vector<float> out(frames * kFrame * 2);
        for (size_t i = 0; i < frames; ++i) {
            mixer_.MixFloat(std::span(out).subspan(i * kFrame * 2, kFrame * 2));
            now_ += kFrame / 44100.0;
            perFrame();
        }
        return out;
    }
    std::vector<float> Pull(double seconds) {
        return Pull(seconds, [this] { player_.Update(); });
    }

    std::string Path(const std::filesystem::path& p) const { return p.string(); }

    // The questions put to the user from the `from`th on.
    std::vector<std::string> PromptsSince(size_t from) const {
        return {prompter_.Log().begin() + std::ptrdiff_t(from), prompter_.Log().end()};
    }

    double now_ = 1000;
    audio_out::Mixer mixer_;
    platform::ScriptedPrompter prompter_;
    MusicPlayer player_{mixer_, prompter_, [this] { return now_; }};
};

}  // namespace orv::audio

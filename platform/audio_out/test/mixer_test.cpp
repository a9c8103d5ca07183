// platform/audio_out/test/mixer_test.cpp
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio_out/mixer.h"
#include "platform/testing/audio_signal.h"

namespace orv::audio_out {
namespace {

namespace media = orv::testing;

// A sine of `frames` frames at `hz` and `amplitude` in both channels; counts its rewinds.
class Sine final : public Decoder {
public:
    Sine(double hz, double amplitude, size_t frames, int* rewinds = nullptr)
        : hz_(hz), amplitude_(amplitude), frames_(frames), rewinds_(rewinds) {}
    size_t Read(std::span<float> out) override {
        const size_t n = std::min(out.size() / kChannels, frames_ - at_);
        for (size_t i = 0; i < n; ++i, ++at_)
            out[i * 2] = out[i * 2 + 1] = float(amplitude_ * std::sin(2 * M_PI * hz_ * double(at_) / kSampleRate));
        return n;
    }
    bool Rewind() override {
        at_ = 0;
        if (rewinds_) ++*rewinds_;
        return true;
    }

private:
    double hz_, amplitude_;
    size_t frames_, at_ = 0;
    int* rewinds_;
};

std::vector<int16_t> MixFrames(Mixer& mixer, size_t frames) {
    std::vector<int16_t> out(frames * kChannels);
    mixer.Mix(out);
    return out;
}

double Decibels(double a, double b) { return 20 * std::log10(a / b); }

TEST(Mixer, VolumeIsAGainPerChannelAndMuteGivesZeros) {
    Mixer mixer;
    mixer.Play(std::make_unique<Sine>(440, 0.5, 1 << 20), false);
    mixer.SetVolume(32768u | 65535u << 16);
    const auto half = MixFrames(mixer, kSampleRate / 2);
    const double left = media::Rms(media::Channel(half, 0)), right = media::Rms(media::Channel(half, 1));
    EXPECT_NEAR(Decibels(left, right), -6.0, 0.5);
    EXPECT_NEAR(right, 0.5 / std::sqrt(2.0), 0.01);

    mixer.SetVolume(0);
    const auto muted = MixFrames(mixer, 4096);
    EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(mixer.Volume(), 0u);
}

TEST(Mixer, VoicesAddUpAndClipInsteadOfWrapping) {
    Mixer mixer;
    mixer.Play(std::make_unique<Sine>(440, 0.8, 1 << 20), false);
    mixer.Play(std::make_unique<Sine>(440, 0.8, 1 << 20), false);
    const auto out = MixFrames(mixer, kSampleRate / 10);
    const auto left = media::Channel(out, 0);
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.99);
    EXPECT_NEAR(media::ToneFrequency(left), 440, 440 * 0.02);  // a wrap would add crossings
}

TEST(Mixer, LoopingVoicesRestartWithoutAGapAndOthersEnd) {
    Mixer mixer;
    int rewinds = 0;
    // 1000 frames is not a divisor of the 4096-frame pulls: loops fall inside a pull.
    const auto looping = mixer.Play(std::make_unique<Sine>(441, 0.5, 1000, &rewinds), true);
    const auto once = mixer.Play(std::make_unique<Sine>(882, 0.5, 1000), false);
    std::vector<float> out(4096 * kChannels);
    mixer.MixFloat(out);
    mixer.MixFloat(out);
    EXPECT_EQ(rewinds, 8);
    EXPECT_TRUE(mixer.IsPlaying(looping));
    EXPECT_FALSE(mixer.IsPlaying(once));
    EXPECT_EQ(mixer.VoiceCount(), 2u);  // the ended voice stays until it is stopped
    EXPECT_LT(media::LongestQuietRun(media::Channel(out, 0)), 3u);

    mixer.Stop(once);
    mixer.Stop(once);
    EXPECT_EQ(mixer.VoiceCount(), 1u);
    mixer.StopAll();
    EXPECT_EQ(mixer.VoiceCount(), 0u);
    EXPECT_FALSE(mixer.IsPlaying(looping));
}

TEST(Mixer, AnEmptyLoopingStreamEndsInsteadOfSpinning) {
    Mixer mixer;
    const auto empty = mixer.Play(std::make_unique<Sine>(440, 0.5, 0), true);
    const auto out = MixFrames(mixer, 512);
    EXPECT_FALSE(mixer.IsPlaying(empty));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(mixer.Play(nullptr, true), 0u);
}

// A decoder whose Read waits at a gate until the test opens it; it records whether it was
// destroyed and fails the test when that happens in the middle of a Read.
class GatedDecoder final : public Decoder {
public:
    GatedDecoder(std::latch& entered, std::latch& gate, std::atomic<bool>& destroyed)
        : entered_(entered), gate_(gate), destroyed_(destroyed) {}
    ~GatedDecoder() override {
        EXPECT_FALSE(reading_.load()) << "decoder freed while it was being read";
        destroyed_ = true;
    }
    size_t Read(std::span<float> out) override {
        reading_ = true;
        entered_.count_down();
        gate_.wait();
        std::fill(out.begin(), out.end(), 0.25f);
        reading_ = false;
        return out.size() / kChannels;
    }
    bool Rewind() override { return true; }

private:
    std::latch& entered_;
    std::latch& gate_;
    std::atomic<bool>& destroyed_;
    std::atomic<bool> reading_{false};
};

TEST(Mixer, ControlsDoNotWaitForADecodeAndAStoppedDecoderOutlivesItsRead) {
    struct Case { const char* what; bool stopAll; };
    for (const Case c : {Case{"Stop", false}, Case{"StopAll", true}}) {
        SCOPED_TRACE(c.what);
        Mixer mixer;
        std::latch entered(1), gate(1);
        std::atomic<bool> destroyed{false};
        const auto gated = mixer.Play(std::make_unique<GatedDecoder>(entered, gate, destroyed), true);
        std::vector<int16_t> out(256 * kChannels);
        std::thread audio([&] { mixer.Mix(out); });
        entered.wait();

        // Every control runs while the audio thread is inside Read. A mixer that held its lock
        // over the decode would keep them waiting: they get a deadline instead of hanging the run.
        Mixer::VoiceId next = 0;
        auto controls = std::async(std::launch::async, [&] {
            EXPECT_TRUE(mixer.IsPlaying(gated));
            next = mixer.Play(std::make_unique<Sine>(440, 0.5, 1 << 20), false);
            EXPECT_EQ(mixer.VoiceCount(), 2u);
            if (c.stopAll) mixer.StopAll();
            else mixer.Stop(gated);
            EXPECT_FALSE(mixer.IsPlaying(gated));
            EXPECT_EQ(mixer.VoiceCount(), c.stopAll ? 0u : 1u);
            EXPECT_FALSE(destroyed.load()) << "freed while Read still runs";
        });
        const bool returned = controls.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        gate.count_down();
        audio.join();
        controls.wait();
        EXPECT_TRUE(returned) << "the controls waited for the decode";
        EXPECT_TRUE(destroyed.load());
        // The stopped voice's last read still reaches this output; later ones hold only the rest.
        EXPECT_EQ(out[0], int16_t(std::lrint(0.25f * 32767.0f)));
        EXPECT_EQ(mixer.IsPlaying(next), !c.stopAll);
        EXPECT_EQ(media::Peak(media::Channel(MixFrames(mixer, 256), 0)) > 0, !c.stopAll);
    }
}

}  // namespace
}  // namespace orv::audio_out

// platform/audio_out/mixer.h
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio_out/decoder.h"

namespace orv::audio_out {

// Sums any number of playing decoders into 16-bit stereo and applies the output volume. The
// audio thread calls Mix(); every other operation may come from any thread at the same time and
// never waits for a decoder: Mix decodes with the voice list unlocked.
class Mixer {
public:
    using VoiceId = uint64_t;  // 0 is never a voice

    Mixer();
    ~Mixer();

    // Starts `decoder` from its current position. A looping voice goes back to the start at the
    // end of its stream with no gap; a voice that does not loop ends there.
    VoiceId Play(std::unique_ptr<Decoder> decoder, bool loop);

    // Removes the voice, whether it still plays or has ended; it is gone from VoiceCount() at
    // once. Its decoder is freed here, or by Mix when Mix is reading it at the time. Unknown ids
    // are ignored.
    void Stop(VoiceId id);
    void StopAll();

    // True while the voice exists and has not reached its end.
    bool IsPlaying(VoiceId id) const;

    // Voices held, playing or ended but not yet stopped.
    size_t VoiceCount() const;

    // Output volume: the first (left) channel in the low 16 bits, the second (right) in the high
    // 16 bits, each 0 (silent) to 65535 (unchanged).
    void SetVolume(uint32_t volume) { volume_.store(volume); }
    uint32_t Volume() const { return volume_.load(); }

    // Fills `out` (interleaved stereo, an even number of samples) with the next frames of all
    // voices, clipped to 16 bits.
    void Mix(std::span<int16_t> out);

    // The same before the conversion to 16 bits (the volume applied, nothing clipped).
    void MixFloat(std::span<float> out);

private:
    // Shared between the voice list and a Mix in progress, so that the last of them to let go
    // frees the decoder. Only Mix touches the decoder, under pullMutex_.
    struct Voice {
        Voice(VoiceId id, std::unique_ptr<Decoder> decoder, bool loop)
            : id(id), decoder(std::move(decoder)), loop(loop) {}
        const VoiceId id;
        const std::unique_ptr<Decoder> decoder;
        const bool loop;
        std::atomic<bool> ended{false};  // set by Mix once the stream is over
    };
    // Adds the next frames of `voice` to `sum`; marks it ended when its stream is over.
    void Pull(Voice& voice, std::span<float> sum);

    mutable std::mutex mutex_;  // guards voices_ and nextId_, never held while decoding
    std::vector<std::shared_ptr<Voice>> voices_;
    VoiceId nextId_ = 1;
    std::mutex pullMutex_;  // guards pulling_ and scratch_: one MixFloat at a time
    std::vector<std::shared_ptr<Voice>> pulling_;
    std::vector<float> scratch_;
    std::mutex outputMutex_;  // guards sum_
    std::vector<float> sum_;
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};
};

}  // namespace orv::audio_out

// platform/audio_out/mixer.cpp
#include "platform/audio_out/mixer.h"

#include <algorithm>
#include <cmath>

namespace orv::audio_out {

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

Mixer::VoiceId Mixer::Play(std::unique_ptr<Decoder> decoder, bool loop) {
    if (!decoder) return 0;
    std::lock_guard lock(mutex_);
    const VoiceId id = nextId_++;
    voices_.push_back(std::make_shared<Voice>(id, std::move(decoder), loop));
    return id;
}

void Mixer::Stop(VoiceId id) {
    std::shared_ptr<Voice> doomed;  // released after the lock, freeing the decoder unless Mix holds it
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(voices_.begin(), voices_.end(), [&](const auto& v) { return v->id == id; });
        if (it == voices_.end()) return;
        doomed = std::move(*it);
        voices_.erase(it);
    }
}

void Mixer::StopAll() {
    std::vector<std::shared_ptr<Voice>> doomed;
    {
        std::lock_guard lock(mutex_);
        doomed.swap(voices_);
    }
}

bool Mixer::IsPlaying(VoiceId id) const {
    std::lock_guard lock(mutex_);
    for (const auto& v : voices_)
        if (v->id == id) return !v->ended.load();
    return false;
}

size_t Mixer::VoiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void Mixer::Pull(Voice& voice, std::span<float> sum) {
    const size_t frames = sum.size() / kChannels;
    if (scratch_.size() < sum.size()) scratch_.resize(sum.size());
    size_t filled = 0;
    bool rewound = false;
    while (filled < frames) {
        const size_t n = voice.decoder->Read(std::span(scratch_).subspan(filled * kChannels, (frames - filled) * kChannels));
        filled += n;
        if (filled == frames) break;
        // The stream is over. A looping voice starts again unless the stream proved empty.
        if (!voice.loop || (rewound && n == 0) || !voice.decoder->Rewind()) {
            voice.ended.store(true);
            break;
        }
        rewound = true;
    }
    for (size_t i = 0; i < filled * kChannels; ++i) sum[i] += scratch_[i];
}

void Mixer::MixFloat(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    {
        std::lock_guard pullLock(pullMutex_);
        {
            // The voices to pull are taken under the lock; decoding runs without it, so Play and
            // Stop go on meanwhile. A voice stopped now lives on in pulling_ until it is read.
            std::lock_guard lock(mutex_);
            for (const auto& v : voices_)
                if (!v->ended.load()) pulling_.push_back(v);
        }
        for (const auto& v : pulling_) Pull(*v, out);
        pulling_.clear();  // may free the decoders of voices stopped during the pull
    }
    const uint32_t volume = volume_.load();
    const float gain[2] = {float(volume & 0xFFFF) / 65535.0f, float(volume >> 16) / 65535.0f};
    for (size_t i = 0; i < out.size(); ++i) out[i] *= gain[i % 2];
}

void Mixer::Mix(std::span<int16_t> out) {
    std::lock_guard lock(outputMutex_);
    if (sum_.size() < out.size()) sum_.resize(out.size());
    const std::span<float> sum(sum_.data(), out.size());
    MixFloat(sum);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(std::lrint(std::clamp(sum[i] * 32767.0f, -32768.0f, 32767.0f)));
}

}  // namespace orv::audio_out

// platform/audio_out/audio_output.h
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_out/mixer.h"
#include "platform/result.h"

namespace orv::audio_out {

// The sound device: 44100 Hz, 16-bit stereo, fed by a Mixer from SDL's audio thread. When the
// chosen driver cannot open a device (a machine without a sound card), SDL's "dummy" driver takes
// its place, so the program runs on silently. SDL_AUDIODRIVER and SDL_DISKAUDIOFILE choose the
// driver as usual (the "disk" driver writes the output to a file).
class AudioOutput {
public:
    // Opens the device and starts pulling from `mixer`, which must outlive the output. An Error
    // only when not even the dummy driver works.
    static Result<std::unique_ptr<AudioOutput>> Open(Mixer& mixer);
    ~AudioOutput();

    // The SDL driver in use ("alsa", "pulseaudio", "disk", "dummy", ...).
    const std::string& Driver() const { return driver_; }

    // The reason the first driver failed when the output fell back to the dummy driver; empty
    // otherwise.
    const std::string& FallbackReason() const { return fallbackReason_; }

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

private:
    AudioOutput() = default;
    static void Callback(void* user, uint8_t* stream, int length);

    Mixer* mixer_ = nullptr;
    uint32_t device_ = 0;
    std::string driver_;
    std::string fallbackReason_;
};

}  // namespace orv::audio_out

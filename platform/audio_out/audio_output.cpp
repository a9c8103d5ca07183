// platform/audio_out/audio_output.cpp
#include "platform/audio_out/audio_output.h"

#include <SDL.h>

namespace orv::audio_out {
namespace {

constexpr Uint16 kBufferFrames = 1024;

// Opens a device on the audio driver SDL has initialised; 0 on failure.
SDL_AudioDeviceID OpenDevice(void* user, SDL_AudioCallback callback) {
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kBufferFrames;
    want.callback = callback;
    want.userdata = user;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really runs at.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

}  // namespace

Result<std::unique_ptr<AudioOutput>> AudioOutput::Open(Mixer& mixer) {
    std::unique_ptr<AudioOutput> output(new AudioOutput());
    output->mixer_ = &mixer;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        output->device_ = OpenDevice(output.get(), Callback);
        if (output->device_ == 0) {
            output->fallbackReason_ = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    } else {
        output->fallbackReason_ = SDL_GetError();
    }
    if (output->device_ == 0) {
        if (SDL_AudioInit("dummy") != 0)
            return Error{std::string("cannot start the sound output: ") + SDL_GetError()};
        output->device_ = OpenDevice(output.get(), Callback);
        if (output->device_ == 0) {
            const std::string reason = SDL_GetError();
            SDL_AudioQuit();
            return Error{"cannot open a sound device: " + reason};
        }
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    output->driver_ = driver ? driver : "";
    SDL_PauseAudioDevice(output->device_, 0);
    return output;
}

AudioOutput::~AudioOutput() {
    SDL_CloseAudioDevice(device_);
    // The dummy driver was started on its own, the first driver through the subsystem.
    if (fallbackReason_.empty()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        SDL_AudioQuit();
    }
}

void AudioOutput::Callback(void* user, uint8_t* stream, int length) {
    auto* self = static_cast<AudioOutput*>(user);
    self->mixer_->Mix(std::span(reinterpret_cast<int16_t*>(stream), size_t(length) / sizeof(int16_t)));
}

}  // namespace orv::audio_out

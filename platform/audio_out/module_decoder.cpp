// platform/audio_out/module_decoder.cpp
#include "platform/audio_out/module_decoder.h"

#include <libopenmpt/libopenmpt.h>

namespace orv::audio_out {

// Frees the libopenmpt module; Open only builds a decoder around a module that was created
// successfully, so `module_` is not null here.
ModuleDecoder::~ModuleDecoder() { openmpt_module_destroy(module_); }

Result<std::unique_ptr<ModuleDecoder>> ModuleDecoder::Open(std::span<const uint8_t> bytes,
                                                          const std::string& name) {
    // Empty input is refused before libopenmpt is called, and the message names the file.
    if (bytes.empty()) return Error{"'" + name + "': the file is empty"};
    int error = 0;
    const char* message = nullptr;
    // The log and error callbacks keep libopenmpt quiet, so the failure text arrives only through
    // `message`.
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, &error, &message, nullptr);
    // The text is copied into a std::string before it is freed; without a message from libopenmpt
    // a generic reason is used.
    std::string reason = message ? message : "not a module libopenmpt can read";
    openmpt_free_string(message);
    if (!module) return Error{"'" + name + "': " + reason};
    return std::unique_ptr<ModuleDecoder>(new ModuleDecoder(module));
}

// Fills `out` with interleaved stereo float frames at kSampleRate and returns how many frames it
// wrote. It loops because libopenmpt may return fewer frames than asked. A return of 0 sets
// ended_, and after that Read returns 0 without touching the module until Rewind is called.
size_t ModuleDecoder::Read(std::span<float> out) {
    const size_t frames = out.size() / kChannels;
    size_t done = 0;
    while (!ended_ && done < frames) {
        const size_t n = openmpt_module_read_interleaved_float_stereo(
            module_, kSampleRate, frames - done, out.data() + done * kChannels);
        if (n == 0) ended_ = true;
        done += n;
    }
    return done;
}

// Seeks to 0 s and clears ended_ so that Read plays the song again; it reports success every time.
bool ModuleDecoder::Rewind() {
    openmpt_module_set_position_seconds(module_, 0.0);
    ended_ = false;
    return true;
}

// This is the module's own channel count, not the two-channel output that Read produces.
int ModuleDecoder::Channels() const { return openmpt_module_get_num_channels(module_); }

}  // namespace orv::audio_out

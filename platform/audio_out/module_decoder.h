// platform/audio_out/module_decoder.h
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/audio_out/decoder.h"
#include "platform/result.h"

struct openmpt_module;

namespace orv::audio_out {

// Tracker modules (MOD, XM, S3M and the other formats libopenmpt knows), played once from the
// first order to the end of the song.
class ModuleDecoder final : public Decoder {
public:
    ~ModuleDecoder() override;

    // Loads the module from `bytes`; `name` is used in messages. An Error when it is no module.
    static Result<std::unique_ptr<ModuleDecoder>> Open(std::span<const uint8_t> bytes,
                                                      const std::string& name);

    size_t Read(std::span<float> out) override;
    bool Rewind() override;

    // Number of channels of the song (what older players opened as voices).
    int Channels() const;

private:
    explicit ModuleDecoder(openmpt_module* module) : module_(module) {}
    openmpt_module* module_;
    bool ended_ = false;
};

}  // namespace orv::audio_out

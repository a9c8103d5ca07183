// platform/audio_out/midi_decoder.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_out/decoder.h"
#include "platform/result.h"

namespace orv::audio_out {

// Where General MIDI sound fonts are installed by the distribution, most wanted first.
std::vector<std::filesystem::path> DefaultSoundFonts();

// The first of `candidates` that exists; nullopt when none does.
std::optional<std::filesystem::path> FindSoundFont(std::span<const std::filesystem::path> candidates);

// Standard MIDI files rendered by fluidsynth with a General MIDI sound font; played once.
class MidiDecoder final : public Decoder {
public:
    ~MidiDecoder() override;

    // Loads the sound font and the MIDI file held in `bytes`; `name` is used in messages.
    static Result<std::unique_ptr<MidiDecoder>> Open(std::span<const uint8_t> bytes,
                                                    const std::filesystem::path& soundFont,
                                                    const std::string& name);

    size_t Read(std::span<float> out) override;
    // A MIDI file plays once: going back is not offered.
    bool Rewind() override { return false; }

private:
    struct State;
    explicit MidiDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace orv::audio_out

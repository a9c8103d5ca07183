// platform/audio_out/decoder.h
#pragma once

#include <cstddef>
#include <span>

namespace orv::audio_out {

// The one format everything is mixed in: 44100 frames per second, two interleaved channels.
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

// A source of sound in the mixing format, read from its start towards its end.
class Decoder {
public:
    virtual ~Decoder() = default;

    // Writes the next frames as interleaved stereo floats (about -1..1) into `out`, whose size is
    // a multiple of two, and returns the number of frames written. Fewer frames than fit come back
    // only at the end of the stream; every later call returns 0 until Rewind().
    virtual size_t Read(std::span<float> out) = 0;

    // Goes back to the first frame; false when the stream cannot go back.
    virtual bool Rewind() = 0;
};

}  // namespace orv::audio_out

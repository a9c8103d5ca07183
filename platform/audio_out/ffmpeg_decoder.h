// platform/audio_out/ffmpeg_decoder.h
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/audio_out/decoder.h"
#include "platform/result.h"

namespace orv::audio_out {

// MP3, ASF (WMA) and WAV through libavformat and libavcodec, resampled by libswresample to the
// mixing format. Only these three containers are probed, so a file can never make the decoder
// follow a playlist or open another file or a network address. Streams other than the best
// audio stream (for example the video of an ASF file) are skipped.
class FfmpegDecoder final : public Decoder {
public:
    ~FfmpegDecoder() override;

    // Opens the file; an Error naming it and the problem when it holds no decodable audio.
    static Result<std::unique_ptr<FfmpegDecoder>> OpenFile(const std::string& path);

    // Opens a copy of `bytes`; `name` is used in messages.
    static Result<std::unique_ptr<FfmpegDecoder>> OpenMemory(std::span<const uint8_t> bytes,
                                                            const std::string& name);

    size_t Read(std::span<float> out) override;
    bool Rewind() override;

    // The stream's duration in seconds as the container gives it; 0 when unknown.
    double Duration() const;

private:
    struct State;
    explicit FfmpegDecoder(std::unique_ptr<State> state);
    static Result<std::unique_ptr<FfmpegDecoder>> Finish(std::unique_ptr<State> state,
                                                         const std::string& name);
    bool Refill();

    std::unique_ptr<State> s_;
};

}  // namespace orv::audio_out

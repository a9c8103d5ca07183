// platform/video/video_encoder.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gfx/types.h"
#include "platform/result.h"

namespace orv::video {

// Writes RGBA frames to a video file through the ffmpeg libraries. The container comes from the
// extension: `.mp4` holds H.264 (libx264; MPEG-4 Part 2 when that encoder is missing), `.webm`
// holds VP9 (libvpx-vp9; VP8 when missing). Frames are converted to YUV 4:2:0 (BT.601, limited
// range). That format needs even sizes, so an odd width or height is padded by one column or row
// that repeats the last one: a 63x47 source makes a 64x48 video.
//
// The file is written under a temporary name in the target's folder and renamed over the target
// by Finish, so a failure at any step leaves no partial file (and an older target untouched).
class VideoEncoder {
public:
    // Creates the encoder for frames of `width` x `height` (1..8192) at `framesPerSecond`
    // (above 0, at most 1000). Errors name the file: an unsupported extension (the message lists
    // the supported ones), a folder that cannot be written, an encoder that refuses the settings.
    static Result<std::unique_ptr<VideoEncoder>> Open(const std::filesystem::path& path, uint32_t width,
                                                      uint32_t height, double framesPerSecond);

    // Finishes the file when Finish was not called and nothing failed; otherwise discards it.
    // Never throws.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Encodes one frame; it must have the size given to Open. After an error the file is
    // discarded and every later call returns the same error.
    Status AddFrame(const gfx::Image& rgba);

    // Flushes the encoder, writes the container's trailer and renames the file into place. A video
    // without frames is refused and leaves no file. Calling it again returns the first outcome.
    Status Finish();

    // The ffmpeg encoder in use, e.g. "libx264" or "libvpx-vp9".
    std::string codecName() const;

    // The encoded size: the frame size rounded up to even numbers.
    uint32_t encodedWidth() const;
    uint32_t encodedHeight() const;

private:
    struct State;
    explicit VideoEncoder(std::unique_ptr<State> state);

    std::unique_ptr<State> s_;
};

}  // namespace orv::video

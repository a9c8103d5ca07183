// platform/video/video_encoder.cpp
#include "platform/video/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace orv::video {
namespace {

namespace fs = std::filesystem;

// Open enforces these limits, and its messages quote 8192 and 1000 literally, so changing them
// needs both places changed.
constexpr uint32_t kMaxEdge = 8192;
constexpr double kMaxFramesPerSecond = 1000.0;

// A container and the encoders tried for it, best first.
struct Container {
    const char* extension;
    const char* muxer;
    const char* encoders[2];
};
// Open picks an entry by a case-insensitive extension match, and Start tries the encoders in order
// and keeps the first one present.
constexpr Container kContainers[] = {
    {".mp4", "mp4", {"libx264", "mpeg4"}},
    {".webm", "webm", {"libvpx-vp9", "libvpx"}},
};

std::string Describe(int code) {
    // Zero-filling the buffer keeps the returned text terminated even when av_strerror cannot
    // describe the code.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// ffmpeg reports only errors; a quieter level set elsewhere in the process is kept.
void QuietLibraries() {
    // Only lowers verbosity. A level already at AV_LOG_ERROR or below is left as it is.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
}

mode_t NewFileMode() {
    // The umask can only be read by setting it, so it is set to 0 and immediately restored. A mask
    // of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Preview quality that two cores keep up with.
void SetQuality(AVCodecContext& codec, const std::string& encoder) {
    // Each encoder has its own options. The final branch covers the remaining encoder in
    // kContainers, mpeg4, with a fixed quantiser.
    if (encoder == "libx264") {
        av_opt_set(codec.priv_data, "preset", "veryfast", 0);
        av_opt_set(codec.priv_data, "crf", "23", 0);
    } else if (encoder == "libvpx-vp9") {
        av_opt_set(codec.priv_data, "deadline", "realtime", 0);
        av_opt_set(codec.priv_data, "cpu-used", "8", 0);
        av_opt_set(codec.priv_data, "crf", "32", 0);
        codec.bit_rate = 0;  // constant quality
    } else if (encoder == "libvpx") {
        av_opt_set(codec.priv_data, "deadline", "realtime", 0);
        av_opt_set(codec.priv_data, "cpu-used", "8", 0);
        av_opt_set(codec.priv_data, "crf", "10", 0);
        // VP8's constant quality needs a ceiling: about 0.2 bit per pixel.
        codec.bit_rate = int64_t(double(codec.width) * codec.height * av_q2d(codec.framerate) * 0.2);
    } else {
        codec.flags |= AV_CODEC_FLAG_QSCALE;
        // Together with AV_CODEC_FLAG_QSCALE this asks for quantiser 4 on every frame.
        codec.global_quality = FF_QP2LAMBDA * 4;
    }
}

}  // namespace

// Holds every ffmpeg handle and the temporary path; VideoEncoder forwards to it. Start sets it up,
// Add runs per frame, and Close ends it. `done` turns true exactly once, through Discard or a
// successful Finish.
struct VideoEncoder::State {
    fs::path target;
    // A non-empty value means the temporary file exists and is still to be removed or renamed.
    std::string temp;  // the file being written, beside the target
    std::string encoder;
    uint32_t width = 0, height = 0;                // frames as given
    uint32_t encodedWidth = 0, encodedHeight = 0;  // rounded up to even
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;  // owned by `format`
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> padded;  // an odd-sized frame with its last column and row repeated
    int64_t frames = 0;
    bool done = false;  // finished or failed; `outcome` holds which
    Status outcome;

    // Close clears `temp` after the rename, so a finished video is never unlinked here.
    ~State() {
        Release();
        if (!temp.empty()) ::unlink(temp.c_str());
    }

    // Every handle is nulled after freeing, so Release can run again from Discard or the
    // destructor without freeing twice. The output file is closed only if Start got as far as
    // opening it.
    void Release() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(sws);
        sws = nullptr;
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
    }

    // Every error starts with the target path, which the tests check with Contains.
    Error Fail(const std::string& what) { return Error{target.string() + ": " + what}; }
    Error Fail(const std::string& what, int code) { return Fail(what + ": " + Describe(code)); }

    // Ends the file for good: frees everything and removes the temporary file.
    Status Discard(Status status) {
        Release();
        if (!temp.empty()) ::unlink(temp.c_str());
        temp.clear();
        done = true;
        outcome = status;
        return status;
    }

    // Sends `input` (nullptr to flush) and writes every packet the encoder has ready.
    Status Encode(const AVFrame* input) {
        // After a null input the encoder drains, and AVERROR_EOF then marks the end. During normal
        // encoding EAGAIN means it wants more frames.
        int rc = avcodec_send_frame(codec, input);
        if (rc < 0) return Fail("cannot encode a frame", rc);
        for (;;) {
            rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return Status::Ok();
            if (rc < 0) return Fail("cannot encode a frame", rc);
            // Timestamps are counted in the codec's 1/fps base, and the muxer may have replaced
            // the stream's base while writing the header, so every packet is rescaled.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(format, packet);  // takes the packet's data
            if (rc < 0) return Fail("cannot write", rc);
        }
    }

    // The file with its encoder and muxer set up, under the temporary name.
    Status Start(const Container& container, double framesPerSecond) {
        const AVCodec* found = nullptr;
        // The `!found` test keeps the first encoder found. The null check allows an entry with
        // only one encoder name.
        for (const char* name : container.encoders)
            if (!found && name) found = avcodec_find_encoder_by_name(name);
        if (!found) return Fail("this ffmpeg has no encoder for " + std::string(container.extension) + " files");
        encoder = found->name;

        // The temporary file gets the permissions a new file would, so the rename needs no fix-up.
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // The hidden name sits beside the target, for example ".clip.mp4.XXXXXX", so the final
        // rename stays within one file system.
        std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return Fail(std::string("cannot create a temporary file beside it: ") + std::strerror(errno));
        // `temp` is set as soon as the file exists, so any later failure in Start removes it
        // through Discard.
        temp = name;
        const bool modeSet = ::fchmod(fd, NewFileMode()) == 0;
        // errno is saved before close can overwrite it.
        const int err = errno;
        ::close(fd);
        if (!modeSet) return Fail(std::string("cannot set permissions: ") + std::strerror(err));

        // Named through the file protocol, so a ':' in the path is never read as another protocol.
        const std::string url = "file:" + temp;
        int rc = avformat_alloc_output_context2(&format, nullptr, container.muxer, url.c_str());
        // The context allocation may fail without a negative code, so ENOMEM stands in for the
        // message.
        if (rc < 0 || !format) return Fail("cannot set up the container", rc < 0 ? rc : AVERROR(ENOMEM));
        codec = avcodec_alloc_context3(found);
        stream = avformat_new_stream(format, nullptr);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!codec || !stream || !frame || !packet) return Fail("out of memory");

        // The time base is the inverse of the rate, so frame n has pts n: at 24 frames per second
        // frame 6 lands at 6/24 s.
        const AVRational rate = av_d2q(framesPerSecond, 65535);
        codec->width = int(encodedWidth);
        codec->height = int(encodedHeight);
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->framerate = rate;
        codec->time_base = av_inv_q(rate);
        codec->sample_aspect_ratio = AVRational{1, 1};
        // At 24 frames per second this gives 48; a rate of 0.2 rounds to 0 and is raised to 1.
        codec->gop_size = std::max(1, int(std::lround(framesPerSecond * 2.0)));  // a key frame every 2 s
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        SetQuality(*codec, encoder);
        rc = avcodec_open2(codec, found, nullptr);
        if (rc < 0) return Fail("the " + encoder + " encoder refuses the settings", rc);
        // The parameters are copied after avcodec_open2, so the stream gets whatever the opened
        // encoder produced, such as a global header.
        rc = avcodec_parameters_from_context(stream->codecpar, codec);
        if (rc < 0) return Fail("cannot set up the stream", rc);
        stream->time_base = codec->time_base;
        stream->avg_frame_rate = rate;

        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = codec->width;
        frame->height = codec->height;
        // One frame buffer is allocated here and reused for every frame.
        rc = av_frame_get_buffer(frame, 0);
        if (rc < 0) return Fail("out of memory", rc);
        // The scaler keeps the size and converts only the pixel format; odd sizes are padded
        // beforehand by Pixels.
        sws = sws_getContext(int(encodedWidth), int(encodedHeight), AV_PIX_FMT_RGBA, int(encodedWidth),
                             int(encodedHeight), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return Fail("cannot set up the colour conversion");

        rc = avio_open(&format->pb, url.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return Fail("cannot open for writing", rc);
        AVDictionary* options = nullptr;
        // The index goes to the front, so a player can start before the whole file is read.
        if (std::strcmp(container.muxer, "mp4") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
        rc = avformat_write_header(format, &options);
        // Frees any options the muxer did not consume.
        av_dict_free(&options);
        if (rc < 0) return Fail("cannot write the header", rc);
        return Status::Ok();
    }

    // The frame's pixels, padded to the encoded size when that is larger.
    const uint8_t* Pixels(const gfx::Image& image) {
        if (width == encodedWidth && height == encodedHeight) return image.rgba.data();
        const size_t rowBytes = size_t(width) * 4, paddedRow = size_t(encodedWidth) * 4;
        padded.resize(paddedRow * encodedHeight);
        for (uint32_t y = 0; y < encodedHeight; ++y) {
            const uint8_t* from = image.rgba.data() + std::min(y, height - 1) * rowBytes;
            uint8_t* to = padded.data() + y * paddedRow;
            std::memcpy(to, from, rowBytes);
            if (encodedWidth > width) std::memcpy(to + rowBytes, to + rowBytes - 4, 4);
        }
        return padded.data();
    }

    Status Add(const gfx::Image& image) {
        // Both the size and the buffer length must match, so a short buffer is refused before
        // sws_scale reads it.
        if (image.width != width || image.height != height || image.rgba.size() != size_t(width) * height * 4)
            return Fail("a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                        " frame does not fit a " + std::to_string(width) + "x" + std::to_string(height) + " video");
        // The encoder may still reference the previous frame's buffers; this gives the frame
        // buffers that can be written before they are overwritten.
        const int rc = av_frame_make_writable(frame);
        if (rc < 0) return Fail("out of memory", rc);
        const uint8_t* source[1] = {Pixels(image)};
        const int stride[1] = {int(encodedWidth) * 4};
        sws_scale(sws, source, stride, 0, int(encodedHeight), frame->data, frame->linesize);
        // Frame numbers serve as pts in the 1/fps time base.
        frame->pts = frames++;
        return Encode(frame);
    }

    Status Close() {
        // Refusing here makes Finish call Discard, which removes the temporary file, so no empty
        // video appears.
        if (frames == 0) return Fail("no frames to write");
        if (Status flushed = Encode(nullptr); !flushed.ok()) return flushed;
        int rc = av_write_trailer(format);
        if (rc < 0) return Fail("cannot write the end of the file", rc);
        // Closing the output reports write errors that would otherwise go unnoticed before the
        // rename.
        rc = avio_closep(&format->pb);
        if (rc < 0) return Fail("cannot write", rc);
        // rename replaces the target in one step, so the old target stays intact until this point.
        if (::rename(temp.c_str(), target.c_str()) != 0)
            return Fail(std::string("cannot replace: ") + std::strerror(errno));
        // Clearing `temp` keeps the State destructor from unlinking the file that now has the
        // target's name.
        temp.clear();
        return Status::Ok();
    }
};

VideoEncoder::VideoEncoder(std::unique_ptr<State> state) : s_(std::move(state)) {}

VideoEncoder::~VideoEncoder() {
    // The result is ignored. A failure here discards the temporary file and leaves the target as
    // it was.
    if (s_ && !s_->done) (void)Finish();
}

Result<std::unique_ptr<VideoEncoder>> VideoEncoder::Open(const fs::path& path, uint32_t width, uint32_t height,
                                                         double framesPerSecond) {
    QuietLibraries();
    auto state = std::make_unique<State>();
    state->target = path;
    const std::string extension = path.extension().string();
    const Container* container = nullptr;
    for (const Container& c : kContainers)
        if (strcasecmp(extension.c_str(), c.extension) == 0) container = &c;
    if (!container) return state->Fail("cannot write video as '" + extension + "'; use .mp4 or .webm");
    if (width < 1 || height < 1 || width > kMaxEdge || height > kMaxEdge)
        return state->Fail("a video frame must be 1 to 8192 pixels wide and high, not " + std::to_string(width) + "x" +
                           std::to_string(height));
    // Written as a negated range, so a NaN rate fails too, since every comparison with NaN is
    // false.
    if (!(framesPerSecond > 0.0 && framesPerSecond <= kMaxFramesPerSecond))
        return state->Fail("the frame rate must be above 0 and at most 1000 frames per second");
    state->width = width;
    state->height = height;
    // Adding the low bit rounds odd sizes up: 63 becomes 64 and 47 becomes 48.
    state->encodedWidth = width + (width & 1);
    state->encodedHeight = height + (height & 1);
    // Discard removes the temporary file from a partial Start before the error is returned and the
    // state destroyed.
    if (Status started = state->Start(*container, framesPerSecond); !started.ok()) return state->Discard(started).error();
    // The constructor is private, hence `new` rather than make_unique.
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(state)));
}

Status VideoEncoder::AddFrame(const gfx::Image& rgba) {
    // After a failure the stored error is repeated; after a successful finish a new "already
    // finished" error is made.
    if (s_->done) return s_->outcome.ok() ? Status(s_->Fail("the video is already finished")) : s_->outcome;
    if (Status added = s_->Add(rgba); !added.ok()) return s_->Discard(added);
    return Status::Ok();
}

Status VideoEncoder::Finish() {
    if (s_->done) return s_->outcome;
    Status closed = s_->Close();
    if (!closed.ok()) return s_->Discard(closed);
    // Close has already cleared `temp`, so releasing the handles leaves the renamed video in
    // place.
    s_->Release();
    s_->done = true;
    return Status::Ok();
}

std::string VideoEncoder::codecName() const { return s_->encoder; }
uint32_t VideoEncoder::encodedWidth() const { return s_->encodedWidth; }
uint32_t VideoEncoder::encodedHeight() const { return s_->encodedHeight; }

}  // namespace orv::video

// platform/video/test/video_test.cpp
#include "platform/video/video_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace orv::video {
namespace {

namespace fs = std::filesystem;

// Twelve frames at 24 per second make the middle frame, number 6, start at 6 / 24 = 0.25 s, which
// the decode check below expects within 1e-3.
constexpr double kFramesPerSecond = 24.0;
constexpr int kFrames = 12;
// The two colours differ by far more than the tolerance of 24 per channel that ExpectColourNear
// allows, so a decoded pixel can only match one of them.
constexpr uint8_t kBackground[3] = {30, 60, 150};
constexpr uint8_t kSquare[3] = {220, 50, 40};
constexpr uint32_t kSquareSize = 16;

// Top-left corner of the square in frame `i`: it moves 3 pixels right per frame.
uint32_t SquareLeft(int i) { return 2 + 3 * uint32_t(i); }
// The square is vertically centred: a height of 48 gives rows 16..31, and a height of 47 gives 47
// / 2 - 8 = 15, so rows 15..30.
uint32_t SquareTop(uint32_t height) { return height / 2 - kSquareSize / 2; }

// Builds an opaque RGBA frame with the background colour and a 16x16 square at SquareLeft(i).
// Frame 6 puts it at x 20..35, and frame 11 at x 35..50, so all twelve frames keep it inside a 63-
// or 64-wide image.
gfx::Image MovingSquare(uint32_t width, uint32_t height, int i) {
    gfx::Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool inside = x >= SquareLeft(i) && x < SquareLeft(i) + kSquareSize && y >= SquareTop(height) &&
                                y < SquareTop(height) + kSquareSize;
            const uint8_t* c = inside ? kSquare : kBackground;
            // The size_t cast makes the index arithmetic happen in 64 bits rather than in 32-bit
            // unsigned.
            uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    return image;
}

// What a decoder finds in a video file: its first video stream, every frame counted, one frame
// kept as RGBA.
struct Decoded {
    // These defaults stay when the file cannot be opened or decoded: no codec, zero sizes and
    // frames, and keptSeconds -1 when frame `keep` never arrives.
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    int frames = 0;
    gfx::Image kept;
    double keptSeconds = -1;
};

// Decodes every packet of the best video stream and counts the frames in output order. It converts
// the zero-based frame `keep` to RGBA at its own size and records its timestamp in seconds. A
// failure at any step returns what was found so far.
Decoded Decode(const fs::path& path, int keep) {
    Decoded out;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    int stream = -1;
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            // The post-increment compares the count before this frame, so keep 0 selects the first
            // frame. Only one frame can match, so the scaler is created at most once.
            if (out.frames++ == keep) {
                out.kept = {uint32_t(frame->width), uint32_t(frame->height),
                            std::vector<uint8_t>(size_t(frame->width) * frame->height * 4)};
                sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* rgba[1] = {out.kept.rgba.data()};
                const int stride[1] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, rgba, stride);
                // The best-effort timestamp is in the stream's time base, so multiplying by that
                // base gives seconds whatever base the container chose.
                out.keptSeconds = double(frame->best_effort_timestamp) * av_q2d(format->streams[stream]->time_base);
            }
            av_frame_unref(frame);
        }
    };
    // The chain stops at the first failing step; `stream` is only assigned once the file has been
    // opened and probed.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0 &&
        avformat_find_stream_info(format, nullptr) >= 0 &&
        (stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) >= 0) {
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        out.codec = parameters->codec_id;
        out.width = parameters->width;
        out.height = parameters->height;
        codec = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        if (avcodec_parameters_to_context(codec, parameters) >= 0 && avcodec_open2(codec, nullptr, nullptr) == 0) {
            while (av_read_frame(format, packet) >= 0) {
                // Packets of other streams are skipped, and every packet is unreferenced so the
                // next read can reuse it.
                if (packet->stream_index == stream && avcodec_send_packet(codec, packet) == 0) receive();
                av_packet_unref(packet);
            }
            // A null packet puts the decoder into draining mode, so frames it still holds back are
            // returned. Without this step the count could fall short of 12.
            avcodec_send_packet(codec, nullptr);
            receive();
        }
    }
    // Each free function here accepts handles that were never allocated, so this cleanup runs on
    // every path.
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return out;
}

// The ASSERTs return only from this helper, which avoids reading outside the image. A tolerance of
// 24 absorbs the error from lossy encoding and YUV 4:2:0 chroma.
void ExpectColourNear(const gfx::Image& image, uint32_t x, uint32_t y, const uint8_t (&colour)[3]) {
    ASSERT_LT(x, image.width);
    ASSERT_LT(y, image.height);
    const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], colour[c], 24) << "channel " << c << " at " << x << "," << y;
}

// Returns bare file names, so the counts below also see hidden temporary files.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    return files;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// For each container there is an even size and an odd size; the odd 63x47 cases check that padding
// yields a 64x48 video.
TEST(VideoEncoder, WritesAMovingSquareThatDecodesBack) {
    struct Case { const char* name; uint32_t width, height; const char* encoders[2]; };
    const Case cases[] = {
        {"even.mp4", 64, 48, {"libx264", "mpeg4"}},
        {"odd.mp4", 63, 47, {"libx264", "mpeg4"}},
        {"even.webm", 64, 48, {"libvpx-vp9", "libvpx"}},
        {"odd.webm", 63, 47, {"libvpx-vp9", "libvpx"}},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        auto encoder = VideoEncoder::Open(path, c.width, c.height, kFramesPerSecond);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message;
        const std::string codecName = (*encoder)->codecName();
        // Either encoder is accepted, because the ffmpeg build may lack the preferred one.
        EXPECT_TRUE(codecName == c.encoders[0] || codecName == c.encoders[1]) << codecName;
        EXPECT_EQ((*encoder)->encodedWidth(), 64u);
        EXPECT_EQ((*encoder)->encodedHeight(), 48u);
        for (int i = 0; i < kFrames; ++i) {
            const Status added = (*encoder)->AddFrame(MovingSquare(c.width, c.height, i));
            ASSERT_TRUE(added.ok()) << added.error().message;
        }
        const Status finished = (*encoder)->Finish();
        ASSERT_TRUE(finished.ok()) << finished.error().message;

        const int middle = kFrames / 2;
        const Decoded decoded = Decode(path, middle);
        // The decoded stream must use the codec of the encoder that Open chose.
        EXPECT_EQ(decoded.codec, avcodec_find_encoder_by_name(codecName.c_str())->id);
        EXPECT_EQ(decoded.width, 64);
        EXPECT_EQ(decoded.height, 48);
        EXPECT_EQ(decoded.frames, kFrames);
        EXPECT_NEAR(decoded.keptSeconds, middle / kFramesPerSecond, 1e-3);
        // Frame 6 has its square at x 20..35, so its centre is (28, 24) at height 48 and (28, 23)
        // at height 47.
        ExpectColourNear(decoded.kept, SquareLeft(middle) + kSquareSize / 2, SquareTop(c.height) + kSquareSize / 2,
                         kSquare);
        // Where the square started, and the padded corner, show the background again.
        ExpectColourNear(decoded.kept, SquareLeft(0) + 4, SquareTop(c.height) + kSquareSize / 2, kBackground);
        // In the 63x47 cases (63, 47) is the padded column and row, which repeat the last source
        // pixel and so show background.
        ExpectColourNear(decoded.kept, 63, 47, kBackground);
    }
    // Only the finished videos are left: no temporary files.
    EXPECT_EQ(FilesIn(dir).size(), std::size(cases));
}

TEST(VideoEncoder, RefusesWhatItCannotWriteAndLeavesNoFile) {
    testing::TempDir dir;
    auto avi = VideoEncoder::Open(dir / "clip.avi", 64, 48, 25);
    ASSERT_FALSE(avi.ok());
    // The message must name the file and list both supported extensions.
    for (const char* part : {"clip.avi", ".mp4", ".webm"}) EXPECT_TRUE(Contains(avi.error().message, part)) << avi.error().message;

    // The parent folder does not exist, so the temporary file beside the target cannot be created.
    const fs::path missing = dir / "missing" / "clip.mp4";
    auto unwritable = VideoEncoder::Open(missing, 64, 48, 25);
    ASSERT_FALSE(unwritable.ok());
    EXPECT_TRUE(Contains(unwritable.error().message, missing.string())) << unwritable.error().message;

    // Each tuple breaks one limit: a zero width, a height above 8192, and a zero frame rate.
    for (const auto& [width, height, rate] : {std::tuple{0u, 48u, 25.0}, {64u, 9000u, 25.0}, {64u, 48u, 0.0}}) {
        auto bad = VideoEncoder::Open(dir / "clip.mp4", width, height, rate);
        ASSERT_FALSE(bad.ok());
        EXPECT_TRUE(Contains(bad.error().message, "clip.mp4")) << bad.error().message;
    }

    // A frame of the wrong size ends the video: the error stays and nothing is written.
    {
        auto encoder = VideoEncoder::Open(dir / "wrong.webm", 64, 48, 25);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message;
        ASSERT_TRUE((*encoder)->AddFrame(MovingSquare(64, 48, 0)).ok());
        // A 48x64 frame has exactly as many bytes as 64x48, so only the width and height
        // comparison can refuse it.
        const Status wrong = (*encoder)->AddFrame(MovingSquare(48, 64, 1));
        ASSERT_FALSE(wrong.ok());
        EXPECT_TRUE(Contains(wrong.error().message, "wrong.webm")) << wrong.error().message;
        // Once the video has failed, even a correctly sized frame is refused.
        EXPECT_FALSE((*encoder)->AddFrame(MovingSquare(64, 48, 2)).ok());
        EXPECT_EQ((*encoder)->Finish().error().message, wrong.error().message);
    }
    // A video without frames is refused.
    {
        auto encoder = VideoEncoder::Open(dir / "empty.mp4", 64, 48, 25);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message;
        const Status finished = (*encoder)->Finish();
        EXPECT_FALSE(finished.ok());
        EXPECT_TRUE(Contains(finished.error().message, "empty.mp4")) << finished.error().message;
    }
    // Neither the refused targets nor any temporary file remain.
    EXPECT_TRUE(FilesIn(dir).empty());
}

TEST(VideoEncoder, ReplacesTheTargetOnlyWhenFinishedAndTheDestructorFinishes) {
    testing::TempDir dir;
    const fs::path path = dir / "clip.mp4";
    // The target already exists with three bytes of content that must survive until the encoder
    // finishes.
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(platform::WriteWholeFile(path, old).ok());
    {
        auto encoder = VideoEncoder::Open(path, 64, 48, 25);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE((*encoder)->AddFrame(MovingSquare(64, 48, i)).ok());
        // While frames are being added they go to the temporary file, so the target still holds
        // its old bytes.
        EXPECT_EQ(*platform::ReadWholeFile(path), old);
    }
    // The encoder went out of scope without Finish; its destructor finished the file, which now
    // decodes to the three frames.
    EXPECT_EQ(Decode(path, 0).frames, 3);
    // One file is left, so the temporary file was renamed over the target rather than copied.
    EXPECT_EQ(FilesIn(dir).size(), 1u);
}

}  // namespace
}  // namespace orv::video

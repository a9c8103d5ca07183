// platform/audio_out/ffmpeg_decoder.cpp
#include "platform/audio_out/ffmpeg_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace orv::audio_out {
namespace {

// Containers the decoder agrees to probe; anything else is refused before it is parsed.
constexpr const char* kFormats = "mp3,asf,wav";
// Size of the av_malloc'd buffer given to the custom AVIOContext in OpenMemory; ReadBytes is asked
// for at most this many bytes per call.
constexpr int kIoBufferSize = 16 * 1024;
// Undecodable packets in a row after which a stream counts as ended.
constexpr int kMaxBadPackets = 256;
// Bounds PrepareResampler accepts on a decoded frame; a frame outside them is not converted, so
// its samples are dropped rather than failing the stream.
constexpr int kMaxInputChannels = 64;
constexpr int kMaxInputRate = 768000;

// Sets the libav log level once per process; std::call_once keeps decoders opened on several
// threads at once from racing on it.
void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Turns a negative libav error code into text for messages; the zeroed buffer keeps the string
// terminated even if av_strerror writes nothing.
std::string Describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// Data flows demuxer packet -> codec frame -> resampler -> pending -> Read's output; Refill drives
// the first three steps and Read drains the last.
struct FfmpegDecoder::State {
    std::vector<uint8_t> bytes;  // the input when it comes from memory
    // Read offset into bytes for ReadBytes and SeekBytes; only used for input from memory.
    int64_t position = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Index of the audio stream chosen in Finish; Refill drops packets of every other stream.
    int stream = -1;
    // The input side the resampler was set up for.
    AVChannelLayout swrLayout{};
    int swrRate = 0;
    int swrFormat = -1;
    // Holds interleaved stereo floats at kSampleRate; pendingPos counts floats, not frames,
    // already copied out.
    std::vector<float> pending;  // converted frames not yet handed out
    size_t pendingPos = 0;
    bool inputDone = false;  // the demuxer ended and the decoder was told to drain
    // Set once Refill knows no more frames will come; Read stops calling Refill until Rewind
    // clears it.
    bool finished = false;
    // Consecutive decode failures; a successfully received frame resets it to 0.
    int badPackets = 0;

    // With AVFMT_FLAG_CUSTOM_IO, avformat_close_input leaves the io context alone, so it is freed
    // here, and its buffer through io->buffer because libavformat may have replaced the buffer
    // given in OpenMemory.
    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Read callback for memory input; returns AVERROR_EOF at the end. Example: 40000 bytes,
    // position 32768, size 16384 gives left 7232, so 7232 bytes are copied and position becomes
    // 40000.
    static int ReadBytes(void* opaque, uint8_t* buffer, int size) {
        auto* s = static_cast<State*>(opaque);
        const int64_t left = int64_t(s->bytes.size()) - s->position;
        if (left <= 0) return AVERROR_EOF;
        const int n = int(std::min<int64_t>(left, size));
        std::memcpy(buffer, s->bytes.data() + s->position, size_t(n));
        s->position += n;
        return n;
    }

    // Seek callback for memory input. AVSEEK_SIZE reports the length without moving; a target may
    // equal the size (at the end) but not pass it. Example: 1000 bytes, SEEK_END with offset -10
    // moves to 990.
    static int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
        auto* s = static_cast<State*>(opaque);
        const int64_t size = int64_t(s->bytes.size());
        whence &= ~AVSEEK_FORCE;
        int64_t target;
        if (whence == AVSEEK_SIZE) return size;
        if (whence == SEEK_SET) {
            target = offset;
        } else if (whence == SEEK_CUR) {
            target = s->position + offset;
        } else if (whence == SEEK_END) {
            target = size + offset;
        } else {
            return -1;
        }
        if (target < 0 || target > size) return -1;
        s->position = target;
        return target;
    }

    // Sets the resampler up for the frame's layout, rate and sample format when they changed.
    bool PrepareResampler(const AVFrame& f) {
        // Frames are checked before any resampler is built, so an absurd rate or channel count
        // never reaches libswresample.
        if (f.sample_rate <= 0 || f.sample_rate > kMaxInputRate || f.ch_layout.nb_channels <= 0 ||
            f.ch_layout.nb_channels > kMaxInputChannels || f.nb_samples <= 0)
            return false;
        // The resampler is rebuilt only when the input side changed, which keeps its buffered
        // delay across frames.
        if (swr && f.sample_rate == swrRate && f.format == swrFormat &&
            av_channel_layout_compare(&f.ch_layout, &swrLayout) == 0)
            return true;
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        AVChannelLayout in{};
        // libswresample needs a known channel order; an unspecified one gets the default layout
        // for its channel count.
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in, f.ch_layout.nb_channels);
        } else if (av_channel_layout_copy(&in, &f.ch_layout) < 0) {
            return false;
        }
        // The output side is always stereo float at kSampleRate, the mixing format.
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        const bool ok = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, kSampleRate, &in,
                                            AVSampleFormat(f.format), f.sample_rate, 0, nullptr) >= 0 &&
                        swr_init(swr) >= 0;
        av_channel_layout_uninit(&in);
        if (!ok) {
            swr_free(&swr);
            return false;
        }
        // The frame's own layout is stored, not `in`, so the comparison above matches the next
        // frame even when its order was unspecified.
        av_channel_layout_copy(&swrLayout, &f.ch_layout);
        swrRate = f.sample_rate;
        swrFormat = f.format;
        return true;
    }

    // Runs the resampler on `input` (null drains it) and appends what comes out to `pending`.
    void Convert(const uint8_t** input, int inputFrames) {
        if (!swr) return;
        // Upper bound on output frames for this input plus what the resampler already buffers;
        // with no input it is what a drain can yield.
        const int room = swr_get_out_samples(swr, inputFrames);
        if (room <= 0) return;
        const size_t old = pending.size();
        // Example: room 1200 grows pending by 2400 floats; got 1152 then trims the growth to 2304.
        pending.resize(old + size_t(room) * kChannels);
        auto* out = reinterpret_cast<uint8_t*>(pending.data() + old);
        const int got = swr_convert(swr, &out, room, input, inputFrames);
        pending.resize(old + size_t(std::max(got, 0)) * kChannels);
    }
};

FfmpegDecoder::FfmpegDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
FfmpegDecoder::~FfmpegDecoder() = default;

// Only plain files are reachable: the protocol whitelist and the "file:" prefix keep the path from
// naming another protocol.
Result<std::unique_ptr<FfmpegDecoder>> FfmpegDecoder::OpenFile(const std::string& path) {
    QuietLibraries();
    auto s = std::make_unique<State>();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" prefix keeps a name with a colon from being taken for another protocol.
    const std::string url = "file:" + path;
    const int r = avformat_open_input(&s->format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    // On failure avformat_open_input frees and clears s->format, so ~State has nothing of it left
    // to close.
    if (r < 0) return Error{"'" + path + "': not an MP3, ASF or WAV file (" + Describe(r) + ")"};
    return Finish(std::move(s), path);
}

Result<std::unique_ptr<FfmpegDecoder>> FfmpegDecoder::OpenMemory(std::span<const uint8_t> bytes,
                                                                const std::string& name) {
    QuietLibraries();
    auto s = std::make_unique<State>();
    // The bytes are copied, so the caller's buffer need not outlive the decoder.
    s->bytes.assign(bytes.begin(), bytes.end());
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return Error{"'" + name + "': out of memory"};
    // Read-only (write flag 0); the opaque pointer is the State object, which stays at one address
    // while the unique_ptr holding it moves.
    s->io = avio_alloc_context(buffer, kIoBufferSize, 0, s.get(), State::ReadBytes, nullptr,
                               State::SeekBytes);
    if (!s->io) {
        av_free(buffer);
        return Error{"'" + name + "': out of memory"};
    }
    s->format = avformat_alloc_context();
    // Returning here destroys s, which frees the io context and its buffer.
    if (!s->format) return Error{"'" + name + "': out of memory"};
    s->format->pb = s->io;
    // Tells avformat_open_input and avformat_close_input that the io context belongs to the
    // caller.
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    const int r = avformat_open_input(&s->format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (r < 0) return Error{"'" + name + "': not an MP3, ASF or WAV file (" + Describe(r) + ")"};
    return Finish(std::move(s), name);
}

Result<std::unique_ptr<FfmpegDecoder>> FfmpegDecoder::Finish(std::unique_ptr<State> s,
                                                             const std::string& name) {
    // Shared tail of both openers: picks the stream, opens its codec and decodes the first sound.
    int r = avformat_find_stream_info(s->format, nullptr);
    if (r < 0) return Error{"'" + name + "': cannot read the streams (" + Describe(r) + ")"};
    const AVCodec* codec = nullptr;
    s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (s->stream < 0 || !codec) return Error{"'" + name + "': holds no audio stream that can be decoded"};
    // Discarded streams are skipped by the demuxer, so an ASF video stream costs no decoding.
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
        if (int(i) != s->stream) s->format->streams[i]->discard = AVDISCARD_ALL;
    s->codec = avcodec_alloc_context3(codec);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->codec || !s->packet || !s->frame) return Error{"'" + name + "': out of memory"};
    r = avcodec_parameters_to_context(s->codec, s->format->streams[s->stream]->codecpar);
    if (r >= 0) r = avcodec_open2(s->codec, codec, nullptr);
    if (r < 0) return Error{"'" + name + "': cannot decode its audio (" + Describe(r) + ")"};
    std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder(std::move(s)));
    // A stream that yields no sound at all (a truncated or empty one) cannot be played.
    if (!decoder->Refill()) return Error{"'" + name + "': holds no audio that can be decoded"};
    return decoder;
}

// Returns true when pending holds unread frames, false at the end. Receives frames until one
// yields output; on EAGAIN feeds the next packet; after input ends the decoder is drained until
// AVERROR_EOF.
bool FfmpegDecoder::Refill() {
    State& s = *s_;
    while (true) {
        int r = avcodec_receive_frame(s.codec, s.frame);
        if (r == 0) {
            if (s.PrepareResampler(*s.frame))
                s.Convert(const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
            av_frame_unref(s.frame);
            s.badPackets = 0;
            // A frame can yield no output while the resampler fills its delay, so the loop goes
            // on.
            if (s.pendingPos < s.pending.size()) return true;
            continue;
        }
        // Each receive error other than EAGAIN counts as bad; the 257th in a row ends the stream
        // as if it had reached its end.
        if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && ++s.badPackets > kMaxBadPackets)) {
            s.Convert(nullptr, 0);  // what the resampler still holds
            s.finished = true;
            return s.pendingPos < s.pending.size();
        }
        if (r != AVERROR(EAGAIN)) continue;
        // The decoder wants input but the demuxer has ended, so nothing more can come.
        if (s.inputDone) {
            s.finished = true;
            return false;
        }
        r = av_read_frame(s.format, s.packet);
        if (r < 0) {
            // A null packet switches the decoder to draining, so later receives end with
            // AVERROR_EOF.
            avcodec_send_packet(s.codec, nullptr);
            s.inputDone = true;
            continue;
        }
        if (s.packet->stream_index == s.stream) {
            r = avcodec_send_packet(s.codec, s.packet);
            // Packets the decoder refuses count as bad too; too many in a row start the drain.
            if (r < 0 && r != AVERROR(EAGAIN) && ++s.badPackets > kMaxBadPackets) {
                avcodec_send_packet(s.codec, nullptr);
                s.inputDone = true;
            }
        }
        av_packet_unref(s.packet);
    }
}

// Copies pending frames into `out`, refilling as it empties; returns fewer frames than fit only
// once Refill reports the end. Example: 1024 frames wanted with 300 pending copies 300, then
// refills.
size_t FfmpegDecoder::Read(std::span<float> out) {
    State& s = *s_;
    const size_t frames = out.size() / kChannels;
    size_t done = 0;
    while (done < frames) {
        if (s.pendingPos < s.pending.size()) {
            const size_t n = std::min(frames - done, (s.pending.size() - s.pendingPos) / kChannels);
            std::copy_n(s.pending.begin() + std::ptrdiff_t(s.pendingPos), n * kChannels,
                        out.begin() + std::ptrdiff_t(done * kChannels));
            s.pendingPos += n * kChannels;
            done += n;
            continue;
        }
        // Emptying pending before each refill keeps it from growing across calls.
        s.pending.clear();
        s.pendingPos = 0;
        if (s.finished || !Refill()) break;
    }
    return done;
}

// Seeks by timestamp to 0, falling back to a byte seek to offset 0 when the container cannot seek
// by time.
bool FfmpegDecoder::Rewind() {
    State& s = *s_;
    if (avformat_seek_file(s.format, -1, INT64_MIN, 0, 0, 0) < 0 &&
        av_seek_frame(s.format, s.stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
        return false;
    // Decoder, resampler and pending are all reset so no sound from before the seek leaks into the
    // restart; the next frame rebuilds the resampler.
    avcodec_flush_buffers(s.codec);
    swr_free(&s.swr);
    av_channel_layout_uninit(&s.swrLayout);
    s.pending.clear();
    s.pendingPos = 0;
    s.inputDone = false;
    s.finished = false;
    s.badPackets = 0;
    return true;
}

double FfmpegDecoder::Duration() const {
    if (s_->format->duration == AV_NOPTS_VALUE || s_->format->duration < 0) return 0;
    return double(s_->format->duration) / AV_TIME_BASE;
}

}  // namespace orv::audio_out

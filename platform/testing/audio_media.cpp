// platform/testing/audio_media.cpp
#include "platform/testing/audio_media.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "platform/file_io.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace orv::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The low byte is written first; Le32 writes its low 16-bit half first, giving little-endian
// order.
void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}
// The Be variants write the most significant byte first, the order the MIDI and MOD headers below
// use.
void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}
// Writes exactly `width` bytes: longer text is cut, shorter text is filled with zero bytes, so
// fixed-size name fields keep the layout aligned.
void Text(Bytes& b, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}
// Only grows the buffer; one already at or beyond `size` is left as it is.
void PadTo(Bytes& b, size_t size) { b.resize(std::max(b.size(), size), 0); }
// Overwrites two bytes already in the buffer, filling in an offset that is known only after later
// data is written; at + 1 must lie inside b.
void SetLe16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// One cycle of a sine as signed 8-bit samples.
std::vector<int8_t> SineCycle(int length) {
    // Peaks are ±100, well inside int8_t. With length 32, index 8 gives 100 and index 24 gives
    // -100.
    std::vector<int8_t> s(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) s[size_t(i)] = int8_t(std::lrint(100 * std::sin(2 * M_PI * i / length)));
    return s;
}
// Samples in one cycle of the looped sine that every module below stores.
constexpr int kCycle = 32;

// Writes a frame of the codec's sample format with a sine at `hz` starting at sample `first`.
void FillTone(AVFrame* frame, double hz, int64_t first, int64_t last) {
    // Planar formats keep each channel in its own plane at index i; packed formats interleave both
    // channels in plane 0 at i*2+ch.
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < frame->nb_samples; ++i) {
        const int64_t n = first + i;
        // Samples at or past `last` are silent, so padding that completes the final codec frame
        // stays quiet. The tone has amplitude 0.5 at 44100 Hz.
        const double v = n < last ? 0.5 * std::sin(2 * M_PI * hz * double(n) / 44100.0) : 0.0;
        for (int ch = 0; ch < 2; ++ch) {
            const int plane = planar ? ch : 0;
            const int index = planar ? i : i * 2 + ch;
            // av_get_packed_sample_fmt folds each planar format onto its packed twin, so one
            // switch covers both layouts; formats other than float, s16 and s32 are left unfilled.
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(frame->data[plane])[index] = float(v); break;
            case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(frame->data[plane])[index] = int16_t(v * 32767); break;
            case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(frame->data[plane])[index] = int32_t(v * 2147483647.0); break;
            default: break;
            }
        }
    }
}

// Owns the codec context and frees it when destroyed; the stream belongs to the output format
// context and is freed with it.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&ctx); }
};

// Sends `frame` (null drains) and writes every packet that comes out.
bool Encode(AVFormatContext* out, Encoder& e, AVFrame* frame, AVPacket* packet) {
    // A null frame puts the encoder into draining mode, and the loop then pulls out every packet
    // still buffered; otherwise it takes whatever the new frame made ready.
    if (avcodec_send_frame(e.ctx, frame) < 0) return false;
    while (avcodec_receive_packet(e.ctx, packet) == 0) {
        // Packets come out in the codec time base and must be rescaled to the stream's time base
        // and tagged with its index before muxing.
        av_packet_rescale_ts(packet, e.ctx->time_base, e.stream->time_base);
        packet->stream_index = e.stream->index;
        if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
    return true;
}

}  // namespace

Bytes ToneWav(double hz, double seconds, int rate, double amplitude) {
    // Each stereo 16-bit frame is 4 bytes. One second at 44100 gives 176400 data bytes, and the
    // RIFF size is 36 more, 176436, covering the header bytes after that field.
    const uint32_t frames = uint32_t(std::lrint(seconds * rate));
    Bytes b = {'R', 'I', 'F', 'F'};
    Le32(b, 36 + frames * 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The fmt chunk is 16 bytes: PCM, 2 channels, rate, a byte rate of rate*4, a block of 4 bytes
    // and 16 bits per sample.
    Le32(b, 16);
    Le16(b, 1);  // PCM
    Le16(b, 2);
    Le32(b, uint32_t(rate));
    Le32(b, uint32_t(rate) * 4);
    Le16(b, 4);
    Le16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Le32(b, frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        // Both channels get the same value; amplitude 0.5 peaks near 16384.
        const auto v = int16_t(std::lrint(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate)));
        Le16(b, uint16_t(v));
        Le16(b, uint16_t(v));
    }
    return b;
}

Status WriteEncodedTone(const std::filesystem::path& path, ToneContainer container, double hz,
                        double seconds, bool withVideo) {
    // The container picks both the muxer and the encoder: mp3 with libmp3lame, or asf with wmav2.
    // Every error quotes the path.
    const bool mp3 = container == ToneContainer::Mp3;
    const std::string name = path.string();
    auto fail = [&](const std::string& what) { return Status(Error{"'" + name + "': " + what}); };
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, mp3 ? "mp3" : "asf", name.c_str()) < 0)
        return fail("no muxer");
    // Releases the output context on every later return, closing the file first when avio_open has
    // opened it.
    struct Closer {
        AVFormatContext* out;
        ~Closer() {
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
    } closer{out};

    Encoder audio;
    const AVCodec* codec = avcodec_find_encoder_by_name(mp3 ? "libmp3lame" : "wmav2");
    if (!codec) return fail("no audio encoder");
    audio.stream = avformat_new_stream(out, nullptr);
    audio.ctx = avcodec_alloc_context3(codec);
    // Takes whatever sample format the encoder lists first; FillTone can fill float, s16 or s32 in
    // packed or planar form.
    audio.ctx->sample_fmt = codec->sample_fmts[0];
    audio.ctx->sample_rate = 44100;
    audio.ctx->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    audio.ctx->bit_rate = 128000;
    audio.ctx->time_base = {1, 44100};
    // The global-header flag must be set before avcodec_open2 so the encoder puts its setup in
    // extradata for the container header.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) audio.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(audio.ctx, codec, nullptr) < 0) return fail("cannot open the audio encoder");
    // Parameters are copied after opening, once the encoder has settled values such as frame size
    // and extradata.
    avcodec_parameters_from_context(audio.stream->codecpar, audio.ctx);
    audio.stream->time_base = audio.ctx->time_base;

    Encoder video;
    if (withVideo) {
        const AVCodec* vcodec = avcodec_find_encoder_by_name("msmpeg4v2");
        if (!vcodec) return fail("no video encoder");
        video.stream = avformat_new_stream(out, nullptr);
        video.ctx = avcodec_alloc_context3(vcodec);
        video.ctx->width = 32;
        video.ctx->height = 32;
        video.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        // Ten tiny 32x32 video frames per second, enough to give the file a video stream.
        video.ctx->time_base = {1, 10};
        video.ctx->bit_rate = 64000;
        if (out->oformat->flags & AVFMT_GLOBALHEADER) video.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(video.ctx, vcodec, nullptr) < 0) return fail("cannot open the video encoder");
        avcodec_parameters_from_context(video.stream->codecpar, video.ctx);
        video.stream->time_base = video.ctx->time_base;
    }

    // The file is opened only once every stream is configured, because the header written next
    // describes them all.
    if (avio_open(&out->pb, name.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot create the file");
    if (avformat_write_header(out, nullptr) < 0) return fail("cannot write the header");

    // An encoder reporting frame_size 0 takes any size, so 1024 is used then. total rounds the
    // length to whole frames, at least one: one second with 1152-sample frames gives
    // llround(38.28) = 38 frames, which is 43776 samples.
    const int frameSize = audio.ctx->frame_size > 0 ? audio.ctx->frame_size : 1024;
    const int64_t total = std::max<int64_t>(1, std::llround(seconds * 44100 / frameSize)) * frameSize;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Frees the frame and packet through their addresses, so returns inside the loop release them
    // too.
    struct Freer {
        AVFrame** f;
        AVPacket** p;
        ~Freer() {
            av_frame_free(f);
            av_packet_free(p);
        }
    } freer{&frame, &packet};
    int64_t nextVideo = 0;  // in tenths of a second
    bool ok = true;
    for (int64_t at = 0; ok && at < total; at += frameSize) {
        // Video frame k belongs at audio sample k*4410, a tenth of a second at 44100. Each video
        // frame is encoded before the audio block that reaches its time, so the muxer receives
        // both streams in time order.
        while (withVideo && ok && nextVideo * 4410 <= at) {
            av_frame_unref(frame);
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = 32;
            frame->height = 32;
            if (av_frame_get_buffer(frame, 0) < 0) return fail("out of memory");
            // The Y plane is 32 rows of 32 bytes and each 4:2:0 chroma plane is 16 by 16. All are
            // filled with 40 + (10*k % 200), so frame 3 is 70 and the value repeats every 20
            // frames.
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < (p ? 16 : 32); ++y)
                    std::memset(frame->data[p] + y * frame->linesize[p], int(40 + 10 * nextVideo % 200), size_t(p ? 16 : 32));
            frame->pts = nextVideo++;
            ok = Encode(out, video, frame, packet);
        }
        // The frame is unreferenced before reuse because av_frame_get_buffer needs a frame without
        // buffers; one AVFrame serves both video and audio.
        av_frame_unref(frame);
        frame->format = audio.ctx->sample_fmt;
        frame->sample_rate = 44100;
        frame->nb_samples = frameSize;
        av_channel_layout_copy(&frame->ch_layout, &audio.ctx->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) return fail("out of memory");
        FillTone(frame, hz, at, total);
        // The audio pts counts samples, matching the 1/44100 time base.
        frame->pts = at;
        ok = ok && Encode(out, audio, frame, packet);
    }
    // After the last block, the audio encoder is drained, and the video one too when it exists.
    // The trailer is written only if all encoding succeeded.
    ok = ok && Encode(out, audio, nullptr, packet) && (!withVideo || Encode(out, video, nullptr, packet));
    if (!ok || av_write_trailer(out) < 0) return fail("cannot encode");
    return {};
}

Bytes Midi(int note, double seconds) {
    // One second gives 960 ticks.
    const uint32_t ticks = uint32_t(std::lrint(seconds * 960));  // 480 per quarter at 120 bpm
    Bytes track = {0x00, 0xC0, 0x13,                            // church organ: it holds its tone
                   0x00, 0x90, uint8_t(note), 0x64};
    // Variable-length delta of the note off.
    uint8_t groups[5];
    // The delta is split into 7-bit groups, lowest first, then written highest first with bit 7
    // set on all but the last. 960 = 7*128 + 64 becomes 0x87 0x40. At most five groups are taken,
    // enough for 32 bits.
    int n = 0;
    uint32_t v = ticks;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v && n < 5);
    while (n > 0) {
        --n;
        track.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
    }
    // A note-off at velocity 0, then the end-of-track meta event at delta 0.
    track.insert(track.end(), {0x80, uint8_t(note), 0x00, 0x00, 0xFF, 0x2F, 0x00});
    Bytes b = {'M', 'T', 'h', 'd'};
    // Header length 6, format 0, one track, 480 ticks per quarter note.
    Be32(b, 6);
    Be16(b, 0);
    Be16(b, 1);
    Be16(b, 480);
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    Be32(b, uint32_t(track.size()));
    b.insert(b.end(), track.begin(), track.end());
    return b;
}

Bytes Mod(int rows) {
    // The single pattern always has 64 rows. A pattern break on row rows-1 ends the one-order song
    // early, so `rows` is clamped into the pattern.
    rows = std::clamp(rows, 1, 64);
    Bytes b;
    Text(b, "orvane tone", 20);
    // 31 sample headers, of which only the first holds the sine. Lengths count 16-bit words, so 32
    // bytes is 16 words; empty samples get a loop length of 1.
    for (int i = 0; i < 31; ++i) {
        Text(b, i == 0 ? "sine" : "", 22);
        Be16(b, i == 0 ? kCycle / 2 : 0);  // length in words
        b.push_back(0);                      // finetune
        b.push_back(i == 0 ? 64 : 0);        // volume
        Be16(b, 0);                          // loop start
        Be16(b, i == 0 ? kCycle / 2 : 1);    // loop length
    }
    b.push_back(1);    // song length
    b.push_back(127);  // restart
    // The 128-byte order table is all zero; with a song length of 1, only order 0 is played.
    Text(b, "", 128);  // order 0 plays pattern 0
    b.insert(b.end(), {'M', '.', 'K', '.'});
    // Every cell is four bytes. The first cell holds period 214 split over two bytes, and 0x10 in
    // the third byte carries sample 1 in its high nibble.
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < 4; ++ch) {
            if (row == 0 && ch == 0) {
                constexpr int kPeriod = 214;  // C-3
                b.insert(b.end(), {uint8_t(kPeriod >> 8), uint8_t(kPeriod & 0xFF), 0x10, 0x00});
            } else if (row == rows - 1 && ch == 1) {
                b.insert(b.end(), {0, 0, 0x0D, 0x00});  // pattern break: the song ends
            } else {
                b.insert(b.end(), {0, 0, 0, 0});
            }
        }
    }
    // The 32 signed sample bytes follow the pattern data.
    for (int8_t s : SineCycle(kCycle)) b.push_back(uint8_t(s));
    return b;
}

Bytes Xm(int rows) {
    // Unlike Mod, the pattern here holds exactly `rows` rows, so clamping keeps the row count
    // valid.
    rows = std::clamp(rows, 1, 64);
    constexpr int kChannelCount = 2;
    Bytes b;
    Text(b, "Extended Module: ", 17);
    Text(b, "orvane tone", 20);
    b.push_back(0x1A);
    Text(b, "mkmedia", 20);
    Le16(b, 0x0104);
    Le32(b, 276);
    Le16(b, 1);  // song length
    Le16(b, 0);  // restart
    Le16(b, kChannelCount);
    Le16(b, 1);  // patterns
    Le16(b, 1);  // instruments
    Le16(b, 1);  // linear frequencies
    // Speed 6 at tempo 125 makes a tick 2.5/125 = 0.02 s, so a row lasts 0.12 s.
    Le16(b, 6);
    Le16(b, 125);
    // The 256-byte order table is all zero, so order 0 plays pattern 0.
    Text(b, "", 256);
    // Pattern 0, every note written out in full (five bytes).
    Le32(b, 9);
    b.push_back(0);
    Le16(b, uint32_t(rows));
    Le16(b, uint32_t(rows * kChannelCount * 5));
    for (int row = 0; row < rows; ++row) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            if (row == 0 && ch == 0) {
                // Note 49 with instrument 1 starts the tone; the last row's second channel carries
                // effect 0x0D to end the song.
                b.insert(b.end(), {49, 1, 0, 0, 0});  // C-4, instrument 1
            } else if (row == rows - 1 && ch == 1) {
                b.insert(b.end(), {0, 0, 0, 0x0D, 0});
            } else {
                b.insert(b.end(), {0, 0, 0, 0, 0});
            }
        }
    }
    // The instrument's start is kept so the header can be padded to the 263 bytes declared just
    // below before the sample header follows.
    const size_t instrument = b.size();
    Le32(b, 263);
    Text(b, "sine", 22);
    b.push_back(0);
    Le16(b, 1);   // samples
    Le32(b, 40);  // sample header size
    PadTo(b, instrument + 263);
    const auto cycle = SineCycle(kCycle);
    Le32(b, kCycle);  // length
    Le32(b, 0);       // loop start
    Le32(b, kCycle);  // loop length
    b.push_back(64);  // volume
    b.push_back(0);   // finetune
    b.push_back(1);   // forward loop, 8-bit
    b.push_back(128);
    b.push_back(0);  // relative note
    b.push_back(0);
    Text(b, "sine", 22);
    // Sample bytes are stored as differences from the previous sample, starting from 0: samples 0,
    // 20, 38 are stored as 0, 20, 18.
    int8_t previous = 0;
    for (int8_t s : cycle) {
        b.push_back(uint8_t(int8_t(s - previous)));
        previous = s;
    }
    return b;
}

Bytes S3m(int rows) {
    rows = std::clamp(rows, 1, 64);
    Bytes b;
    Text(b, "orvane tone", 28);
    b.push_back(0x1A);
    b.push_back(16);
    Le16(b, 0);
    Le16(b, 2);  // orders
    Le16(b, 1);  // instruments
    Le16(b, 1);  // patterns
    Le16(b, 0);  // flags
    Le16(b, 0x1320);
    Le16(b, 2);  // unsigned samples
    b.insert(b.end(), {'S', 'C', 'R', 'M', 64, 6, 125, 0xB0, 0, 0});
    Text(b, "", 8);
    Le16(b, 0);
    for (int ch = 0; ch < 32; ++ch) b.push_back(ch == 0 ? 0 : ch == 1 ? 8 : 255);
    b.insert(b.end(), {0, 255});  // orders
    // Parapointers are byte offsets divided by 16. They are written as zero here and patched once
    // the instrument and pattern positions are known, and each block is padded to a 16-byte
    // boundary so the division is exact; a pattern at byte 0x90 gets 9.
    const size_t pointers = b.size();
    Le16(b, 0);  // instrument parapointer
    Le16(b, 0);  // pattern parapointer
    PadTo(b, (b.size() + 15) / 16 * 16);
    const size_t instrument = b.size();
    SetLe16(b, pointers, uint32_t(instrument / 16));
    b.push_back(1);
    Text(b, "sine.raw", 12);
    // The three-byte sample pointer, a high byte then a little-endian low word, is patched at
    // instrument+13 and +14 once the sample's place is known.
    b.insert(b.end(), {0, 0, 0});  // sample pointer, set below
    Le32(b, kCycle);
    Le32(b, 0);
    Le32(b, kCycle);
    b.insert(b.end(), {64, 0, 0, 1});  // volume, -, unpacked, looped
    Le32(b, 8363);
    Text(b, "", 12);
    Text(b, "sine", 28);
    b.insert(b.end(), {'S', 'C', 'R', 'S'});
    PadTo(b, (b.size() + 15) / 16 * 16);
    const size_t pattern = b.size();
    SetLe16(b, pointers + 2, uint32_t(pattern / 16));
    // Replaced later by the packed pattern's byte count, these two bytes included.
    Le16(b, 0);  // packed length, set below
    // All 64 rows are written, each ended by a 0 byte; rows only add an event in row 0 and in row
    // rows-1.
    for (int row = 0; row < 64; ++row) {
        if (row == 0) b.insert(b.end(), {0x20, 0x40, 1});  // channel 0: C-4, instrument 1
        if (row == rows - 1) b.insert(b.end(), {0x81, 3, 0});  // channel 1: pattern break
        b.push_back(0);
    }
    SetLe16(b, pattern, uint32_t(b.size() - pattern));
    PadTo(b, (b.size() + 15) / 16 * 16);
    const size_t sample = b.size();
    // The sample parapointer, sample/16, is split into its high byte and low 16 bits.
    b[instrument + 13] = uint8_t(sample / 16 >> 16);
    SetLe16(b, instrument + 14, uint32_t(sample / 16 & 0xFFFF));
    // Samples are stored unsigned, each signed value shifted by 128: -100 becomes 28, 100 becomes
    // 228.
    for (int8_t s : SineCycle(kCycle)) b.push_back(uint8_t(s + 128));
    return b;
}

// The five byte-built files are written first, then the two encoded ones. The first failure
// returns its error and leaves the files already written in place.
Result<MediaSet> WriteMediaSet(const std::filesystem::path& folder, double seconds, int moduleRows) {
    MediaSet set{folder / "tone.wav", folder / "tone.mp3", folder / "tone.asf", folder / "song.mid",
                 folder / "song.mod", folder / "song.xm", folder / "song.s3m"};
    // Each generated byte buffer is paired with a pointer to its path inside `set`; note 69 is
    // used for the MIDI file.
    const std::pair<const std::filesystem::path*, Bytes> plain[] = {
        {&set.wav, ToneWav(kWavHz, seconds)}, {&set.mid, Midi(69, seconds)},
        {&set.mod, Mod(moduleRows)},          {&set.xm, Xm(moduleRows)},
        {&set.s3m, S3m(moduleRows)},
    };
    for (const auto& [path, bytes] : plain)
        if (Status s = platform::WriteWholeFile(*path, bytes); !s) return s.error();
    if (Status s = WriteEncodedTone(set.mp3, ToneContainer::Mp3, kMp3Hz, seconds); !s) return s.error();
    if (Status s = WriteEncodedTone(set.asf, ToneContainer::Asf, kAsfHz, seconds, true); !s) return s.error();
    return set;
}

}  // namespace orv::testing

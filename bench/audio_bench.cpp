// bench/audio_bench.cpp
// What playing music costs: for each format, decoding and mixing one second of audio in the
// output's 1024-frame buffers, printed as a share of one core (the time taken over one second)
// and as a ratio to mixing ready-made samples from memory, measured in the same run.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "platform/audio_out/ffmpeg_decoder.h"
#include "platform/audio_out/midi_decoder.h"
#include "platform/audio_out/mixer.h"
#include "platform/audio_out/module_decoder.h"
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/audio_media.h"

namespace {

using namespace orv::audio_out;
namespace media = orv::testing;

constexpr int kBufferFrames = 1024;

// Samples already in memory: the baseline, the mixer's own share of the work.
class Memory final : public Decoder {
public:
    Memory() : samples_(size_t(kSampleRate) * kChannels, 0.25f) {}
    size_t Read(std::span<float> out) override {
        const size_t n = std::min(out.size(), samples_.size() - at_);
        std::copy_n(samples_.begin() + std::ptrdiff_t(at_), n, out.begin());
        at_ += n;
        return n / kChannels;
    }
    bool Rewind() override {
        at_ = 0;
        return true;
    }

private:
    std::vector<float> samples_;
    size_t at_ = 0;
};

struct Media {
    orv::testing::TempDir dir;
    media::MediaSet set;
    std::filesystem::path longMidi;
};

const Media& TheMedia() {
    static Media* m = [] {
        auto* m = new Media();
        auto set = media::WriteMediaSet(m->dir.path(), 10.0, 64);
        if (!set) {
            std::fprintf(stderr, "audio_bench: %s\n", set.error().message.c_str());
            std::exit(1);
        }
        m->set = *set;
        // Long enough that the song never ends during a measurement (MIDI cannot go back).
        m->longMidi = m->dir / "long.mid";
        if (!orv::platform::WriteWholeFile(m->longMidi, media::Midi(69, 600))) std::exit(1);
        return m;
    }();
    return *m;
}

std::unique_ptr<Decoder> Open(const std::string& format) {
    const Media& m = TheMedia();
    auto fail = [&](const std::string& message) -> std::unique_ptr<Decoder> {
        std::fprintf(stderr, "audio_bench: %s\n", message.c_str());
        std::exit(1);
    };
    if (format == "memory") return std::make_unique<Memory>();
    if (format == "wav" || format == "mp3" || format == "asf") {
        const auto& path = format == "wav" ? m.set.wav : format == "mp3" ? m.set.mp3 : m.set.asf;
        auto d = FfmpegDecoder::OpenFile(path.string());
        return d ? std::unique_ptr<Decoder>(std::move(*d)) : fail(d.error().message);
    }
    if (format == "midi") {
        const auto soundFont = FindSoundFont(DefaultSoundFonts());
        if (!soundFont) fail("no General MIDI sound font installed");
        auto d = MidiDecoder::Open(*orv::platform::ReadWholeFile(m.longMidi), *soundFont, "long.mid");
        return d ? std::unique_ptr<Decoder>(std::move(*d)) : fail(d.error().message);
    }
    const auto& path = format == "mod" ? m.set.mod : format == "xm" ? m.set.xm : m.set.s3m;
    auto d = ModuleDecoder::Open(*orv::platform::ReadWholeFile(path), path.string());
    return d ? std::unique_ptr<Decoder>(std::move(*d)) : fail(d.error().message);
}

void DecodeAndMix(benchmark::State& state, const std::string& format) {
    Mixer mixer;
    mixer.Play(Open(format), true);
    std::vector<int16_t> buffer(kBufferFrames * kChannels);
    for (auto _ : state) {
        for (int done = 0; done < kSampleRate; done += kBufferFrames) mixer.Mix(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

const char* const kFormats[] = {"memory", "wav", "mp3", "asf", "midi", "mod", "xm", "s3m"};

// Prints each format's CPU time per second of audio after the table.
void PrintShares(const orv::bench::RatioReporter& times) {
    const double baseline = times.CpuTime("DecodeAndMix/memory") * 1e-3;
    std::printf("\nshare of one core per second of audio (target: below 2%% for mp3 and modules)"
                "\n  and ratio to mixing samples from memory\n");
    for (const char* format : kFormats) {
        const double s = times.CpuTime(std::string("DecodeAndMix/") + format) * 1e-3;
        std::printf("  %-6s %7.3f%%  %8.1f\n", format, s * 100, baseline > 0 ? s / baseline : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* format : kFormats)
        benchmark::RegisterBenchmark((std::string("DecodeAndMix/") + format).c_str(),
                                     [format](benchmark::State& s) { DecodeAndMix(s, format); })
            ->Unit(benchmark::kMillisecond);
    orv::bench::RatioReporter reporter(PrintShares);
    return orv::bench::RunWithRatios(argc, argv, reporter, 3);
}

// bench/anim_bench.cpp
// Evaluating 10,000 animated values of 100 keys each, once per frame, against a plain binary
// search over a sorted key array followed by the same interpolation, measured in the same run.
// "Play" advances the key position by 0.1 per frame (6 keys per second at 60 frames per second);
// "Scrub" jumps to an unrelated position every frame, so every evaluation searches.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "anim/animated_value.h"
#include "bench/ratio_reporter.h"

namespace {

using orv::anim::AnimatedValue;
using orv::anim::CatmullRom;
using orv::anim::ValueKind;

constexpr int kValues = 10000;
constexpr int kKeys = 100;

// Key i of value v: about 6 apart, with a deterministic jitter so the values do not align.
int KeyOf(int v, int i) { return i * 6 + (v * 7 + i * 3) % 5; }
glm::vec4 PayloadOf(int v, int i) {
    const float x = float(v % 97) + float(i);
    return {std::sin(x), std::cos(x * 0.5f), x * 0.01f, 0.0f};
}
constexpr double kLastKey = (kKeys - 1) * 6.0;

std::vector<AnimatedValue>& Values() {
    static std::vector<AnimatedValue> values = [] {
        std::vector<AnimatedValue> out;
        out.reserve(kValues);
        for (int v = 0; v < kValues; ++v) {
            out.emplace_back(ValueKind::Vector3);
            for (int i = 0; i < kKeys; ++i) out.back().SetKey(KeyOf(v, i), PayloadOf(v, i));
        }
        return out;
    }();
    return values;
}

// The baseline's data: per value a sorted key array and the payloads in the same order.
struct Plain {
    std::vector<int32_t> keys;
    std::vector<glm::vec4> payloads;
};

const std::vector<Plain>& Plains() {
    static const std::vector<Plain> plains = [] {
        std::vector<Plain> out(kValues);
        for (int v = 0; v < kValues; ++v) {
            for (int i = 0; i < kKeys; ++i) {
                out[size_t(v)].keys.push_back(KeyOf(v, i));
                out[size_t(v)].payloads.push_back(PayloadOf(v, i));
            }
        }
        return out;
    }();
    return plains;
}

glm::vec4 EvaluatePlain(const Plain& p, double kt) {
    const int64_t k = int64_t(std::floor(kt));
    const auto it = std::upper_bound(p.keys.begin(), p.keys.end(), k);
    if (it == p.keys.begin()) return p.payloads.front();
    const size_t i1 = size_t(it - p.keys.begin()) - 1;
    if (i1 + 1 == p.keys.size()) return p.payloads[i1];
    const size_t i0 = i1 > 0 ? i1 - 1 : i1, i2 = i1 + 1, i3 = std::min(i2 + 1, p.keys.size() - 1);
    const float s = float(1.0 - (p.keys[i2] - kt) / double(p.keys[i2] - p.keys[i1]));
    return CatmullRom(p.payloads[i0], p.payloads[i1], p.payloads[i2], p.payloads[i3], s);
}

// Key position of frame `frame`: advancing steadily, or jumping about.
double Position(int64_t frame, bool scrub) {
    if (!scrub) return std::fmod(double(frame) * 0.1, kLastKey + 10);
    return std::fmod(double(frame) * 137.35, kLastKey + 10);
}

void Ours(benchmark::State& state, bool scrub) {
    std::vector<AnimatedValue>& values = Values();
    int64_t frame = 0;
    for (auto _ : state) {
        const double kt = Position(frame++, scrub);
        float sum = 0;
        for (AnimatedValue& value : values) {
            value.Evaluate(kt);
            sum += value.value().x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void Baseline(benchmark::State& state, bool scrub) {
    const std::vector<Plain>& plains = Plains();
    int64_t frame = 0;
    for (auto _ : state) {
        const double kt = Position(frame++, scrub);
        float sum = 0;
        for (const Plain& p : plains) sum += EvaluatePlain(p, kt).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void Register() {
    benchmark::RegisterBenchmark("Play/AnimatedValue", Ours, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Play/BinarySearch", Baseline, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Scrub/AnimatedValue", Ours, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Scrub/BinarySearch", Baseline, true)->Unit(benchmark::kMicrosecond);
}

void PrintRatios(const orv::bench::RatioReporter& times) {
    std::printf("\nns per evaluation, and ratio to a binary search over a sorted key array (target: at most 1.50)\n");
    for (const std::string name : {"Play", "Scrub"}) {
        // Times are in microseconds per frame of kValues evaluations.
        const double ours = times.Time(name + "/AnimatedValue"), base = times.Time(name + "/BinarySearch");
        if (base > 0)
            std::printf("  %-6s %7.2f ns vs %7.2f ns: %.3f\n", name.c_str(), ours * 1000 / kValues,
                        base * 1000 / kValues, ours / base);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}

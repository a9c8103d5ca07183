// bench/scene_bench.cpp
// Composing the matrices of 500 objects of 5 frames each once per frame, against the least work
// that any composition needs, measured in the same run:
// - "Static": nothing moves; each frame only combines its stored local matrix with its parent's.
//   Baseline: one matrix product per frame over plain arrays.
// - "Spinning": every frame turns; each composes its local matrix from its components.
//   Baseline: one rotation, one translation and two matrix products per frame over plain arrays.
// - "Keyed": every frame follows position and direction keys.
//   Baseline: as for "Spinning", with the rotation's angles read from a table.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "anim/animation_clock.h"
#include "bench/ratio_reporter.h"
#include "scene/frame.h"

namespace {

using namespace orv::scene;

constexpr int kObjects = 500;
constexpr int kChildren = 4;
constexpr int kFrames = kObjects * (kChildren + 1);

enum class Motion { Static, Spinning, Keyed };

std::vector<std::unique_ptr<Frame>> MakeObjects(Motion motion) {
    std::vector<std::unique_ptr<Frame>> roots;
    for (int o = 0; o < kObjects; ++o) {
        auto root = std::make_unique<Frame>();
        for (int c = 0; c < kChildren; ++c) root->InsertChild(std::make_unique<Frame>("part"));
        root->ForEach([&](Frame& f) {
            f.SetPosition(float(o % 17), float((o * 7919) % 13), 1);
            if (motion == Motion::Spinning) f.SetObjectSpin(0.1f, 1, 0);
            if (motion == Motion::Keyed) {
                for (int k = 0; k < 20; ++k) {
                    f.positionTrack().SetKey(k * 6, {float(k), float(o % 5), 0, 0});
                    f.directionTrack().SetKey(k * 6, {std::sin(float(k)), 0, std::cos(float(k)), 0});
                    f.upTrack().SetKey(k * 6, {0, 1, 0, 0});
                }
            }
        });
        roots.push_back(std::move(root));
    }
    return roots;
}


void Ours(benchmark::State& state, Motion motion) {
    const auto roots = MakeObjects(motion);
    int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        const float t = motion == Motion::Static ? 0.0f : float(frame % 1200) / 60;
        const orv::scene::DrawTime time{t, {double(frame) / 60, 1.0 / 60}};
        for (const auto& root : roots) root->UpdateCombinedMatrices(time, Matrix::Identity(), true);
        benchmark::DoNotOptimize(roots.back()->combined().m[3][0]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void Baseline(benchmark::State& state, Motion motion) {
    std::vector<Matrix> locals(kFrames), combined(kFrames);
    std::vector<float> angles(1200);
    for (size_t i = 0; i < angles.size(); ++i) angles[i] = std::sin(float(i));
    int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        const float a = motion == Motion::Keyed ? angles[size_t(frame % 1200)] : float(frame) / 60;
        for (int i = 0; i < kFrames; ++i) {
            const Matrix& parent = i % (kChildren + 1) == 0 ? Matrix::Identity() : combined[size_t(i - i % (kChildren + 1))];
            if (motion != Motion::Static) {
                locals[size_t(i)] = RotationYawPitchRoll(a, 0.1f * a, 0) * Translation(float(i % 17), 1, 1);
            }
            combined[size_t(i)] = locals[size_t(i)] * parent;
        }
        benchmark::DoNotOptimize(combined.back().m[3][0]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

const char* const kNames[] = {"Static", "Spinning", "Keyed"};

void Register() {
    for (Motion m : {Motion::Static, Motion::Spinning, Motion::Keyed}) {
        const std::string name = kNames[int(m)];
        benchmark::RegisterBenchmark((name + "/Frames").c_str(), Ours, m)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/Plain").c_str(), Baseline, m)->Unit(benchmark::kMicrosecond);
    }
}

void PrintRatios(const orv::bench::RatioReporter& times) {
    std::printf("\nns per frame composed, and ratio to the plain matrix work of the same motion\n");
    for (const std::string name : kNames) {
        const double ours = times.Time(name + "/Frames"), base = times.Time(name + "/Plain");
        if (base > 0)
            std::printf("  %-9s %7.2f ns vs %7.2f ns: %.2f\n", name.c_str(), ours * 1000 / kFrames,
                        base * 1000 / kFrames, ours / base);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}

// bench/aquarium_bench.cpp
// Posing and CPU-skinning one generated fish (every named frame bent, the matrices composed, the
// skins applied) against moving the same vertices, positions and normals, by one matrix, in the
// same run; and 30 fish a frame at that cost.
#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "aquarium/fish_frames.h"
#include "bench/ratio_reporter.h"
#include "scene/skinned_model.h"

namespace {

using orv::math::Matrix;

// The model is loaded once, on the first call. A failed load is reported on every call, and the
// model is still returned.
orv::scene::SkinnedModel& Fish() {
    static orv::scene::SkinnedModel model;
    static const bool loaded = model.Load(std::string(ORV_MEDIA_DIR) + "/aquarium/wrasse.X").ok();
    if (!loaded) std::fprintf(stderr, "aquarium_bench: cannot load the generated wrasse.X\n");
    return model;
}

// Only vertices of containers marked skinned are counted. Both benchmarks use this count, so their
// per-item times compare vertex by vertex.
uint32_t SkinnedVertices(const orv::scene::SkinnedModel& model) {
    uint32_t n = 0;
    for (const auto& c : model.data()->containers)
        if (c.skinned) n += c.mesh.VertexCount();
    return n;
}

// Each iteration bends every found frame by a yaw of up to 0.1 rad, offset by the frame's index so
// neighbours differ. It then composes the matrices and skins, in the order a frame would.
void BM_PoseAndSkinFish(benchmark::State& state) {
    orv::scene::SkinnedModel& model = Fish();
    const orv::aquarium::FishFrames frames = orv::aquarium::FindFishFrames(model);
    float angle = 0;
    for (auto _ : state) {
        angle += 0.01f;
        // Frames that the model cannot resolve come back null and are skipped.
        for (size_t i = 0; i < frames.size(); ++i)
            if (orv::scene::ModelFrame* f = model.frame(frames[i]))
                f->extra = orv::math::RotationYawPitchRoll(0.1f * std::sin(angle + float(i)), 0, 0);
        model.UpdateMatrices(0, Matrix::Identity());
        model.Skin();
        benchmark::DoNotOptimize(model.SkinnedVertices(0).data());
    }
    state.SetItemsProcessed(state.iterations() * SkinnedVertices(model));
}
BENCHMARK(BM_PoseAndSkinFish);

// The baseline: the same number of vertices, position and normal, through one matrix.
void BM_OneMatrix(benchmark::State& state) {
    const uint32_t count = SkinnedVertices(Fish());
    struct Vertex { float p[3], n[3]; };
    std::vector<Vertex> from(count), to(count);
    // Positions differ per vertex; each normal is the unit z axis.
    for (uint32_t v = 0; v < count; ++v) from[v] = {{float(v), 1, 2}, {0, 0, 1}};
    Matrix m = orv::math::RotationYawPitchRoll(0.3f, 0.2f, 0.1f);
    for (auto _ : state) {
        for (uint32_t v = 0; v < count; ++v) {
            const float* p = from[v].p;
            const float* n = from[v].n;
            for (int c = 0; c < 3; ++c) {
                // A point is treated as a row vector: it is multiplied by the upper 3×3 and row 3
                // adds the translation. The normal takes no translation.
                to[v].p[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
                to[v].n[c] = n[0] * m.m[0][c] + n[1] * m.m[1][c] + n[2] * m.m[2][c];
            }
        }
        benchmark::DoNotOptimize(to.data());
        // Nudging the translation changes the matrix every iteration, so each pass computes new
        // results.
        m.m[3][0] += 1e-6f;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OneMatrix);

// Both times are per iteration in nanoseconds. For example, a fish at 10000 ns gives 30 × 10000 /
// 1e6 = 0.3 ms a frame.
void PrintRatios(const orv::bench::RatioReporter& times) {
    const double fish = times.Time("BM_PoseAndSkinFish"), plain = times.Time("BM_OneMatrix");
    // Nothing is printed unless both benchmarks ran.
    if (fish <= 0 || plain <= 0) return;
    std::printf("\nposing and skinning one fish (%u skinned vertices) against one matrix (target: at most 3)\n",
                SkinnedVertices(Fish()));
    std::printf("  fish %.0f ns, one matrix %.0f ns: %.3f; 30 fish %.3f ms a frame (target: at most 0.5)\n", fish,
                plain, fish / plain, 30 * fish / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}

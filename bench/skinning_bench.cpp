// bench/skinning_bench.cpp
// One pose of a keyed 20,000-vertex mesh with 4 influences per vertex and 30 bones (SetTime,
// UpdateMatrices, the palette and the skinning pass) against a plain loop over flat arrays that
// applies the same weighted palette to positions and normals in the same vertex layout, measured
// in the same run.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "scene/skinned_model.h"

namespace {

using orv::math::Matrix;
namespace xfile = orv::xfile;

// The sizes shared by the skinned model and the flat baseline, so both do the same work.
constexpr uint32_t kVertices = 20000;
constexpr uint32_t kBones = 30;
constexpr uint32_t kInfluences = 4;

// Bone k of vertex v. For v = 1 this gives 7, 18, 29 and 10. Steps of 11, 22 and 33 are never
// multiples of 30, so each vertex gets four different bones.
uint32_t BoneOf(uint32_t v, uint32_t k) { return (v * 7 + k * 11) % kBones; }
// Weights 0.1, 0.2, 0.3 and 0.4, which add up to 1.
float WeightOf(uint32_t k) { return 0.1f * float(k + 1); }

// Bones in a chain along x, each turning about z over a second; the mesh is a strip of
// triangles along the chain.
xfile::Model KeyedModel() {
    xfile::Model model;
    xfile::Frame* parent = nullptr;
    // Each bone becomes the child of the one before it. The parent pointer stays valid because
    // later pushes go into the newest frame's own children, never into the vector that holds it.
    for (uint32_t b = 0; b < kBones; ++b) {
        xfile::Frame bone;
        bone.name = "Bone" + std::to_string(b);
        // Bone 0 sits at the origin and each later bone one unit along x from its parent, so bone
        // b rests at x = b.
        bone.matrix = orv::math::Translation(b ? 1.0f : 0.0f, 0, 0);
        if (parent) {
            parent->children.push_back(bone);
            parent = &parent->children.back();
        } else {
            model.frames.push_back(bone);
            parent = &model.frames.back();
        }
    }
    xfile::MeshObject object;
    object.name = "Strip";
    auto mesh = orv::mesh::Mesh::Create(kVertices - 2, kVertices, orv::mesh::fvf::kXyz | orv::mesh::fvf::kNormal);
    object.mesh = std::move(*mesh);
    for (uint32_t v = 0; v < kVertices; ++v) {
        // The vertices spread along x from 0 to just under kBones; v = 10000 sits at x = 15.
        object.mesh.SetPosition(v, {float(v) * float(kBones) / float(kVertices), float(v % 2), 0});
        object.mesh.SetNormal(v, {0, 0, -1});
    }
    // Face f uses vertices f, f+1 and f+2, which makes kVertices - 2 faces.
    for (uint32_t f = 0; f + 2 < kVertices; ++f)
        for (uint32_t i = 0; i < 3; ++i) object.mesh.Indices()[f * 3 + i] = f + i;
    object.materials.push_back({});
    object.fileVertexCount = kVertices;
    for (uint32_t v = 0; v < kVertices; ++v) object.sourceVertex.push_back(v);
    object.skinHeader = xfile::SkinHeader{kInfluences, kInfluences, kBones};
    for (uint32_t b = 0; b < kBones; ++b) {
        xfile::SkinWeights s;
        s.boneName = "Bone" + std::to_string(b);
        // The offset moves a vertex by -b, undoing bone b's rest position at x = b.
        s.offset = orv::math::Translation(-float(b), 0, 0);
        object.skinWeights.push_back(s);
    }
    // Each vertex is listed under its four bones, with the weights of WeightOf.
    for (uint32_t v = 0; v < kVertices; ++v)
        for (uint32_t k = 0; k < kInfluences; ++k) {
            object.skinWeights[BoneOf(v, k)].vertices.push_back(v);
            object.skinWeights[BoneOf(v, k)].weights.push_back(WeightOf(k));
        }
    model.frames.front().meshes.push_back(std::move(object));
    xfile::AnimationSet set;
    const float h = std::sqrt(0.5f);
    for (uint32_t b = 0; b < kBones; ++b) {
        xfile::Animation a;
        a.frameName = "Bone" + std::to_string(b);
        // Each bone starts at rest, turns about z by the middle key, and is back at rest by the
        // last key.
        a.rotationKeys = {{0, {0, 0, 0, 1}}, {2400, {0, 0, -h * 0.2f, h}}, {4800, {0, 0, 0, 1}}};
        // One position key that keeps the bone at the offset of its frame matrix.
        a.positionKeys = {{0, {b ? 1.0f : 0.0f, 0, 0}}};
        set.animations.push_back(a);
    }
    model.animationSets.push_back(set);
    return model;
}

// The model is built and loaded once, on the first call; later calls return the same model.
orv::scene::SkinnedModel& Model() {
    static orv::scene::SkinnedModel model;
    static const bool loaded = model.Load(KeyedModel(), "bench.x").ok();
    (void)loaded;
    return model;
}

// The time moves on by 0.013 at every call, so each pose differs from the one before it.
double NextTime() {
    static double t = 0;
    t += 0.013;
    return t;
}

void BM_SkinnedModelPose(benchmark::State& state) {
    orv::scene::SkinnedModel& model = Model();
    for (auto _ : state) {
        model.SetTime(NextTime());
        model.UpdateMatrices(0, Matrix::Identity());
        model.Skin();
        benchmark::DoNotOptimize(model.SkinnedVertices(0).data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinnedModelPose);

// The baseline: interleaved position and normal per vertex, 4 bone indices and weights per
// vertex, and a palette already made.
void BM_FlatArrays(benchmark::State& state) {
    // Interleaved position and normal per vertex, with four bone indices and weights per vertex,
    // laid out like the skinned mesh.
    struct Vertex { float p[3], n[3]; };
    std::vector<Vertex> from(kVertices), to(kVertices);
    std::vector<uint32_t> bones(kVertices * kInfluences);
    std::vector<float> weights(kVertices * kInfluences);
    for (uint32_t v = 0; v < kVertices; ++v) {
        from[v] = {{float(v) * float(kBones) / float(kVertices), float(v % 2), 0}, {0, 0, -1}};
        for (uint32_t k = 0; k < kInfluences; ++k) {
            bones[v * kInfluences + k] = BoneOf(v, k);
            weights[v * kInfluences + k] = WeightOf(k);
        }
    }
    std::vector<Matrix> palette(kBones);
    // A fixed palette of small turns about z, made once outside the timed loop.
    for (uint32_t b = 0; b < kBones; ++b) palette[b] = orv::math::RotationYawPitchRoll(0, 0, 0.01f * float(b));
    for (auto _ : state) {
        for (uint32_t v = 0; v < kVertices; ++v) {
            const float* p = from[v].p;
            const float* n = from[v].n;
            float sp[3] = {}, sn[3] = {};
            for (uint32_t k = 0; k < kInfluences; ++k) {
                const Matrix& m = palette[bones[v * kInfluences + k]];
                const float w = weights[v * kInfluences + k];
                for (int c = 0; c < 3; ++c) {
                    // Rows 0 to 2 of the matrix turn a point, and row 3 adds the translation;
                    // normals skip row 3.
                    sp[c] += w * (p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c]);
                    sn[c] += w * (n[0] * m.m[0][c] + n[1] * m.m[1][c] + n[2] * m.m[2][c]);
                }
            }
            // A zero-length normal gets a scale of 0 instead of a division by zero.
            const float length = std::sqrt(sn[0] * sn[0] + sn[1] * sn[1] + sn[2] * sn[2]);
            const float scale = length > 0 ? 1 / length : 0;
            std::memcpy(to[v].p, sp, sizeof sp);
            for (int c = 0; c < 3; ++c) to[v].n[c] = sn[c] * scale;
        }
        benchmark::DoNotOptimize(to.data());
        // Changing the palette on each pass keeps one pass's results from being reused by the
        // next.
        palette[0].m[3][0] += 1e-6f;
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_FlatArrays);

// For example, a ratio of 1.100 means the skinned model takes 10% longer than the flat arrays,
// within the 1.25 target; nothing is printed if either time is missing.
void PrintRatios(const orv::bench::RatioReporter& times) {
    const double ours = times.Time("BM_SkinnedModelPose"), plain = times.Time("BM_FlatArrays");
    if (ours <= 0 || plain <= 0) return;
    std::printf("\none pose of %u vertices, 4 influences, %u bones, against flat arrays (target: at most 1.25)\n",
                kVertices, kBones);
    std::printf("  skinned model %8.1f vertices/ms, flat arrays %8.1f vertices/ms: %.3f\n", kVertices / (ours / 1e6),
                kVertices / (plain / 1e6), ours / plain);
}

}  // namespace

// Both benchmarks are registered by the BENCHMARK lines above, so main only adds the reporter.
int main(int argc, char** argv) {
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}

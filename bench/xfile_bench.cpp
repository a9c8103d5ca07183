// bench/xfile_bench.cpp
// Parses and converts two generated models of about 100k vertices in text and in binary form, and
// imports the same bytes with assimp's .X importer in the same run: a grid of quads only, and a
// grid whose cells are quads or pairs of triangles in an irregular pattern (so face lists of
// equal length come in short runs). Reports MB/s and vertices/s, and the time of assimp over ours
// (above 1: we are faster).
#include <cmath>
#include <cstdio>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "platform/xfile/model.h"
#include "tools/mkmedia/models.h"
#include "tools/mkmedia/x_builder.h"
#include "tools/mkmedia/x_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSide = 317;  // 100 489 vertices

namespace media = orv::mkmedia;

// A rolling `side` x `side` grid with normals and texture coordinates whose cells are one quad,
// or two triangles split along either diagonal, chosen by a hash of the cell.
orv::xfile::Document MixedGridModel(uint32_t side) {
    media::MeshSpec spec;
    spec.name = "Mixed";
    const float step = 1.0f / float(side - 1);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const float u = float(x) * step, v = float(y) * step;
            spec.positions.push_back({u * 80.0f, std::cos(u * 7.0f + v * 5.0f) * 2.0f, v * 80.0f});
            spec.normals.push_back(glm::normalize(glm::vec3(std::sin(u * 7.0f) * 0.3f, 1.0f, std::sin(v * 5.0f) * 0.3f)));
            spec.texCoords.push_back({u, v});
        }
    }
    for (uint32_t y = 0; y + 1 < side; ++y) {
        for (uint32_t x = 0; x + 1 < side; ++x) {
            const uint32_t a = y * side + x, b = a + side, c = a + side + 1, d = a + 1;
            switch ((x * 7919u ^ y * 104729u) % 5) {
            case 0: case 1: spec.faces.push_back({a, b, c, d}); break;
            case 2: spec.faces.push_back({a, b, c}); spec.faces.push_back({a, c, d}); break;
            default: spec.faces.push_back({a, b, d}); spec.faces.push_back({b, c, d}); break;
            }
        }
    }
    spec.normalFaces = spec.faces;
    spec.materials = {{"Stone", {0.5f, 0.5f, 0.55f, 1.0f}, 8.0f, {0.1f, 0.1f, 0.1f}, {0, 0, 0}, "stone.png"}};
    spec.faceMaterials.assign(spec.faces.size(), 0);
    orv::xfile::Document doc = media::NewDocument();
    doc.objects.push_back(media::HeaderObject());
    doc.objects.push_back(media::MeshObject(spec));
    return doc;
}

enum Model : int { kQuads = 0, kMixed = 1 };
constexpr const char* kModelNames[] = {"quads", "mixed"};

struct Form {
    Bytes text;
    Bytes binary;
};

struct Inputs {
    Form models[2];
    uint32_t vertices = kSide * kSide;
};

const Inputs& GetInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        const orv::xfile::Document docs[] = {media::GridModel(kSide), MixedGridModel(kSide)};
        for (int m : {kQuads, kMixed}) {
            const std::string text = media::WriteText(docs[m]);
            in.models[m].text.assign(text.begin(), text.end());
            in.models[m].binary = media::WriteBinary(docs[m], 32);
        }
        return in;
    }();
    return inputs;
}

// Arguments of every benchmark: the model, then the form (0 text, 1 binary).
const Bytes& Input(const benchmark::State& state) {
    const Form& form = GetInputs().models[state.range(0)];
    return state.range(1) != 0 ? form.binary : form.text;
}

void Finish(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["vertices/s"] =
        benchmark::Counter(double(state.iterations()) * GetInputs().vertices, benchmark::Counter::kIsRate);
}

void Ours(benchmark::State& state) {
    const Bytes& bytes = Input(state);
    for (auto _ : state) {
        auto model = orv::xfile::LoadModel(bytes, "grid.x");
        if (!model || model->meshes.empty()) {
            state.SkipWithError(model ? "no mesh" : model.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(model->meshes[0].mesh.VertexCount());
    }
    Finish(state, bytes.size());
}

void AssimpImport(benchmark::State& state) {
    const Bytes& bytes = Input(state);
    // The importer is set up once, as a program loading many files would; each pass imports and
    // frees the scene, as ours builds and frees its model.
    Assimp::Importer importer;
    for (auto _ : state) {
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
        if (!scene || scene->mNumMeshes == 0) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mNumVertices);
        importer.FreeScene();
    }
    Finish(state, bytes.size());
}

// CPU time: both sides run on one thread, and it keeps a busy machine's waits out.
void PrintRatios(const orv::bench::RatioReporter& times) {
    std::printf("\nassimp CPU time / our CPU time (target: at least 2 for text, more for binary)\n");
    for (int m : {kQuads, kMixed}) {
        for (int form : {0, 1}) {
            char args[16];
            std::snprintf(args, sizeof args, "/%d/%d", m, form);
            const double ours = times.CpuTime(std::string("Ours") + args);
            const double assimp = times.CpuTime(std::string("Assimp") + args);
            if (ours > 0 && assimp > 0)
                std::printf("  %-6s %-7s %.2f\n", kModelNames[m], form == 0 ? "text" : "binary", assimp / ours);
        }
    }
    for (int m : {kQuads, kMixed}) {
        std::printf("(model %d is %s: text %zu bytes, binary %zu bytes)\n", m, kModelNames[m],
                    GetInputs().models[m].text.size(), GetInputs().models[m].binary.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benchmarks[] = {{"Ours", Ours}, {"Assimp", AssimpImport}};
    for (auto [name, fn] : benchmarks)
        benchmark::RegisterBenchmark(name, fn)->ArgsProduct({{kQuads, kMixed}, {0, 1}})->Unit(benchmark::kMillisecond);
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}

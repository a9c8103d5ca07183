// bench/xfile_bench.cpp
// Parses and converts a generated model of about 100k vertices in text and in binary form, and
// imports the same bytes with assimp's .X importer in the same run. Reports MB/s and vertices/s,
// and the time of assimp over ours (above 1: we are faster).
#include <cstdio>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "platform/xfile/model.h"
#include "tools/mkmedia/models.h"
#include "tools/mkmedia/x_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSide = 317;  // 100 489 vertices

struct Inputs {
    Bytes text;
    Bytes binary;
    uint32_t vertices = kSide * kSide;
};

const Inputs& GetInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        const orv::xfile::Document doc = orv::mkmedia::GridModel(kSide);
        const std::string text = orv::mkmedia::WriteText(doc);
        in.text.assign(text.begin(), text.end());
        in.binary = orv::mkmedia::WriteBinary(doc, 32);
        return in;
    }();
    return inputs;
}

const Bytes& Input(bool binary) { return binary ? GetInputs().binary : GetInputs().text; }

void Finish(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["vertices/s"] =
        benchmark::Counter(double(state.iterations()) * GetInputs().vertices, benchmark::Counter::kIsRate);
}

void Ours(benchmark::State& state) {
    const Bytes& bytes = Input(state.range(0) != 0);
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
    const Bytes& bytes = Input(state.range(0) != 0);
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
        if (!scene || scene->mNumMeshes == 0) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mNumVertices);
    }
    Finish(state, bytes.size());
}

// CPU time: both sides run on one thread, and it keeps a busy machine's waits out.
void PrintRatios(const orv::bench::RatioReporter& times) {
    std::printf("\nassimp CPU time / our CPU time (target: at least 2 for text, more for binary)\n");
    for (const char* form : {"0", "1"}) {
        const double ours = times.CpuTime(std::string("Ours/") + form);
        const double assimp = times.CpuTime(std::string("Assimp/") + form);
        if (ours > 0 && assimp > 0) std::printf("  %-6s %.2f\n", form[0] == '0' ? "text" : "binary", assimp / ours);
    }
    std::printf("(form 0 is text, %zu bytes; 1 is binary, %zu bytes)\n", GetInputs().text.size(),
                GetInputs().binary.size());
}

}  // namespace

int main(int argc, char** argv) {
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benchmarks[] = {{"Ours", Ours}, {"Assimp", AssimpImport}};
    for (auto [name, fn] : benchmarks) benchmark::RegisterBenchmark(name, fn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}

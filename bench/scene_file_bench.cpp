// bench/scene_file_bench.cpp
// Saving and loading a scene of 500 mesh objects (one shared model, hierarchy.x of the generated
// media), 20 cameras and 9 lights. Beside the whole load and save it measures the mesh loading
// alone (500 loads of the model, parsed each time or once through a ModelCache as a load does)
// and raw zlib on the scene's plain store, and prints the share of the load outside mesh loading
// that zlib takes (target: at least 50%) and what the cache of parsed models saves.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/ratio_reporter.h"
#include "bench/zlib_baseline.h"
#include "persist/media_lookup.h"
#include "platform/testing/temp_dir.h"
#include "scene/model_mesh.h"
#include "scene/scene_file.h"

namespace {

using namespace orv;
using namespace orv::scene;
using Bytes = std::vector<uint8_t>;

constexpr int kObjects = 500;

struct Fixture {
    testing::TempDir dir;
    platform::ScriptedPrompter prompter;
    DeviceResources resources{prompter};
    std::string model;
    std::string path;
    Bytes plain;

    Fixture() {
        model = (dir.path() / "hierarchy.x").string();
        std::filesystem::copy_file(std::filesystem::path(ORV_MEDIA_DIR) / "hierarchy.x", model);
        persist::Media().sceneFolder = dir.path().string() + "/";
        Scene scene(resources, prompter);
        scene.Reset();
        for (int i = 0; i < kObjects; ++i) (void)scene.AddMeshObject(model);
        while (scene.AddCamera() >= 0) {}
        while (scene.AddLight(gfx::LightType::Point) >= 0) {}
        scene.PutLight(kLightSlots - 1, std::make_unique<Light>());
        path = (dir.path() / "bench.x2").string();
        if (!SaveScene(scene, path).ok()) std::abort();
        persist::BlockStore store;
        (void)store.Unpack(WriteSceneStore(scene));
        plain = store.Serialize();
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// A load into a reset scene: destroying the objects of the scene it replaces is not counted.
void Load(benchmark::State& state) {
    Fixture& f = Shared();
    Scene scene(f.resources, f.prompter);
    for (auto _ : state) {
        state.PauseTiming();
        scene.Reset();
        state.ResumeTiming();
        if (!LoadScene(scene, f.path).ok()) state.SkipWithError("load failed");
    }
}

void Save(benchmark::State& state) {
    Fixture& f = Shared();
    Scene scene(f.resources, f.prompter);
    if (!LoadScene(scene, f.path).ok()) state.SkipWithError("load failed");
    const std::string out = (f.dir.path() / "saved.x2").string();
    for (auto _ : state) {
        if (!SaveScene(scene, out).ok()) state.SkipWithError("save failed");
    }
}

// The models of one load: 500 loads of the shared model, each parsing it, or through one cache
// as a scene load does.
void MeshLoading(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        ModelCache cache;
        for (int i = 0; i < kObjects; ++i) {
            Frame root;
            benchmark::DoNotOptimize(LoadXFile(root, f.model, f.resources, state.range(0) ? &cache : nullptr));
        }
    }
}

void ZlibUncompress(benchmark::State& state) { bench::TimeZlibUncompress(state, Shared().plain); }

void ZlibCompress(benchmark::State& state) { bench::TimeZlibCompress(state, Shared().plain); }

void PrintRatios(const bench::RatioReporter& times) {
    const double load = times.Time("Load"), save = times.Time("Save");
    const double meshes = times.Time("MeshLoading/1"), uncached = times.Time("MeshLoading/0");
    const double unzip = times.Time("ZlibUncompress"), zip = times.Time("ZlibCompress");
    if (load <= 0 || save <= 0) return;
    const double records = load - meshes;
    std::printf("\nscene of %d objects, 20 cameras, 9 lights (%zu plain bytes)\n", kObjects, Shared().plain.size());
    std::printf("  load %.2f ms, of which mesh loading %.2f ms (%.0f%%)\n", load, meshes, 100 * meshes / load);
    std::printf("  save %.2f ms, of which zlib %.0f%%\n", save, 100 * zip / save);
    std::printf("  zlib share of the load outside mesh loading: %.0f%% (target: at least 50%%)\n",
                records > 0 ? 100 * unzip / records : 0.0);
    std::printf("  the cache of parsed models (one parse per file and load) saves %.2f ms per load: "
                "%.2f ms of mesh loading without it\n", uncached - meshes, uncached);
}

}  // namespace

int main(int argc, char** argv) {
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benchmarks[] = {{"Load", Load}, {"Save", Save}, {"ZlibUncompress", ZlibUncompress},
                                                     {"ZlibCompress", ZlibCompress}};
    for (auto [name, fn] : benchmarks) benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MeshLoading", MeshLoading)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunWithRatios(argc, argv, reporter, 3);
}

// bench/media_bench.cpp
// Texture and media lookups against the least work each needs, measured in the same run:
// - "Resolve": 1000 draws resolving a 13-image sequence and a still texture, the time moving on
//   every 10 draws. Baseline: indexing a plain array of the same textures by the same position.
// - "FindMiss": a media name found nowhere, through every folder and name variant. Baseline:
//   one file-status query on a missing path; the ratio is the queries a miss costs.
// - "FindCase": a stored Windows name found in a media folder only by ignoring case. Baseline:
//   the exact name found at once.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "persist/media_lookup.h"
#include "platform/gfx/null_device.h"
#include "scene/texture_list.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;

const fs::path kMedia = ORV_MEDIA_DIR;
constexpr int kDraws = 1000;

void Resolve(benchmark::State& state) {
    gfx::NullDevice device;
    platform::ScriptedPrompter prompter;
    scene::TextureList list(prompter);
    list.DeviceCreated(device);
    const int32_t sequence = list.Acquire((kMedia / "fire00.bmp").string());
    const int32_t still = list.Acquire((kMedia / "checker.bmp").string());
    double time = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDraws; ++d) {
            if (d % 10 == 0) time += 1.0 / 60;
            benchmark::DoNotOptimize(list.Resolve(d % 2 ? still : sequence, time, 1.0 / 60));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void ResolvePlain(benchmark::State& state) {
    gfx::NullDevice device;
    std::vector<std::shared_ptr<gfx::BaseTexture>> frames;
    for (int i = 0; i < 14; ++i) frames.push_back(*device.CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8));
    const auto still = frames[0];
    float position = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDraws; ++d) {
            if (d % 10 == 0) position = std::fmod(position + 0.5f / 60, 1.0f);
            benchmark::DoNotOptimize(d % 2 ? still : frames[size_t(13 * position)]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

persist::MediaFolders Folders() {
    persist::MediaFolders folders;
    folders.programFolder = kMedia.string() + "/";
    folders.sceneFolder = folders.programFolder;
    folders.tempFolder = "/tmp/";
    folders.mediaDirectories[2] = kMedia.string() + "/";
    return folders;
}

void FindMiss(benchmark::State& state) {
    const auto folders = Folders();
    for (auto _ : state) benchmark::DoNotOptimize(persist::FindMediaFile(folders, "C:\\Work\\nothing-here.tga"));
}

void FindMissPlain(benchmark::State& state) {
    const std::string path = (kMedia / "nothing-here.tga").string();
    struct stat st;
    for (auto _ : state) benchmark::DoNotOptimize(::stat(path.c_str(), &st));
}

void FindCase(benchmark::State& state) {
    const auto folders = Folders();
    for (auto _ : state) benchmark::DoNotOptimize(persist::FindMediaFile(folders, "C:\\Work\\CHECKER.TGA"));
}

void FindExact(benchmark::State& state) {
    const auto folders = Folders();
    for (auto _ : state) benchmark::DoNotOptimize(persist::FindMediaFile(folders, "C:\\Work\\checker.tga"));
}

void PrintRatios(const bench::RatioReporter& times) {
    std::printf("\nratio to the baseline measured in the same run\n");
    const char* pairs[][2] = {{"Resolve", "ResolvePlain"}, {"FindMiss", "FindMissPlain"}, {"FindCase", "FindExact"}};
    for (const auto& [ours, base] : pairs)
        if (times.Time(base) > 0) std::printf("  %-9s %.2f\n", ours, times.Time(ours) / times.Time(base));
}

}  // namespace

BENCHMARK(Resolve)->Unit(benchmark::kMicrosecond);
BENCHMARK(ResolvePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindMissPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindExact)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunWithRatios(argc, argv, reporter);
}

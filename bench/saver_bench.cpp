// bench/saver_bench.cpp
// Building a saver from a project with about 32 MB of generated media, against one compress()
// call over the same archive bytes: the build's own work (collecting, packing, writing) on top
// of the compression it cannot avoid.
#include <cstdio>
#include <filesystem>
#include <random>

#include "persist/block_store.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/testing/temp_dir.h"
#include "project/project_file.h"
#include "saver/saver_builder.h"
#include "saver/saver_reader.h"
#include "bench/ratio_reporter.h"
#include "bench/zlib_baseline.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kFiles = 32;
constexpr size_t kFileSize = 1 << 20;

// The folder with the demo and an aquarium data folder of generated pictures: smooth gradients
// with noise, which compress about as well as real textures.
struct Fixture {
    orv::testing::TempDir dir;
    orv::saver::BuildOptions options;
    orv::project::ProjectFile project;
    Bytes plainArchive;

    Fixture() {
        fs::copy(fs::path(ORV_MEDIA_DIR) / "demo", dir / "demo", fs::copy_options::recursive);
        fs::create_directories(dir / "aquarium");
        std::mt19937 random(7);
        for (int f = 0; f < kFiles; ++f) {
            Bytes bytes(kFileSize);
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i / 1024) * (f + 1) + (i % 1024) / 4 + random() % 24);
            (void)orv::platform::WriteWholeFile(dir / "aquarium" / ("data" + std::to_string(f) + ".bin"), bytes);
        }
        const std::string projectPath = (dir / "demo" / "demo.p3").string();
        if (!orv::project::ReadProjectFile(project, projectPath).ok()) std::abort();
        project.settings.scrId = "3763";  // an aquarium: its data folder is packed whole
        options.projectPath = projectPath;
        options.outputPath = (dir / "bench.scr").string();
        options.programPath = "/proc/self/exe";
        options.aquariumDataFolder = (dir / "aquarium").string();
        orv::persist::Media().programFolder = orv::persist::RunningProgramFolder();
        if (!orv::saver::BuildSaverFile(project, options).ok()) std::abort();
        // The plain archive the build compressed, for the baseline.
        const Bytes file = *orv::platform::ReadWholeFile(options.outputPath);
        orv::saver::OpenedSaver opened;
        if (!orv::saver::OpenSaver(file, options.outputPath, opened).ok()) std::abort();
        orv::persist::BlockStore store;
        if (store.Unpack(*opened.package.FindChunk("scrdata")) != orv::persist::LoadError::None) std::abort();
        plainArchive = store.Serialize();
        std::printf("archive: %zu bytes in %zu entries\n", plainArchive.size(), opened.archive.entries().size());
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BuildSaver(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        auto built = orv::saver::BuildSaverFile(f.project, f.options);
        if (!built.ok()) state.SkipWithError(built.error().message.c_str());
    }
}

void ZlibCompress(benchmark::State& state) { orv::bench::TimeZlibCompress(state, Shared().plainArchive); }

void PrintRatios(const orv::bench::RatioReporter& times) {
    const double build = times.Time("BuildSaver"), zlib = times.Time("ZlibCompress");
    if (zlib > 0) std::printf("\nbuild of ~32 MB media / compress() of the same archive (target: at most 1.20): %.3f\n", build / zlib);
}

}  // namespace

int main(int argc, char** argv) {
    Shared();
    benchmark::RegisterBenchmark("BuildSaver", BuildSaver)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("ZlibCompress", ZlibCompress)->Unit(benchmark::kMillisecond)->Iterations(2);
    orv::bench::RatioReporter reporter(PrintRatios);
    return orv::bench::RunWithRatios(argc, argv, reporter, 3);
}

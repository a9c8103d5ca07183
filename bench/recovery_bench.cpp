// bench/recovery_bench.cpp
// What a recovery save costs the editor's UI thread against saving the same scene: a modified
// scene of 500 objects is serialised for the recovery session and handed to its worker (which
// packs and writes it on its own thread) against SaveScene of that scene (records, packing and
// the atomic write). Target: at most 0.5. The ratio is of the calling thread's CPU time; the
// worker's time is kept out of both sides by waiting for it outside the timed part.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "app/edit_history.h"
#include "app/recovery.h"
#include "bench/ratio_reporter.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "platform/testing/temp_dir.h"
#include "project/project.h"
#include "scene/scene_file.h"
#include "tools/mkmedia/models.h"
#include "tools/mkmedia/x_writer.h"

namespace {

using namespace orv;

constexpr int kObjects = 500;

// A project whose current scene holds 500 cubes, spread out, with one edit made in its history.
struct Bench {
    testing::TempDir dir;
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources{prompter};
    project::Project project{resources, prompter};
    app::EditHistory history{project};
    app::RecoverySession session{(dir / "recovery").string()};

    Bench() {
        const std::string path = (dir / "cube.x").string();
        (void)platform::WriteWholeFile(path, mkmedia::WriteBinary(mkmedia::CubeModel()));
        scene::Scene& s = project.current();
        for (int i = 0; i < kObjects; ++i) {
            const int32_t slot = s.AddMeshObject(path);
            if (slot < 0) std::abort();
            s.object(slot)->SetPosition(float(i % 20) * 10, 0, float(i / 20) * 10);
        }
        {
            app::EditScope edit(history, "Move", app::EditTarget::Object(0));
            s.object(0)->SetPosition(1, 2, 3);
        }
        if (!history.modified() || !session.Open().ok()) std::abort();
    }
};

Bench& Scene500() {
    static Bench bench;
    return bench;
}

void SaveScene(benchmark::State& state) {
    Bench& b = Scene500();
    const std::string path = (b.dir / "scene.x2").string();
    for (auto _ : state)
        if (!scene::SaveScene(b.project.current(), path).ok()) state.SkipWithError("the scene was not written");
}

void RecoverySave(benchmark::State& state) {
    Bench& b = Scene500();
    for (auto _ : state) {
        b.session.Save(app::TakeSnapshot(b.project, b.history, b.session.folder()));
        state.PauseTiming();
        b.session.Flush();
        state.ResumeTiming();
    }
    if (!b.session.lastError().empty()) state.SkipWithError(b.session.lastError().c_str());
}

void PrintRatios(const bench::RatioReporter& times) {
    const double save = times.CpuTime("SaveScene"), recovery = times.CpuTime("RecoverySave");
    if (save <= 0 || recovery <= 0) return;
    std::printf("\nUI-thread time of a recovery save of %d objects: %.2f ms, SaveScene %.2f ms: %.2f "
                "(target: at most 0.5)\n",
                kObjects, recovery, save, recovery / save);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("SaveScene", SaveScene)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RecoverySave", RecoverySave)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunWithRatios(argc, argv, reporter);
}

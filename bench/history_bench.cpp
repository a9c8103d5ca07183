// bench/history_bench.cpp
// The edit history's costs against the least work the same change needs:
// - undo of a position edit on an object holding a 100k-vertex grid (on the null device, so a
//   model or buffers made again would show) against loading that object's transform record
//   (target: at most 3x);
// - capturing a position edit (begin, the setter, end and the step pushed) in a scene of 500
//   objects against the same in a scene of one (target: at most 1.2x).
// Both ratios are of CPU time.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/edit_history.h"
#include "bench/ratio_reporter.h"
#include "platform/file_io.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "platform/testing/temp_dir.h"
#include "project/project.h"
#include "tools/mkmedia/models.h"
#include "tools/mkmedia/x_writer.h"

namespace {

using namespace orv;

constexpr uint32_t kGridSide = 317;  // 100,489 vertices
constexpr int kObjects = 500;

// A project whose current scene holds `objects` copies of one model, with device objects on the
// null device, and its history.
struct Bench {
    testing::TempDir dir;
    platform::ScriptedPrompter prompter;
    gfx::NullDevice device{640, 480};
    scene::DeviceResources resources{prompter};
    project::Project project{resources, prompter};
    app::EditHistory history{project};

    Bench(const xfile::Document& model, int objects) {
        (void)resources.DeviceCreated(device);
        const std::string path = (dir / "model.x").string();
        (void)platform::WriteWholeFile(path, mkmedia::WriteBinary(model));
        scene::Scene& s = project.current();
        s.CreateDeviceObjects();
        for (int i = 0; i < objects; ++i)
            if (s.AddMeshObject(path) < 0) std::abort();
    }
    scene::Frame& object() { return *project.current().object(0); }
};

Bench& Grid() {
    static Bench bench(mkmedia::GridModel(kGridSide), 1);
    return bench;
}

// Undo and redo of one position edit, one of them per iteration.
void UndoPosition(benchmark::State& state) {
    Bench& b = Grid();
    b.history.Clear();
    b.object().SetPosition(0, 0, 0);
    {
        app::EditScope edit(b.history, "Move", app::EditTarget::Object(0));
        b.object().SetPosition(3, 1, 2);
    }
    if (!b.history.CanUndo()) state.SkipWithError("the edit made no step");
    bool undo = true;
    for (auto _ : state) {
        if (undo) {
            b.history.Undo();
        } else {
            b.history.Redo();
        }
        undo = !undo;
    }
}

void LoadTransformRecord(benchmark::State& state) {
    Bench& b = Grid();
    const std::vector<uint8_t> record = b.object().SaveTransformRecord();
    for (auto _ : state) benchmark::DoNotOptimize(b.object().LoadTransformRecord(record));
}

// A position edit captured as a step; the steps are cleared now and then, as a document
// replaced would.
void CapturePosition(benchmark::State& state) {
    static Bench one(mkmedia::CubeModel(), 1);
    static Bench many(mkmedia::CubeModel(), kObjects);
    Bench& b = state.range(0) == 1 ? one : many;
    b.history.Clear();
    int32_t n = 0;
    for (auto _ : state) {
        {
            app::EditScope edit(b.history, "Move", app::EditTarget::Object(0));
            b.object().SetPosition(float(n % 7), 0, 0);
        }
        if (++n % 256 == 0) b.history.Clear();
    }
}

// On CPU time: the machine is shared, and the sides do the same kind of work on one thread.
void PrintRatios(const bench::RatioReporter& times) {
    const double undo = times.CpuTime("UndoPosition"), load = times.CpuTime("LoadTransformRecord");
    const double one = times.CpuTime("CapturePosition/1"), many = times.CpuTime("CapturePosition/500");
    if (undo <= 0 || load <= 0 || one <= 0 || many <= 0) return;
    std::printf("\nundo of a position edit on the %u-vertex grid: %.2f us, LoadTransformRecord %.2f us: %.2fx "
                "(target: at most 3x)\n",
                kGridSide * kGridSide, undo / 1000, load / 1000, undo / load);
    std::printf("capturing a position edit: %d objects %.2f us, 1 object %.2f us: %.2fx (target: at most 1.2x)\n",
                kObjects, many / 1000, one / 1000, many / one);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("UndoPosition", UndoPosition);
    benchmark::RegisterBenchmark("LoadTransformRecord", LoadTransformRecord);
    benchmark::RegisterBenchmark("CapturePosition", CapturePosition)->Arg(1)->Arg(kObjects);
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunWithRatios(argc, argv, reporter);
}

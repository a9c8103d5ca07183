// bench/render_bench.cpp
// The frame routine's own CPU time: a scene of 500 textured quads with materials and three
// lights drawn on the null device (no GL), against composing the same objects' matrices alone,
// the least work any frame does with them. The demo project's frames on the GL device against a
// bare GL path are in demo_bench.cpp and run in the same table.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/demo_bench.h"
#include "bench/ratio_reporter.h"
#include "platform/file_io.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "platform/testing/temp_dir.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "scene/device_resources.h"
#include "scene/texture_shader.h"

namespace {

using namespace orv;

constexpr int kObjects = 500;

constexpr const char* kQuad =
    "xof 0303txt 0032\n"
    "Frame QuadFrame {\n"
    "  Mesh Quad {\n"
    "    4; -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;;\n"
    "    2; 3;0,1,2;, 3;0,2,3;;\n"
    "    MeshNormals { 1; 0.0;0.0;-1.0;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
    "    MeshMaterialList { 1; 2; 0,0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n"
    "    MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }\n"
    "  }\n"
    "}\n";

// 500 quads spinning in a grid before the default camera, every tenth translucent, three lights.
struct Bench {
    testing::TempDir dir;
    platform::ScriptedPrompter prompter;
    gfx::NullDevice device{640, 480};
    scene::DeviceResources resources{prompter};
    project::Project project{resources, prompter};
    render::FrameRoutine routine{device, resources, prompter, render::RunMode::Editor};

    Bench() {
        (void)resources.DeviceCreated(device);
        const std::string quad = (dir / "quad.x").string();
        (void)platform::WriteWholeFile(quad, std::vector<uint8_t>(kQuad, kQuad + std::strlen(kQuad)));
        scene::Scene& s = project.current();
        int32_t opaque = 0, translucent = 0;
        for (int32_t i = 0; i < 2; ++i) {
            scene::Material* m = s.materials().CreateMaterial();
            auto* pass = static_cast<scene::TextureShader*>(m->AddPass(int32_t(scene::PassKind::Texture)));
            pass->alphaBlend = i;
            (i ? translucent : opaque) = i + 1;
        }
        for (int32_t i = 0; i < kObjects; ++i) {
            s.AddMeshObject(quad, i);
            scene::Frame* root = s.object(i);
            root->SetPosition(float(i % 25) * 3 - 36, float(i / 25) * 3 - 30, 40);
            root->SetObjectSpin(0, 1, 0);
            root->ForEach([&](scene::Frame& f) {
                f.Binding().slot = i % 10 == 0 ? translucent : opaque;
                f.Binding().use = 1;
            });
        }
        s.AddLight(gfx::LightType::Directional);
        s.AddLight(gfx::LightType::Point);
        s.AddLight(gfx::LightType::Spot);
        s.camera(0)->SetPosition(0, 0, -10);
        s.camera(0)->SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
        s.clock().Play(anim::PlayMode::Loop);
        routine.renderer().display().useGrid = true;
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

void Renderer(benchmark::State& state) {
    Bench& b = TheBench();
    int64_t frame = 0;
    for (auto _ : state) {
        b.routine.DrawFrame(b.project, double(++frame) / 60);
        b.device.ClearCalls();  // the null device records every call; keep its list from growing
        benchmark::ClobberMemory();
    }
}

void Compose(benchmark::State& state) {
    Bench& b = TheBench();
    const auto objects = b.project.current().Objects();
    int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        const scene::DrawTime time{float(frame) / 60, {double(frame) / 60, 1.0 / 60}};
        for (scene::Frame* root : objects)
            if (root) root->UpdateCombinedMatrices(time, scene::Matrix::Identity(), true);
        benchmark::ClobberMemory();
    }
}

void PrintRatios(const bench::RatioReporter& times) {
    const double ours = times.CpuTime("Frame/500Objects"), base = times.CpuTime("Compose/500Objects");
    if (base <= 0) return;
    std::printf("\nCPU time of one frame of %d objects on the null device: %.3f ms (target <= 1 ms); "
                "%.2fx the matrix composition alone (%.3f ms)\n",
                kObjects, ours / 1000, ours / base, base / 1000);
}

void PrintAll(const bench::RatioReporter& times) {
    PrintRatios(times);
    bench::PrintDemoRatios(times);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Frame/500Objects", Renderer)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Compose/500Objects", Compose)->Unit(benchmark::kMicrosecond);
    bench::RegisterDemoBenchmarks();
    bench::RatioReporter reporter(PrintAll);
    return bench::RunWithRatios(argc, argv, reporter);
}

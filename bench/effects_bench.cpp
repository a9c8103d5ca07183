// bench/effects_bench.cpp
// An 800 x 600 frame with a sphere of about 20,000 triangles covering half of it, drawn through the
// GL device headless with a plain Texture Shader and with the bump, toon and fur/grass passes.
// Each pass's cost above an empty frame (clear and finish) is printed as a ratio to the plain
// pass's cost above the same empty frame.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "bench/headless_gl.h"
#include "bench/ratio_reporter.h"
#include "platform/gfx/gl_device.h"
#include "platform/mesh/shapes.h"
#include "platform/prompter.h"
#include "scene/effect_mesh.h"
#include "scene/effect_programs.h"
#include "scene/vertex_shader_pass.h"

namespace {

using namespace orv;

constexpr uint32_t kWidth = 800, kHeight = 600;

// Only id 1 resolves to the shared 64x64 texture and every other id gives nullptr, so any stage
// set to texture 1 samples it.
class OneTexture final : public scene::StageTextures {
public:
    std::shared_ptr<gfx::BaseTexture> Resolve(int32_t id) override { return id == 1 ? texture : nullptr; }
    std::shared_ptr<gfx::BaseTexture> texture;
};

// Members are destroyed in reverse order, so the meshes and the device go before the context they
// were created on, which is declared first.
struct Bench {
    std::unique_ptr<gfx::EglContext> context;
    std::unique_ptr<gfx::GlDevice> device;
    platform::LogPrompter prompter{std::cerr};
    scene::EffectPrograms programs{prompter};
    OneTexture textures;
    mesh::Mesh sphere;
    scene::EffectMesh plainMesh, bumpMesh, toonMesh, furMesh;
    scene::TextureShader plain;
    scene::BumpShader bump;
    scene::ToonShader toon;
    scene::FurShader fur;

    Bench() {
        context = bench::HeadlessContextOrExit();
        device = std::move(*gfx::GlDevice::Create(*context, kWidth, kHeight));
        sphere = *mesh::CreateSphere(1, 100, 100);
        // The plain mesh is cloned into the fur vertex format because Plain draws it with
        // kFurVertexFormat as its vertex shader.
        plainMesh.mesh = *sphere.CloneFvf(scene::kFurVertexFormat);
        // Each effect mesh is the sphere converted for its pass kind, with the attribute table of
        // the converted mesh and one white material.
        for (auto [target, kind] : {std::pair{&bumpMesh, scene::PassKind::Bump}, {&toonMesh, scene::PassKind::Toon},
                                    {&furMesh, scene::PassKind::Fur}}) {
            target->kind = kind;
            target->mesh = *scene::ConvertForEffect(sphere, kind);
            target->attributeTable = target->mesh.AttributeTable();
            target->sourceMaterials = {gfx::Material{{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0}};
        }
        // All four meshes are restored on the device before any frame draws from them; Plain reads
        // plainMesh's vertex and index buffers directly.
        for (scene::EffectMesh* m : {&plainMesh, &bumpMesh, &toonMesh, &furMesh}) m->Restore(*device);
        auto texture = *device->CreateTexture(64, 64, 1, 0, gfx::Format::A8R8G8B8);
        std::vector<uint32_t> texels(64 * 64);
        // The product is cast to 32 bits and shifted right by 8, so it fills only the low 24
        // colour bits; the OR sets the top byte to 0x80, giving every texel half alpha over varied
        // colour.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0x80000000u | uint32_t(i * 2654435761u) >> 8;
        texture->Update(0, std::span(reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4));
        textures.texture = texture;
        // The plain shader and the inner Texture Shader of each effect sample texture 1 on stage
        // 0, so all passes see the same texels.
        for (scene::TextureShader* inner : {&plain, &bump.inner, &toon.inner, &fur.inner}) {
            inner->stages[0].enabled = 1;
            inner->stages[0].texture = 1;
        }
        toon.ToonSetup(nullptr);
        // Set after ToonSetup so that stage 1 of the toon pass also resolves to texture 1.
        toon.inner.stages[1].texture = 1;
        gfx::Light light;
        light.type = gfx::LightType::Directional;
        light.direction = {-1, 0, 0};
        light.diffuse = {1, 1, 1, 1};
        device->SetLight(0, light);
        device->LightEnable(0, true);
        // All three effects read light slot 0, the white directional light along -x that is set
        // just above.
        bump.lightSlot = toon.lightSlot = fur.lightSlot = 0;
    }

    // Each frame begins with a clear of colour and depth, so no frame depends on what the last one
    // left.
    void Begin() {
        gfx::Device& d = *device;
        d.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF202040, 1.0f);
        d.BeginScene();
        // The sphere's silhouette spans about half the frame's height.
        d.SetTransform(gfx::TransformType::View, math::LookAtLH({0, 0, -4}, {0, 0, 0}, {0, 1, 0}));
        // A 45-degree field of view, with the aspect 4/3 matching 800 x 600.
        d.SetTransform(gfx::TransformType::Projection, math::PerspectiveFovLH(0.785398f, 4.0f / 3.0f, 0.1f, 100));
        d.SetTransform(gfx::TransformType::World, math::Matrix::Identity());
    }
    void End() {
        device->EndScene();
        // glFinish makes each iteration's time include the GPU's work, not just the submission.
        glFinish();
    }
    scene::PassContext Context() {
        scene::PassContext c{*device};
        c.programs = &programs;
        c.textures = &textures;
        return c;
    }
    // Clear, begin, end and finish with nothing drawn; PrintRatios subtracts this time from every
    // other frame.
    void Empty() {
        Begin();
        End();
    }
    void Plain() {
        Begin();
        scene::PassContext c = Context();
        plain.Apply(c);
        gfx::Device& d = *device;
        d.SetStreamSource(0, plainMesh.vertexBuffer, plainMesh.stride());
        d.SetIndices(plainMesh.indexBuffer, 0);
        d.SetVertexShader(scene::kFurVertexFormat);
        d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, plainMesh.vertexCount(), 0, plainMesh.faceCount());
        scene::ResetDeviceStates(d, 0, false);
        End();
    }
    // The pass sets its states, then draws the whole mesh through DrawSubset; the reset returns
    // stage 0 before End.
    void Effect(scene::ShaderEffect& pass, scene::EffectMesh& mesh) {
        Begin();
        scene::PassContext c = Context();
        pass.Apply(c);
        pass.DrawSubset(c, mesh, true);
        scene::ResetDeviceStates(*device, 0, false);
        End();
    }
};

Bench& GetBench() {
    static Bench bench;
    return bench;
}

void EmptyFrame(benchmark::State& state) {
    for (auto _ : state) GetBench().Empty();
}
void PlainFrame(benchmark::State& state) {
    for (auto _ : state) GetBench().Plain();
}
void BumpFrame(benchmark::State& state) {
    for (auto _ : state) GetBench().Effect(GetBench().bump, GetBench().bumpMesh);
}
void ToonFrame(benchmark::State& state) {
    for (auto _ : state) GetBench().Effect(GetBench().toon, GetBench().toonMesh);
}
void FurFrame(benchmark::State& state) {
    for (auto _ : state) GetBench().Effect(GetBench().fur, GetBench().furMesh);
}

// Each row is (pass - empty) / (plain - empty), e.g. empty 100, plain 300 and bump 450
// microseconds give (450 - 100) / 200 = 1.75. Nothing prints when plain is not above empty.
void PrintRatios(const bench::RatioReporter& times) {
    const double empty = times.Time("EmptyFrame"), plain = times.Time("PlainFrame") - empty;
    if (plain <= 0) return;
    std::printf("\ncost above an empty frame, against the plain Texture Shader:\n");
    const struct { const char* name; const char* key; double limit; } rows[] = {
        {"bump", "BumpFrame", 1.5}, {"toon", "ToonFrame", 1.5}, {"fur", "FurFrame", 20.0}};
    for (const auto& row : rows)
        std::printf("  %-4s %.3f (target: at most %.2f)\n", row.name, (times.Time(row.key) - empty) / plain, row.limit);
}

}  // namespace

int main(int argc, char** argv) {
    // Building the context, device, meshes and texture here keeps that work out of every
    // benchmark's timed loop.
    GetBench();
    // Each benchmark runs a fixed 100 iterations and reports in microseconds.
    for (auto [name, run] : {std::pair{"EmptyFrame", &EmptyFrame}, {"PlainFrame", &PlainFrame}, {"BumpFrame", &BumpFrame},
                             {"ToonFrame", &ToonFrame}, {"FurFrame", &FurFrame}})
        benchmark::RegisterBenchmark(name, run)->Iterations(100)->Unit(benchmark::kMicrosecond);
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunWithRatios(argc, argv, reporter);
}

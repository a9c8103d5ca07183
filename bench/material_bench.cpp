// bench/material_bench.cpp
// Frames of 100 small meshes, each drawn with one of ten materials (a textured stage, a second
// stage modulating by the texture factor, its own colours, blending on half of them, texture
// factor keys), through the GL device headless. The same frames are drawn with the same states
// set directly on the device; the material's time is printed as a ratio to that.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "bench/headless_gl.h"
#include "bench/ratio_reporter.h"
#include "platform/gfx/gl_device.h"
#include "scene/material.h"
#include "scene/texture_shader.h"

namespace {

using namespace orv;
using gfx::RenderState;
using gfx::TextureStageState;

// A small target keeps the fill cost low, so the timing mostly shows state setting per mesh.
constexpr uint32_t kWidth = 320, kHeight = 240;
// Mesh k uses material k % 10, so each material is applied ten times a frame.
constexpr int kMeshes = 100, kMaterials = 10;
// Keys are placed in key units. At 6 a second, keys 0, 6, 12 and 18 fall at 0, 1, 2 and 3 seconds.
constexpr double kKeysPerSecond = 6.0;

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Stage textures by id from a small table, as the texture list hands them out.
class TableTextures final : public scene::StageTextures {
public:
    std::shared_ptr<gfx::BaseTexture> Resolve(int32_t id) override {
        // Ids are 1-based: id 1 is table[0]. Zero, negative ids and ids past the table's end give
        // nullptr.
        return id > 0 && size_t(id) <= table.size() ? table[size_t(id - 1)] : nullptr;
    }
    std::vector<std::shared_ptr<gfx::BaseTexture>> table;
};

// One material of the set: what it applies, and the same states written out for the direct path.
struct BenchMaterial {
    scene::Material material;
    // Points into the material's own pass. DirectFrame reads the same values from it, so both
    // paths draw with identical settings.
    scene::TextureShader* pass = nullptr;
};

struct Scene {
    std::unique_ptr<gfx::EglContext> context;
    std::unique_ptr<gfx::GlDevice> device;
    std::shared_ptr<gfx::VertexBuffer> vb;
    std::shared_ptr<gfx::IndexBuffer> ib;
    TableTextures textures;
    std::vector<BenchMaterial> materials = std::vector<BenchMaterial>(kMaterials);
    // Advanced by BeginFrame and shared by both paths. Seconds derives the animation time from it.
    int64_t frame = 0;

    Scene() {
        context = bench::HeadlessContextOrExit();
        device = std::move(*gfx::GlDevice::Create(*context, kWidth, kHeight));
        // A quad of 4 x 3 cells.
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        // 5 x 4 = 20 vertices spanning x ±0.1 and y ±0.075 at z = 0, facing -z. The 12 cells make
        // the 24 triangles DrawMesh draws.
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 4; ++i) vertices.push_back({i * 0.05f - 0.1f, j * 0.05f - 0.075f, 0, 0, 0, -1, i / 4.0f, j / 3.0f});
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i) {
                const uint16_t a = uint16_t(j * 5 + i), b = uint16_t(a + 1), c = uint16_t(a + 5), d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, c, b, d, c});
            }
        const uint32_t fvf = gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1;
        vb = *device->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)), 0, fvf);
        std::memcpy(vb->Lock().data(), vertices.data(), vertices.size() * sizeof(Vertex));
        vb->Unlock();
        ib = *device->CreateIndexBuffer(uint32_t(indices.size() * 2), 0, gfx::Format::Index16);
        std::memcpy(ib->Lock().data(), indices.data(), indices.size() * 2);
        ib->Unlock();
        for (int t = 0; t < 4; ++t) {
            auto texture = *device->CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8);
            // Four opaque single-colour 16x16 textures, each a different colour depending on t.
            std::vector<uint32_t> texels(16 * 16, 0xFF000000u | uint32_t(t * 0x304050));
            texture->Update(0, std::span(reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4));
            textures.table.push_back(texture);
        }
        for (int m = 0; m < kMaterials; ++m) {
            BenchMaterial& b = materials[size_t(m)];
            // AddPass with the Texture kind is cast to a TextureShader, whose stages and states
            // are filled in below.
            b.pass = static_cast<scene::TextureShader*>(b.material.AddPass(int32_t(scene::PassKind::Texture)));
            scene::TextureShader& p = *b.pass;
            p.stages[0].enabled = 1;
            // Texture ids 1..4 cycle, so material m samples table[m % 4].
            p.stages[0].texture = 1 + m % 4;
            p.stages[1].enabled = 1;
            p.stages[1].colorOp = int32_t(gfx::TextureOp::Modulate);
            p.stages[1].colorArg1 = int32_t(gfx::TextureArg::TFactor);
            // Odd materials get diffuse alpha 0.5 and blending. Materials 0, 3, 6 and 9 also test
            // alpha against 8.
            p.colors.diffuse = {0.2f + 0.08f * float(m), 0.5f, 0.7f, m % 2 ? 0.5f : 1.0f};
            p.alphaBlend = m % 2;
            p.srcBlend = int32_t(gfx::Blend::SrcAlpha);
            p.destBlend = int32_t(gfx::Blend::InvSrcAlpha);
            p.alphaTest = m % 3 == 0;
            p.alphaRef = 8;
            // Red goes 0, 0.25, 0.5, 0.75 over the four keys, while green, blue and alpha stay
            // fixed. TextureFactorAt rebuilds this by hand.
            for (int k = 0; k < 4; ++k) p.texFactorTrack.SetKey(k * 6, {0.25f * float(k), 0.5f, 1.0f, 1.0f});
            p.colors.Evaluate(0, kKeysPerSecond, false);  // the device material the direct path sets
        }
    }

    // Setup common to both paths, so their difference lies only in the per-mesh states.
    void BeginFrame() {
        ++frame;
        gfx::Device& d = *device;
        d.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF202040, 1.0f);
        d.BeginScene();
        d.SetTransform(gfx::TransformType::View, math::Matrix::Identity());
        d.SetTransform(gfx::TransformType::Projection, math::PerspectiveFovLH(0.9f, 4.0f / 3.0f, 0.1f, 10.0f));
        d.SetStreamSource(0, vb, sizeof(Vertex));
        d.SetIndices(ib, 0);
        d.SetVertexShader(gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1);
    }
    void DrawMesh(int k) {
        gfx::Device& d = *device;
        // A 10 x 10 grid: x from -1.0 to 0.98 and y from -0.75 to 0.69, all at depth 2.
        d.SetTransform(gfx::TransformType::World, math::Translation(float(k % 10) * 0.22f - 1.0f, float(k / 10) * 0.16f - 0.75f, 2.0f));
        d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 20, 0, 24);
    }
    void EndFrame() {
        device->EndScene();
        glFinish();
    }
    // At 60 frames a second, frame % 300 makes time loop every 5 s, covering 0 to about 4.98 s.
    double Seconds() const { return double(frame % 300) / 60.0; }

    // Every mesh through its material.
    void MaterialFrame() {
        BeginFrame();
        const double t = Seconds();
        for (int k = 0; k < kMeshes; ++k) {
            // Both paths reset the device before each mesh, so every material starts from the same
            // baseline and the reset costs the same on each side.
            scene::ResetDeviceStates(*device, 0, false);
            scene::PassContext context{*device, t, kKeysPerSecond, 0, false, &textures};
            materials[size_t(k % kMaterials)].material.ApplyPassAt(0, context);
            DrawMesh(k);
        }
        EndFrame();
    }

    // Every mesh with the same states set by hand: the values the materials hold, the texture
    // factor looked up per frame as the material's keys give it.
    void DirectFrame() {
        BeginFrame();
        gfx::Device& d = *device;
        // Computed once a frame, because every material holds the same factor keys.
        const uint32_t factor = TextureFactorAt(Seconds());
        for (int k = 0; k < kMeshes; ++k) {
            scene::ResetDeviceStates(d, 0, false);
            const scene::TextureShader& p = *materials[size_t(k % kMaterials)].pass;
            for (uint32_t i = 0; i < 2; ++i) {
                const scene::TextureStage& s = p.stages[i];
                // Only stage 0 gets a texture. Its 1-based id indexes the table directly.
                if (i == 0) d.SetTexture(0, textures.table[size_t(s.texture - 1)]);
                d.SetTextureStageState(i, TextureStageState::ColorOp, uint32_t(s.colorOp));
                d.SetTextureStageState(i, TextureStageState::ColorArg1, uint32_t(s.colorArg1));
                d.SetTextureStageState(i, TextureStageState::ColorArg2, uint32_t(s.colorArg2));
                d.SetTextureStageState(i, TextureStageState::AlphaOp, uint32_t(s.alphaOp));
                d.SetTextureStageState(i, TextureStageState::AlphaArg1, uint32_t(s.alphaArg1));
                d.SetTextureStageState(i, TextureStageState::AlphaArg2, uint32_t(s.alphaArg2));
                d.SetTextureStageState(i, TextureStageState::MagFilter, uint32_t(p.magFilter));
                d.SetTextureStageState(i, TextureStageState::MinFilter, uint32_t(p.minFilter));
                d.SetTextureStageState(i, TextureStageState::MipFilter, uint32_t(p.mipFilter));
            }
            d.SetMaterial(p.colors.d3d);
            d.SetRenderState(RenderState::TextureFactor, factor);
            d.SetRenderState(RenderState::CullMode, uint32_t(p.cullMode));
            // Blending turns on when the pass asks for it or the diffuse alpha is below 1; the odd
            // materials meet both conditions.
            const bool blend = p.alphaBlend || p.colors.diffuse.a < 1.0f;
            d.SetRenderState(RenderState::AlphaBlendEnable, blend ? 1 : 0);
            if (blend) {
                d.SetRenderState(RenderState::SrcBlend, uint32_t(p.srcBlend));
                d.SetRenderState(RenderState::DestBlend, uint32_t(p.destBlend));
            }
            d.SetRenderState(RenderState::ZWriteEnable, 1);
            d.SetRenderState(RenderState::ZFunc, uint32_t(p.zFunc));
            d.SetRenderState(RenderState::FillMode, uint32_t(p.fillMode));
            d.SetRenderState(RenderState::AlphaTestEnable, p.alphaTest ? 1 : 0);
            if (p.alphaTest) {
                d.SetRenderState(RenderState::AlphaRef, uint32_t(p.alphaRef));
                d.SetRenderState(RenderState::AlphaFunc, uint32_t(p.alphaFunc));
            }
            DrawMesh(k);
        }
        EndFrame();
    }

    // The texture factor of the keys every material holds, at `seconds`: linear between them.
    static uint32_t TextureFactorAt(double seconds) {
        // Beyond 3 s the key holds at 18. For 2.5 s: key = 15 / 6 = 2.5 and r = 0.625, giving a
        // red byte of int(159.375 + 0.5) = 159. Green 0x80 and blue 0xFF stand for the keys' 0.5
        // and 1.0.
        const double key = std::min(seconds * kKeysPerSecond, 18.0) / 6.0;
        const float r = 0.25f * float(key);
        return 0xFF000000u | uint32_t(r * 255.0f + 0.5f) << 16 | 0x80u << 8 | 0xFFu;
    }
};

Scene& GetScene() {
    // One scene, built on first use, is shared by both benchmarks.
    static Scene scene;
    return scene;
}

void MaterialFrames(benchmark::State& state) {
    Scene& scene = GetScene();
    // Made current on each call before any drawing.
    scene.context->MakeCurrent();
    for (auto _ : state) scene.MaterialFrame();
    // Items count meshes drawn: 100 a frame.
    state.SetItemsProcessed(state.iterations() * kMeshes);
}

void DirectFrames(benchmark::State& state) {
    Scene& scene = GetScene();
    scene.context->MakeCurrent();
    for (auto _ : state) scene.DirectFrame();
    state.SetItemsProcessed(state.iterations() * kMeshes);
}

void PrintRatio(const bench::RatioReporter& times) {
    const double ours = times.Time("MaterialFrames"), direct = times.Time("DirectFrames");
    // Printed only when the direct time is positive.
    if (direct > 0) {
        std::printf("\nmaterial applied per mesh against the same states set directly (target: at most 1.20): %.3f\n",
                    ours / direct);
    }
}

}  // namespace

// A fixed iteration count gives both paths the same number of frames. The shared frame counter
// keeps running from one benchmark into the next.
int main(int argc, char** argv) {
    // 500 frames of 100 meshes each, per repetition.
    benchmark::RegisterBenchmark("MaterialFrames", MaterialFrames)->Iterations(500)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DirectFrames", DirectFrames)->Iterations(500)->Unit(benchmark::kMicrosecond);
    bench::RatioReporter reporter(PrintRatio);
    return bench::RunWithRatios(argc, argv, reporter);
}

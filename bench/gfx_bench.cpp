// bench/gfx_bench.cpp
// One frame of 20k lit, textured triangles (50 objects) and 16 blended full-screen quads at
// 800x600, drawn through the device and through a minimal hand-written GL path in the same run,
// each in its own headless context. Prints the device's time as a ratio to the bare path.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "bench/ratio_reporter.h"
#include "platform/gfx/gl_device.h"

namespace {

using namespace orv::gfx;

constexpr uint32_t kWidth = 800, kHeight = 600;
// A grid of 10 x 20 cells, two triangles a cell, has 400 triangles on 11 x 21 = 231 vertices, well
// within 16-bit indices. 50 objects give 20,000 triangles a frame.
constexpr int kObjects = 50, kGridX = 10, kGridY = 20;  // 400 triangles an object
constexpr int kQuads = 16;

// Interleaved position, normal and texture coordinate, 32 bytes. BareScene's attribute pointers
// use offsets 0, 12 and 24, and the device gets the same layout as Xyz | Normal | Tex1.
struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// One object's grid: a gently curved sheet 1.6 x 1.2 units, normals bent with it.
void BuildMesh(std::vector<MeshVertex>& vertices, std::vector<uint16_t>& indices) {
    // Rows j = 0..20 and columns i = 0..10 map to u, v in [0, 1]. x runs from -0.8 to 0.8 and y
    // from 0.6 down to -0.6 as v grows, and z bulges by 0.2·sin(3u).
    for (int j = 0; j <= kGridY; ++j)
        for (int i = 0; i <= kGridX; ++i) {
            const float u = float(i) / kGridX, v = float(j) / kGridY;
            const float x = (u - 0.5f) * 1.6f, y = (0.5f - v) * 1.2f, z = 0.2f * std::sin(u * 3.0f);
            // The normal (nx, 0, -1) is normalised and tilts with the sheet's slope while facing
            // -z, toward the camera at the origin. At u = 0, nx = -0.6 and len ≈ 1.166, giving
            // about (-0.51, 0, -0.86).
            const float nx = -0.6f * std::cos(u * 3.0f), len = std::sqrt(nx * nx + 1.0f);
            vertices.push_back({x, y, z, nx / len, 0, -1 / len, u, v});
        }
    for (int j = 0; j < kGridY; ++j)
        for (int i = 0; i < kGridX; ++i) {
            // a is a cell's top-left vertex, b its right neighbour, c the one below and d the
            // diagonal, giving triangles a,b,c and b,d,c. For j = 0, i = 0 these are 0,1,11 and
            // 1,12,11.
            const uint16_t a = uint16_t(j * (kGridX + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + kGridX + 1),
                           d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
}

Matrix ObjectWorld(int k) {
    // Ten columns 1.7 apart and five rows 1.3 apart, centred on the view axis at depth 10. For k =
    // 23, x = 3·1.7 - 7.65 = -2.55 and y = 2·1.3 - 2.6 = 0.
    const float x = float(k % 10) * 1.7f - 7.65f, y = float(k / 10) * 1.3f - 2.6f;
    return Translation(x, y, 10.0f);
}

std::vector<uint32_t> Checker() {
    std::vector<uint32_t> texels(64 * 64);
    // A 64x64 checker of 8x8 squares. i / 64 is the row and i % 64 the column, and the parity of
    // row/8 + column/8 picks one of the two colours.
    for (int i = 0; i < 64 * 64; ++i) texels[size_t(i)] = ((i / 64 / 8 + i % 64 / 8) & 1) ? 0xFFE0C080 : 0xFF406080;
    return texels;
}

struct Contexts {
    std::unique_ptr<EglContext> device, bare;
};
// Both contexts are created together on first use. If either fails, the process exits with that
// context's message. Each scene then draws only in its own context, so GL state set by one path
// never reaches the other.
Contexts& GetContexts() {
    static Contexts c = [] {
        Contexts r;
        auto a = EglContext::Create();
        auto b = EglContext::Create();
        if (!a.ok() || !b.ok()) {
            std::fprintf(stderr, "no headless GL context: %s\n", (!a.ok() ? a.error() : b.error()).message.c_str());
            std::exit(1);
        }
        r.device = std::move(*a);
        r.bare = std::move(*b);
        return r;
    }();
    return c;
}

// The scene through the device.
struct DeviceScene {
    std::unique_ptr<GlDevice> device;
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
    std::shared_ptr<Texture> texture;
    // Set from the built mesh: 231 vertices and 1200 indices.
    uint32_t indexCount = 0, vertexCount = 0;

    DeviceScene() {
        // Made current first, because the device and its buffers and texture are GL objects of the
        // current context.
        GetContexts().device->MakeCurrent();
        device = std::move(*GlDevice::Create(*GetContexts().device, kWidth, kHeight));
        std::vector<MeshVertex> vertices;
        std::vector<uint16_t> indices;
        BuildMesh(vertices, indices);
        vertexCount = uint32_t(vertices.size());
        indexCount = uint32_t(indices.size());
        const uint32_t fvf = Fvf::Xyz | Fvf::Normal | Fvf::Tex1;
        // The vertex buffer is sized to exactly the mesh and filled by lock, copy and unlock. The
        // index buffer below takes 2 bytes an index.
        vb = *device->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(MeshVertex)), 0, fvf);
        std::memcpy(vb->Lock().data(), vertices.data(), vertices.size() * sizeof(MeshVertex));
        vb->Unlock();
        ib = *device->CreateIndexBuffer(uint32_t(indices.size() * 2), 0, Format::Index16);
        std::memcpy(ib->Lock().data(), indices.data(), indices.size() * 2);
        ib->Unlock();
        texture = *device->CreateTexture(64, 64, 1, 0, Format::A8R8G8B8);
        const auto texels = Checker();
        // The texels are handed over as raw bytes, 4 per texel: 16,384 bytes for the one level.
        texture->Update(0, std::span(reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4));
    }

    // Every state is set again each frame, so the cost of state changes is part of the timing, as
    // it is in BareScene::Frame.
    void Frame() {
        Device& d = *device;
        d.Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF202040, 1.0f);
        d.BeginScene();
        d.SetTransform(TransformType::View, Matrix::Identity());
        // An identity view puts the camera at the origin looking along +z. The objects at depth 10
        // fall between the near plane at 1 and the far plane at 100.
        d.SetTransform(TransformType::Projection, PerspectiveFovLH(0.9f, 800.0f / 600.0f, 1.0f, 100.0f));
        Material m;
        m.diffuse = m.ambient = {1, 1, 1, 1};
        d.SetMaterial(m);
        Light l;
        l.type = LightType::Directional;
        l.diffuse = {1, 1, 1, 1};
        l.direction = {0.3f, -0.4f, 1.0f};
        d.SetLight(0, l);
        d.LightEnable(0, true);
        d.SetRenderState(RenderState::Lighting, 1);
        // 0x30 of 255 is about 0.19, the ambient term the bare vertex shader adds.
        d.SetRenderState(RenderState::Ambient, 0xFF303030);
        d.SetRenderState(RenderState::ZEnable, 1);
        d.SetRenderState(RenderState::AlphaBlendEnable, 0);
        d.SetTexture(0, texture);
        // Stage 0 multiplies the texture by the lit diffuse colour, as the bare fragment shader
        // computes c * texture.
        d.SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::Modulate));
        d.SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
        d.SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
        d.SetTextureStageState(0, TextureStageState::MinFilter, uint32_t(TextureFilter::Linear));
        d.SetTextureStageState(0, TextureStageState::MagFilter, uint32_t(TextureFilter::Linear));
        d.SetStreamSource(0, vb, sizeof(MeshVertex));
        d.SetIndices(ib, 0);
        d.SetVertexShader(Fvf::Xyz | Fvf::Normal | Fvf::Tex1);
        for (int k = 0; k < kObjects; ++k) {
            d.SetTransform(TransformType::World, ObjectWorld(k));
            // indexCount / 3 = 400 triangles over the 231 vertices, drawn once for each object's
            // world matrix.
            d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, vertexCount, 0, indexCount / 3);
        }
        // Second pass: blending on, depth test off, no texture, and stage 0 passes the vertex
        // diffuse colour and alpha straight through.
        d.SetRenderState(RenderState::AlphaBlendEnable, 1);
        d.SetRenderState(RenderState::SrcBlend, uint32_t(Blend::SrcAlpha));
        d.SetRenderState(RenderState::DestBlend, uint32_t(Blend::InvSrcAlpha));
        d.SetRenderState(RenderState::ZEnable, 0);
        d.SetTexture(0, nullptr);
        d.SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
        d.SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
        d.SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(TextureOp::SelectArg1));
        d.SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Diffuse);
        // Pre-transformed vertices give positions in pixels. Corners at -0.5 and 799.5 / 599.5
        // cover the whole 800x600 target with a two-triangle strip.
        d.SetVertexShader(Fvf::XyzRhw | Fvf::Diffuse);
        struct Q {
            float x, y, z, rhw;
            uint32_t c;
        };
        for (int q = 0; q < kQuads; ++q) {
            // Alpha byte 0x10 is 16/255 = 0.0625, and green 0x40 and blue 0x80 are about 0.25 and
            // 0.5, matching the bare quad colour. Red steps by 15 a quad; for q = 4, c =
            // 0x103C4080.
            const uint32_t c = 0x10000000u | uint32_t(q * 15) << 16 | 0x4080;
            const Q v[4] = {{-0.5f, -0.5f, 0, 1, c}, {799.5f, -0.5f, 0, 1, c}, {-0.5f, 599.5f, 0, 1, c}, {799.5f, 599.5f, 0, 1, c}};
            d.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(Q));
        }
        d.EndScene();
        // Waits for the GPU to finish, so the timing covers the rendering and not just its
        // submission.
        glFinish();
    }
};

// The same pictures through a minimal GL path written by hand.
struct BareScene {
    // fbo renders into the colour texture plus a depth-stencil renderbuffer of the same size.
    // quadVbo is refilled for each quad in Frame.
    GLuint fbo = 0, color = 0, depth = 0, vao = 0, vbo = 0, ibo = 0, quadVbo = 0, texture = 0;
    GLuint meshProgram = 0, quadProgram = 0;
    GLint uWvp = -1, uWorldView = -1, uColor = -1;
    GLsizei indexCount = 0;

    // Compiles both stages and links them. The shader objects are deleted after linking, since the
    // linked program keeps what it needs.
    static GLuint Program(const char* vs, const char* fs) {
        auto compile = [](GLenum stage, const char* text) {
            GLuint s = glCreateShader(stage);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            return s;
        };
        GLuint p = glCreateProgram();
        GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        glDeleteShader(v);
        glDeleteShader(f);
        return p;
    }

    BareScene() {
        GetContexts().bare->MakeCurrent();
        glGenFramebuffers(1, &fbo);
        // Draws go to this offscreen framebuffer, not the context's default one.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        // A vertex array object is needed for drawing in a core profile. This one is bound once
        // and stays bound.
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        std::vector<MeshVertex> vertices;
        std::vector<uint16_t> indices;
        BuildMesh(vertices, indices);
        indexCount = GLsizei(indices.size());
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(MeshVertex)), vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &quadVbo);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const auto texels = Checker();
        // GL_BGRA reads each 0xAARRGGBB word, stored little-endian, in the same channel order as
        // the device's A8R8G8B8 texture.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Per-vertex lighting: an ambient 0.19 plus N·L toward the negated light direction the
        // device path uses, clamped and then multiplied by the texture. Because the view is
        // identity, wv is given the world matrix alone.
        meshProgram = Program(
            "#version 330 core\n"
            "layout(location = 0) in vec3 p; layout(location = 1) in vec3 n; layout(location = 2) in vec2 t;\n"
            "uniform mat4 wvp; uniform mat4 wv; out vec4 c; out vec2 uv;\n"
            "void main() { gl_Position = wvp * vec4(p, 1.0); vec3 nv = (wv * vec4(n, 0.0)).xyz;\n"
            "  vec3 l = -normalize(vec3(0.3, -0.4, 1.0));\n"
            "  c = clamp(vec4(vec3(0.19) + vec3(max(dot(nv, l), 0.0)), 1.0), 0.0, 1.0); uv = t; }\n",
            "#version 330 core\n"
            "uniform sampler2D tex; in vec4 c; in vec2 uv; out vec4 o;\n"
            "void main() { o = c * texture(tex, uv); }\n");
        // Uniform locations are looked up once here, not per frame.
        uWvp = glGetUniformLocation(meshProgram, "wvp");
        uWorldView = glGetUniformLocation(meshProgram, "wv");
        // Draws clip-space positions in one uniform colour.
        quadProgram = Program(
            "#version 330 core\n"
            "layout(location = 0) in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n",
            "#version 330 core\n"
            "uniform vec4 color; out vec4 o; void main() { o = color; }\n");
        uColor = glGetUniformLocation(quadProgram, "color");
    }

    void Frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kWidth, kHeight);
        glDepthMask(GL_TRUE);
        // 0.125 and 0.25 are 0x20 and 0x40 of 255, the device path's clear colour 0xFF202040.
        glClearColor(0.125f, 0.125f, 0.25f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        // With GL_CW as the front face, counter-clockwise triangles are culled.
        glFrontFace(GL_CW);  // the mesh is wound clockwise, as the device expects
        glUseProgram(meshProgram);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        // Byte offsets 0, 12 and 24 into MeshVertex for position, normal and texture coordinate.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(24));
        const Matrix projection = PerspectiveFovLH(0.9f, 800.0f / 600.0f, 1.0f, 100.0f);
        for (int k = 0; k < kObjects; ++k) {
            const Matrix world = ObjectWorld(k);
            // The view is identity in both paths, so world times projection is the whole
            // transform.
            const Matrix wvp = world * projection;
            glUniformMatrix4fv(uWvp, 1, GL_FALSE, &wvp.m[0][0]);
            glUniformMatrix4fv(uWorldView, 1, GL_FALSE, &world.m[0][0]);
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        // Attribute 0 stays enabled for the quad positions. Attributes 1 and 2 are turned off
        // because the quad buffer holds only 2D positions.
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(quadProgram);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        // Clip-space corners in strip order, covering the whole viewport.
        const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        for (int q = 0; q < kQuads; ++q) {
            // Vertex data is uploaded again for each quad, as the device path hands its vertices
            // over on each DrawPrimitiveUP. The attribute pointer is set after each upload.
            glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STREAM_DRAW);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
            // Red is q·15/255 with green 0.25, blue 0.5 and alpha 0.0625, the device path's quad
            // colour.
            glUniform4f(uColor, float(q * 15) / 255.0f, 0.25f, 0.5f, 0.0625f);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
};

void DeviceFrame(benchmark::State& state) {
    // Built once on the first call and kept for every repetition.
    static DeviceScene scene;
    // Made current on each call, because the other benchmark may have left its own context
    // current.
    GetContexts().device->MakeCurrent();
    for (auto _ : state) scene.Frame();
    // Reports the device's count of built programs after the run, next to the timing.
    state.counters["programs"] = double(scene.device->Stats().programsBuilt);
}

void BareGlFrame(benchmark::State& state) {
    static BareScene scene;
    GetContexts().bare->MakeCurrent();
    for (auto _ : state) scene.Frame();
}

void PrintRatio(const orv::bench::RatioReporter& times) {
    const double device = times.Time("DeviceFrame"), bare = times.Time("BareGlFrame");
    // Printed only when the bare time is positive.
    if (bare > 0) std::printf("\nratio of the device to the bare GL path (target: at most 1.30): %.3f\n", device / bare);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("DeviceFrame", DeviceFrame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareGlFrame", BareGlFrame)->Unit(benchmark::kMillisecond);
    orv::bench::RatioReporter reporter(PrintRatio);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}

// bench/demo_bench.cpp
// The demo project at 640x480, one frame every 1/60 s: through the frame routine on the GL
// device, as `orvtool render` draws it, and through a minimal hand-written GL path that replays
// the draws of the same frames recorded on the null device. Each side has its own headless
// context; every iteration ends with glFinish, so the time is the whole frame's.
#include "bench/demo_bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "persist/media_lookup.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "scene/device_resources.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;
using gfx::Matrix;
using gfx::NullDevice;

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr double kStep = 1.0 / 60.0;
// The first second builds the render targets and the device's programs; it stays out of the timing.
constexpr int kWarmUpFrames = 60;
// The bare path replays this many frames in turn: the demo redraws its render targets every
// other frame, and a second of frames holds both kinds as often as the device draws them.
constexpr int kRecordedFrames = 60;
constexpr const char* kDemoProject = ORV_MEDIA_DIR "/demo/demo.p3";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// The demo project on one device, loaded and played as a headless render plays a project.
class DemoPlayer {
public:
    explicit DemoPlayer(gfx::Device& device) {
        const fs::path file = fs::absolute(kDemoProject);
        if (!fs::is_regular_file(file)) Fail(file.string() + ": no such file (the media target writes it)");
        auto& media = persist::Media();
        media.programFolder = persist::RunningProgramFolder();
        media.sceneFolder = file.parent_path().string() + "/";
        (void)resources_.DeviceCreated(device);
        project_.emplace(resources_, messages_);
        if (Status loaded = project_->LoadProject(file.string()); !loaded.ok()) Fail(loaded.error().message);
        project_->SetProjectTime(0);
        project_->clock.Play(anim::PlayMode(project_->clock.mode));
        routine_.emplace(device, resources_, messages_, render::RunMode::Saver);
        routine_->ticking = render::ProjectTicking::EveryFrame;
    }

    // Draws the next frame: the first at 0 s, then one every 1/60 s.
    void Frame() { routine_->DrawFrame(*project_, double(frame_++) * kStep); }

private:
    platform::ScriptedPrompter messages_{&std::cerr};
    scene::DeviceResources resources_{messages_};
    std::optional<project::Project> project_;  // goes before the resources do
    std::optional<render::FrameRoutine> routine_;
    int64_t frame_ = 0;
};

std::unique_ptr<gfx::EglContext> NewContext() {
    auto context = gfx::EglContext::Create();
    if (!context.ok()) Fail("no headless GL context: " + context.error().message);
    return std::move(*context);
}

// The demo through the frame routine on the GL device, past its first second.
struct DeviceDemo {
    std::unique_ptr<gfx::EglContext> context = NewContext();
    std::unique_ptr<gfx::GlDevice> device;
    std::unique_ptr<DemoPlayer> player;  // goes before the device does

    DeviceDemo() {
        auto created = gfx::GlDevice::Create(*context, kWidth, kHeight);
        if (!created.ok()) Fail("cannot create the device: " + created.error().message);
        device = std::move(*created);
        player = std::make_unique<DemoPlayer>(*device);
        for (int i = 0; i < kWarmUpFrames; ++i) player->Frame();
        glFinish();
    }
};

// What the bare path replays, for the line after the table: triangles, draws and draws left out
// summed over the recorded frames, and the textures uploaded.
struct ReplayCounts {
    uint64_t triangles = 0, draws = 0, skipped = 0, textures = 0;
};
ReplayCounts& Counts() {
    static ReplayCounts counts;
    return counts;
}

// The same frames through a minimal GL path: the draws of the demo's second second, recorded on
// the null device and replayed in turn, with each distinct vertex buffer, index buffer and stage-0
// texture uploaded once. Every draw gets its world-view-projection, one directional light and its
// texture (a flat colour without one), the depth test, culling and blending it had, and its
// viewport. Draws into render targets go into the one framebuffer, where their pixels cost about
// the same; render-target textures are sampled as plain grey. A buffer the renderer refilled
// within the second is drawn with what it held when first drawn, which changes no count.
class BareDemo {
public:
    BareDemo() {
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        // Without a y flip Direct3D's clockwise front faces stay clockwise.
        glFrontFace(GL_CW);
        glDepthFunc(GL_LEQUAL);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

        NullDevice device(kWidth, kHeight);
        {
            DemoPlayer player(device);
            for (int i = 0; i < kWarmUpFrames; ++i) {
                player.Frame();
                device.ClearCalls();
            }
            for (auto& frame : frames_) {
                player.Frame();
                for (const NullDevice::Call& call : device.Calls()) Record(call, frame);
                device.ClearCalls();
            }
        }
        Counts().textures = textures_.size();
        Frame();
    }

    gfx::EglContext& context() { return *context_; }

    // Draws the next recorded frame.
    void Frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        for (const Step& step : frames_[next_]) step.clear ? Clear(step) : Draw(step);
        next_ = (next_ + 1) % frames_.size();
        glFinish();
    }

private:
    struct Program {
        GLuint id = 0;
        GLint wvp = -1, world = -1, color = -1, light = -1;
    };
    struct UserVertices {
        GLuint vbo = 0;
        std::vector<uint8_t> bytes;
    };
    struct Step {
        bool clear = false;
        GLbitfield clearMask = 0;
        uint32_t clearColor = 0;
        float clearZ = 1;
        math::Viewport viewport;
        GLenum mode = GL_TRIANGLES;
        GLsizei count = 0;  // vertices or indices
        GLint first = 0, baseVertex = 0;
        GLenum indexType = 0;  // 0: not indexed
        size_t indexOffset = 0;
        GLuint vao = 0, texture = 0;
        int user = -1;  // DrawPrimitiveUP: its vertices in user_
        const Program* program = nullptr;
        Matrix wvp, world;
        float color[4] = {1, 1, 1, 1}, light[3] = {0, 0, 1};
        bool blend = false, depthTest = true, depthWrite = true;
        GLenum cullFace = 0;  // 0: both sides drawn
    };

    static GLuint Compile(const std::string& vs, const std::string& fs) {
        auto stage = [](GLenum kind, const std::string& text) {
            GLuint s = glCreateShader(kind);
            const char* p = text.c_str();
            glShaderSource(s, 1, &p, nullptr);
            glCompileShader(s);
            return s;
        };
        GLuint p = glCreateProgram();
        GLuint v = stage(GL_VERTEX_SHADER, vs), f = stage(GL_FRAGMENT_SHADER, fs);
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint linked = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &linked);
        if (!linked) Fail("the bare GL program does not link");
        return p;
    }

    // One program for each mix of texture, lighting and vertex colour. Positions come out in
    // Direct3D's clip space (depth 0..1) and are moved to GL's.
    const Program* ProgramFor(bool textured, bool lit, bool coloured) {
        Program& p = programs_[textured + 2 * lit + 4 * coloured];
        if (p.id) return &p;
        std::string defines = "#version 330 core\n";
        if (textured) defines += "#define TEXTURED\n";
        if (lit) defines += "#define LIT\n";
        if (coloured) defines += "#define COLOURED\n";
        p.id = Compile(defines +
                           "layout(location = 0) in vec3 p; layout(location = 1) in vec3 n;\n"
                           "layout(location = 2) in vec2 t; layout(location = 3) in vec4 d;\n"
                           "uniform mat4 wvp; uniform mat4 world; uniform vec4 color; uniform vec3 light;\n"
                           "out vec4 c; out vec2 uv;\n"
                           "void main() {\n"
                           "  vec4 q = wvp * vec4(p, 1.0); gl_Position = vec4(q.xy, 2.0 * q.z - q.w, q.w);\n"
                           "#ifdef COLOURED\n  c = d;\n#else\n  c = color;\n#endif\n"
                           "#ifdef LIT\n"
                           "  c.rgb *= 0.2 + max(dot(normalize((world * vec4(n, 0.0)).xyz), -light), 0.0);\n"
                           "#endif\n"
                           "  uv = t;\n"
                           "}\n",
                       defines +
                           "uniform sampler2D tex; in vec4 c; in vec2 uv; out vec4 o;\n"
                           "#ifdef TEXTURED\nvoid main() { o = c * texture(tex, uv); }\n"
                           "#else\nvoid main() { o = c; }\n#endif\n");
        p.wvp = glGetUniformLocation(p.id, "wvp");
        p.world = glGetUniformLocation(p.id, "world");
        p.color = glGetUniformLocation(p.id, "color");
        p.light = glGetUniformLocation(p.id, "light");
        return &p;
    }

    GLuint Buffer(GLenum target, std::span<const uint8_t> bytes, GLenum usage) {
        GLuint b = 0;
        glGenBuffers(1, &b);
        glBindBuffer(target, b);
        glBufferData(target, GLsizeiptr(bytes.size()), bytes.data(), usage);
        return b;
    }

    GLuint VertexBufferFor(const std::shared_ptr<gfx::VertexBuffer>& vb) {
        auto [it, added] = vertexBuffers_.try_emplace(vb.get(), 0);
        if (added) {
            it->second = Buffer(GL_ARRAY_BUFFER, vb->Lock(), GL_STATIC_DRAW);
            vb->Unlock();
        }
        return it->second;
    }

    GLuint IndexBufferFor(const std::shared_ptr<gfx::IndexBuffer>& ib) {
        auto [it, added] = indexBuffers_.try_emplace(ib.get(), 0);
        if (added) {
            it->second = Buffer(GL_ELEMENT_ARRAY_BUFFER, ib->Lock(), GL_STATIC_DRAW);
            ib->Unlock();
        }
        return it->second;
    }

    // One vertex array for each buffer pair and layout: position, normal, the stage's coordinate
    // set and the diffuse colour at locations 0..3.
    GLuint VertexArrayFor(GLuint vbo, GLuint ibo, const gfx::FvfLayout& layout, uint32_t stride, int texSet) {
        auto [it, added] = vertexArrays_.try_emplace(std::tuple(vbo, ibo, layout.stride, stride, texSet, layout.normal,
                                                                layout.diffuse, layout.position),
                                                     0);
        if (!added) return it->second;
        glGenVertexArrays(1, &it->second);
        glBindVertexArray(it->second);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        if (ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        auto at = [](int offset) { return reinterpret_cast<const void*>(uintptr_t(offset)); };
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(layout.position));
        if (layout.normal >= 0) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(layout.normal));
        }
        if (texSet < layout.texCount) {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, layout.texComponents[size_t(texSet)], GL_FLOAT, GL_FALSE, GLsizei(stride),
                                  at(layout.texOffset[size_t(texSet)]));
        }
        if (layout.diffuse >= 0) {
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at(layout.diffuse));
        }
        glBindVertexArray(0);
        return it->second;
    }

    // Level 0 as RGBA8 from the null device's memory (32-bit formats; others and render targets
    // are grey), with a mip chain when the texture has one.
    GLuint TextureFor(gfx::Texture& texture, const std::array<uint32_t, gfx::kTextureStageStateCount>& stage) {
        auto [it, added] = textures_.try_emplace(&texture, 0);
        if (!added) return it->second;
        const uint32_t w = texture.Width(0), h = texture.Height(0);
        std::vector<uint8_t> rgba(size_t(w) * h * 4, 128);
        const gfx::Format format = texture.GetFormat();
        const bool bgra = format == gfx::Format::A8R8G8B8 || format == gfx::Format::X8R8G8B8;
        if (const gfx::LockedRect level = texture.Lock(0); level.bits && bgra) {
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* s = level.bits + size_t(y) * level.pitch + x * 4;
                    uint8_t* d = &rgba[(size_t(y) * w + x) * 4];
                    d[0] = s[2], d[1] = s[1], d[2] = s[0];
                    d[3] = format == gfx::Format::A8R8G8B8 ? s[3] : 255;
                }
            texture.Unlock(0);
        }
        glGenTextures(1, &it->second);
        glBindTexture(GL_TEXTURE_2D, it->second);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const auto filter = [&](gfx::TextureStageState s) {
            return stage[uint32_t(s)] == uint32_t(gfx::TextureFilter::Point) ? GL_NEAREST : GL_LINEAR;
        };
        const GLint minFilter = filter(gfx::TextureStageState::MinFilter);
        const uint32_t mip = stage[uint32_t(gfx::TextureStageState::MipFilter)];
        GLint min = minFilter;
        if (texture.LevelCount() > 1 && mip != uint32_t(gfx::TextureFilter::None)) {
            glGenerateMipmap(GL_TEXTURE_2D);
            const bool linearMip = mip != uint32_t(gfx::TextureFilter::Point);
            min = minFilter == GL_NEAREST ? (linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                          : (linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(gfx::TextureStageState::MagFilter));
        return it->second;
    }

    static GLenum Mode(gfx::PrimitiveType type) {
        switch (type) {
        case gfx::PrimitiveType::PointList: return GL_POINTS;
        case gfx::PrimitiveType::LineList: return GL_LINES;
        case gfx::PrimitiveType::LineStrip: return GL_LINE_STRIP;
        case gfx::PrimitiveType::TriangleList: return GL_TRIANGLES;
        case gfx::PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
        case gfx::PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
        }
        return GL_TRIANGLES;
    }

    void Record(const NullDevice::Call& call, std::vector<Step>& steps) {
        using gfx::RenderState;
        const gfx::DeviceState& s = call.state;
        Step step;
        step.viewport = s.viewport;
        if (call.kind == NullDevice::Call::Kind::Present) return;
        if (call.kind == NullDevice::Call::Kind::Clear) {
            step.clear = true;
            step.clearMask = (call.clearFlags & gfx::ClearFlags::Target ? GL_COLOR_BUFFER_BIT : 0) |
                             (call.clearFlags & gfx::ClearFlags::ZBuffer ? GL_DEPTH_BUFFER_BIT : 0);
            step.clearColor = call.clearColor;
            step.clearZ = call.clearZ;
            steps.push_back(step);
            return;
        }
        const gfx::FvfLayout layout = gfx::DecodeFvf(s.vertexShader);
        const bool user = call.kind == NullDevice::Call::Kind::DrawUser;
        // Vertex programs (odd handles) and draws without their buffers are not replayed.
        if ((s.vertexShader & 1) || !layout.valid || (user ? call.vertices.empty() : !s.stream) ||
            (call.kind == NullDevice::Call::Kind::DrawIndexed && !s.indices)) {
            ++Counts().skipped;
            return;
        }
        const auto& stage = s.stageStates[0];
        const uint32_t texSet = stage[uint32_t(gfx::TextureStageState::TexCoordIndex)] & 0xFFFF;
        const uint32_t stride = user ? call.stride : s.streamStride;
        GLuint vbo = 0, ibo = 0;
        if (user) {
            step.user = int(user_.size());
            user_.push_back({Buffer(GL_ARRAY_BUFFER, call.vertices, GL_STREAM_DRAW), call.vertices});
            vbo = user_.back().vbo;
        } else {
            vbo = VertexBufferFor(s.stream);
            if (call.kind == NullDevice::Call::Kind::DrawIndexed) {
                ibo = IndexBufferFor(s.indices);
                step.indexType = s.indices->GetFormat() == gfx::Format::Index16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
                step.indexOffset = size_t(call.start) * (step.indexType == GL_UNSIGNED_SHORT ? 2 : 4);
                step.baseVertex = GLint(s.baseVertexIndex);
            }
        }
        step.vao = VertexArrayFor(vbo, ibo, layout, stride, int(texSet));
        step.mode = Mode(call.type);
        step.count = GLsizei(gfx::VertexCount(call.type, call.count));
        step.first = GLint(call.start);
        if (call.type >= gfx::PrimitiveType::TriangleList) Counts().triangles += call.count;
        ++Counts().draws;

        const auto& texture = s.textures[0];
        const bool textured = texture && !texture->IsCube() && int(texSet) < layout.texCount &&
                              stage[uint32_t(gfx::TextureStageState::ColorOp)] != uint32_t(gfx::TextureOp::Disable);
        if (textured) step.texture = TextureFor(static_cast<gfx::Texture&>(*texture), stage);
        const bool lit = s.renderStates[uint32_t(RenderState::Lighting)] && layout.normal >= 0;
        step.program = ProgramFor(textured, lit, layout.diffuse >= 0);
        if (layout.transformed) {
            // Screen pixels of the whole target to clip space; the viewport does not move them.
            const uint32_t w = s.renderTarget ? s.renderTarget->Width() : kWidth;
            const uint32_t h = s.renderTarget ? s.renderTarget->Height() : kHeight;
            step.viewport = {0, 0, w, h, 0, 1};
            step.wvp = Matrix::Identity();
            step.wvp.m[0][0] = 2.0f / float(w);
            step.wvp.m[1][1] = -2.0f / float(h);
            step.wvp.m[3][0] = -1, step.wvp.m[3][1] = 1;
        } else {
            step.wvp = s.world * s.view * s.projection;
        }
        step.world = s.world;
        if (lit) {
            const gfx::ColorValue& d = s.material.diffuse;
            step.color[0] = d.r, step.color[1] = d.g, step.color[2] = d.b, step.color[3] = d.a;
            for (uint32_t i = 0; i < gfx::kLightCount; ++i)
                if (s.lightEnabled[i] && s.lights[i].type == gfx::LightType::Directional) {
                    const gfx::Vector3 v = s.lights[i].direction;
                    const float length = std::max(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1e-6f);
                    step.light[0] = v.x / length, step.light[1] = v.y / length, step.light[2] = v.z / length;
                    break;
                }
        }
        step.blend = s.renderStates[uint32_t(RenderState::AlphaBlendEnable)] != 0;
        step.depthTest = s.renderStates[uint32_t(RenderState::ZEnable)] != 0 && s.depthStencil;
        step.depthWrite = s.renderStates[uint32_t(RenderState::ZWriteEnable)] != 0;
        const uint32_t cull = s.renderStates[uint32_t(RenderState::CullMode)];
        step.cullFace = cull == uint32_t(gfx::Cull::Cw) ? GL_FRONT : cull == uint32_t(gfx::Cull::Ccw) ? GL_BACK : 0;
        steps.push_back(step);
    }

    static void SetViewport(const math::Viewport& v) {
        glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    }

    void Clear(const Step& step) const {
        // A clear covers the viewport only.
        const math::Viewport& v = step.viewport;
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
        const gfx::ColorValue c = gfx::UnpackColor(step.clearColor);
        glClearColor(c.r, c.g, c.b, c.a);
        glClearDepth(step.clearZ);
        glDepthMask(GL_TRUE);
        glClear(step.clearMask);
        glDisable(GL_SCISSOR_TEST);
    }

    void Draw(const Step& step) const {
        SetViewport(step.viewport);
        step.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glDepthMask(step.depthWrite ? GL_TRUE : GL_FALSE);
        step.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        if (step.cullFace) {
            glEnable(GL_CULL_FACE);
            glCullFace(step.cullFace);
        } else {
            glDisable(GL_CULL_FACE);
        }
        const Program& p = *step.program;
        glUseProgram(p.id);
        glUniformMatrix4fv(p.wvp, 1, GL_FALSE, &step.wvp.m[0][0]);
        glUniformMatrix4fv(p.world, 1, GL_FALSE, &step.world.m[0][0]);
        glUniform4fv(p.color, 1, step.color);
        glUniform3fv(p.light, 1, step.light);
        if (step.texture) glBindTexture(GL_TEXTURE_2D, step.texture);
        if (step.user >= 0) {
            // Vertices from caller memory go up every frame, as the device streams them.
            const UserVertices& u = user_[size_t(step.user)];
            glBindBuffer(GL_ARRAY_BUFFER, u.vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(u.bytes.size()), u.bytes.data(), GL_STREAM_DRAW);
        }
        glBindVertexArray(step.vao);
        if (step.indexType)
            glDrawElementsBaseVertex(step.mode, step.count, step.indexType,
                                     reinterpret_cast<const void*>(step.indexOffset), step.baseVertex);
        else
            glDrawArrays(step.mode, step.user >= 0 ? 0 : step.first, step.count);
    }

    std::unique_ptr<gfx::EglContext> context_ = NewContext();
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    Program programs_[8];
    std::map<const void*, GLuint> vertexBuffers_, indexBuffers_, textures_;
    std::map<std::tuple<GLuint, GLuint, uint32_t, uint32_t, int, int, int, int>, GLuint> vertexArrays_;
    std::vector<UserVertices> user_;
    std::vector<std::vector<Step>> frames_{size_t(kRecordedFrames)};
    size_t next_ = 0;
};

// Both sides live to the end of the process: their GL objects go with their contexts, and
// destroying one side while the other's context is current would free the wrong names.
DeviceDemo& TheDeviceDemo() {
    static DeviceDemo* demo = new DeviceDemo;
    return *demo;
}
BareDemo& TheBareDemo() {
    static BareDemo* demo = new BareDemo;
    return *demo;
}

void DemoFrame(benchmark::State& state) {
    DeviceDemo& demo = TheDeviceDemo();
    demo.context->MakeCurrent();
    for (auto _ : state) {
        demo.player->Frame();
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BareGlFrame(benchmark::State& state) {
    BareDemo& demo = TheBareDemo();
    demo.context().MakeCurrent();
    for (auto _ : state) demo.Frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterDemoBenchmarks() {
    benchmark::RegisterBenchmark("Demo/Frame", DemoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Demo/BareGL", BareGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void PrintDemoRatios(const RatioReporter& times) {
    const double ours = times.Time("Demo/Frame"), bare = times.Time("Demo/BareGL");
    if (ours <= 0 || bare <= 0) return;
    const ReplayCounts& counts = Counts();
    std::printf("\nThe demo at %ux%u: %.0f triangles a frame in both (%.1f draws, the mean of %d frames; %llu textures",
                kWidth, kHeight, double(counts.triangles) / kRecordedFrames, double(counts.draws) / kRecordedFrames,
                kRecordedFrames, static_cast<unsigned long long>(counts.textures));
    if (counts.skipped) std::printf("; %llu draws not replayed", static_cast<unsigned long long>(counts.skipped));
    std::printf(")\n  Demo/Frame, the frame routine on the GL device: %.1f frames per second (target >= 60)\n"
                "  Demo/BareGL, the hand-written GL path: %.1f frames per second\n"
                "  Demo/Frame / Demo/BareGL: %.2f (target <= 1.5)\n",
                1000.0 / ours, 1000.0 / bare, ours / bare);
}

}  // namespace orv::bench

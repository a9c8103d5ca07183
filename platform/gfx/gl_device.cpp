// platform/gfx/gl_device.cpp
#include "platform/gfx/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/gfx/gl_resources.h"
#include "platform/gfx/resource_memory.h"

namespace orv::gfx {

namespace {

// Clears errors left by earlier calls (another context's surface, a driver quirk), so that a
// creation checks only its own calls. Bounded: a lost context reports without end.
void DrainGlErrors() {
    // Each iteration pops one recorded error; at most 16 are read, so a context that keeps
    // reporting errors cannot hold the loop forever.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// The budget AvailableTextureMem reports against: 512 MiB, that is 536,870,912 bytes.
constexpr uint64_t kTextureMemory = 512ull << 20;

// Maps the device's primitive types one to one; a value outside the enum falls back to triangles.
GLenum PrimitiveMode(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// BothSrcAlpha and BothInvSrcAlpha set both factors; ApplyRasterState overrides the destination
// factor for them, so only their source half is given here. An unknown value becomes GL_ONE.
GLenum BlendFactor(uint32_t b) {
    switch (Blend(b)) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BothSrcAlpha: return GL_SRC_ALPHA;
    case Blend::BothInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

// An unknown comparison becomes GL_LEQUAL.
GLenum CompareFunc(uint32_t c) {
    switch (Cmp(c)) {
    case Cmp::Never: return GL_NEVER;
    case Cmp::Less: return GL_LESS;
    case Cmp::Equal: return GL_EQUAL;
    case Cmp::LessEqual: return GL_LEQUAL;
    case Cmp::Greater: return GL_GREATER;
    case Cmp::NotEqual: return GL_NOTEQUAL;
    case Cmp::GreaterEqual: return GL_GEQUAL;
    case Cmp::Always: return GL_ALWAYS;
    }
    return GL_LEQUAL;
}

// MirrorOnce is drawn as plain mirrored repeat; Wrap and any unknown mode repeat.
GLint AddressMode(uint32_t a) {
    switch (TextureAddress(a)) {
    case TextureAddress::Mirror: case TextureAddress::MirrorOnce: return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// Any filter value at or above Linear, an anisotropic one for instance, samples linearly; None and
// Point sample nearest.
bool Linear(uint32_t filter) { return filter >= uint32_t(TextureFilter::Linear); }

// Returns 0 on failure, with the driver's log, cut to 2047 characters, in log when one is given;
// the failed shader object is deleted.
GLuint Compile(GLenum stage, const std::string& source, std::string* log) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetShaderInfoLog(shader, sizeof(buffer) - 1, nullptr, buffer);
        if (log) *log = buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Compiles both stages and links them; either failure returns 0 and leaves the reason in log. The
// shaders are deleted right after linking, which only flags them, since the program holds them
// until it is itself deleted.
GLuint Link(const std::string& vs, const std::string& fs, std::string* log) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, log);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    // The output binding takes effect only when it is made before glLinkProgram.
    glBindFragDataLocation(program, 0, "fragColor");
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetProgramInfoLog(program, sizeof(buffer) - 1, nullptr, buffer);
        if (log) *log = buffer;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Draws one triangle over the whole clip square from gl_VertexID alone, so Present needs no vertex
// buffer: vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3).
const char* kPresentVertex =
    "#version 330 core\n"
    "void main() {\n"
    "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
// Copies the back buffer pixel for pixel with texelFetch and looks each channel up in the
// 256-entry gamma row; a channel of 0.5 gives floor(0.5*255+0.5) = 128, so entry 128 is used.
const char* kPresentFragment =
    "#version 330 core\n"
    "uniform sampler2D uBack;\n"
    "uniform sampler2D uLut;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 c = texelFetch(uBack, ivec2(gl_FragCoord.xy), 0);\n"
    "  ivec3 i = ivec3(floor(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5));\n"
    "  fragColor = vec4(texelFetch(uLut, ivec2(i.r, 0), 0).r, texelFetch(uLut, ivec2(i.g, 0), 0).g,\n"
    "                   texelFetch(uLut, ivec2(i.b, 0), 0).b, 1.0);\n"
    "}\n";

// Writes vec4s whole vec4 slots starting at slot into the flat uniform array; u must already hold
// slot + vec4s slots, since no bound is checked.
void Put(std::vector<float>& u, int slot, const float* v, int vec4s) {
    std::memcpy(&u[size_t(slot) * 4], v, sizeof(float) * 4 * size_t(vec4s));
}
// A matrix fills four consecutive slots, one row each, in m[0]..m[3] order.
void Put(std::vector<float>& u, int slot, const Matrix& m) { Put(u, slot, &m.m[0][0], 4); }
void Put(std::vector<float>& u, int slot, const ColorValue& c) {
    const float v[4] = {c.r, c.g, c.b, c.a};
    Put(u, slot, v, 1);
}
void Put(std::vector<float>& u, int slot, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    Put(u, slot, v, 1);
}

// Float-valued render and stage states are held as their IEEE bit patterns in uint32_t fields;
// this reads them back unchanged.
float BitsToFloat(uint32_t v) { return std::bit_cast<float>(v); }

}  // namespace

// The size and GL version are checked before any GL object is made; a failure inside Init reports
// the last shader log, which is empty unless linking failed.
Result<std::unique_ptr<GlDevice>> GlDevice::Create(GlContext& context, uint32_t width, uint32_t height, bool depth) {
    if (width == 0 || height == 0) return Error{"the back buffer needs a width and height above 0"};
    if (!context.MakeCurrent()) return Error{"the GL context cannot be made current"};
    if (epoxy_gl_version() < 33) return Error{"the GL context does not offer OpenGL 3.3"};
    std::unique_ptr<GlDevice> device(new GlDevice());
    if (!device->Init(context, width, height, depth))
        return Error{"the GL device could not be set up: " + device->lastShaderError_};
    return device;
}

// Expects the context to be current. These objects are made once and kept for the device's life;
// only the back buffer, its depth and the front texture are remade on resize.
bool GlDevice::Init(GlContext& context, uint32_t width, uint32_t height, bool depth) {
    context_ = &context;
    shared_ = std::make_shared<GlShared>();
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &targetFbo_);
    glGenFramebuffers(1, &frontFbo_);
    glGenSamplers(GLsizei(samplers_.size()), samplers_.data());
    glGenBuffers(1, &userBuffer_);
    glGenTextures(1, &frontTexture_);
    glGenTextures(1, &gammaTexture_);
    // Byte alignment lets rows of any width be uploaded and read back tightly packed, with no
    // padding at row ends.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The driver limit is clamped to 64..8192: a driver reporting 16384 gets 8192.
    caps_.maxTextureWidth = caps_.maxTextureHeight = uint32_t(std::clamp(maxSize, 64, 8192));
    s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    presentProgram_ = Link(kPresentVertex, kPresentFragment, &lastShaderError_);
    if (!presentProgram_) return false;
    glUseProgram(presentProgram_);
    // The present program reads the back buffer on unit 0 and the gamma table on unit 1, matching
    // the binds in Present.
    glUniform1i(glGetUniformLocation(presentProgram_, "uBack"), 0);
    glUniform1i(glGetUniformLocation(presentProgram_, "uLut"), 1);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    // A single-level texture with nearest filtering is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // CreateBackBuffer reads state_.renderTarget and hasDepth_, so both are set before it runs.
    state_ = DefaultDeviceState(depth);
    hasDepth_ = depth;
    if (!CreateBackBuffer(width, height)) return false;
    return glGetError() == GL_NO_ERROR;
}

// Builds a new colour texture, an optional D24S8 renderbuffer and a front texture of the same
// size, then clears them. Whether depth exists follows hasDepth_ from creation.
bool GlDevice::CreateBackBuffer(uint32_t width, uint32_t height) {
    auto color = std::make_shared<GlName>(GlName::Kind::Texture, shared_);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, color->id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Computed before backBuffer_ is replaced: if drawing went to the old back buffer or nowhere,
    // the new one becomes the target; a texture target set by the caller stays in place.
    const bool onBack = !state_.renderTarget || state_.renderTarget == backBuffer_;
    const bool depth = hasDepth_;
    backBuffer_ = std::make_shared<GlSurface>(shared_.get(), color, GL_TEXTURE_2D, width, height, Format::X8R8G8B8);
    if (depth) {
        // Earlier errors are drained so the final glGetError reflects this rebuild.
        DrainGlErrors();
    auto rb = std::make_shared<GlName>(GlName::Kind::Renderbuffer, shared_);
        glBindRenderbuffer(GL_RENDERBUFFER, rb->id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
        backDepth_ = std::make_shared<GlSurface>(shared_.get(), rb, 0, width, height, Format::D24S8);
    } else {
        backDepth_.reset();
    }
    // The front texture takes the new size and is cleared black, so ReadPresented before the next
    // Present returns a black image of the new size.
    glBindTexture(GL_TEXTURE_2D, frontTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frontTexture_, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Bindings changed here behind the cache; zeroing attachedColor_ and attachedDepth_ makes
    // BindTarget attach again even if a new object got a reused name.
    InvalidateCache();
    attachedColor_ = attachedDepth_ = 0;
    if (onBack) {
        state_.renderTarget = backBuffer_;
        state_.depthStencil = backDepth_;
        state_.viewport = {0, 0, width, height, 0, 1};
    }
    // A new back buffer starts black with its depth at the far plane.
    if (BindTarget()) {
        // The clear ignores the scissor and writes depth whatever state was cached; depth 1.0 is
        // the far plane.
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | (backDepth_ ? GL_DEPTH_BUFFER_BIT : 0));
    }
    // Any GL error from the whole rebuild fails the resize.
    return glGetError() == GL_NO_ERROR;
}

// A device whose Init never ran has no context and skips all GL work. The state is emptied while
// the context is current, so the device's references to textures, buffers and surfaces are dropped
// there.
GlDevice::~GlDevice() {
    if (!context_) return;
    context_->MakeCurrent();
    state_ = DeviceState{};
    backBuffer_.reset();
    backDepth_.reset();
    // Linked pipelines and the present program are deleted; failed pipelines hold id 0, which
    // glDeleteProgram ignores.
    for (auto& [key, program] : programs_) glDeleteProgram(program.id);
    if (presentProgram_) glDeleteProgram(presentProgram_);
    glDeleteSamplers(GLsizei(samplers_.size()), samplers_.data());
    glDeleteBuffers(1, &userBuffer_);
    glDeleteTextures(1, &frontTexture_);
    glDeleteTextures(1, &gammaTexture_);
    glDeleteFramebuffers(1, &targetFbo_);
    glDeleteFramebuffers(1, &frontFbo_);
    glDeleteVertexArrays(1, &vao_);
    // The alive flag in the block shared with the device's resources is cleared for resources that
    // outlive the device.
    shared_->alive = false;
}

// Forgets every cached binding and each program's last-uploaded values, so the next draw sends
// everything again, and restores the GL state the device assumes but never sets per draw.
void GlDevice::ForgetGlState() {
    InvalidateCache();
    attachedColor_ = attachedColorTarget_ = attachedDepth_ = 0;
    for (auto& [key, program] : programs_) {
        program.lastUniforms.clear();
        program.lastConstants.clear();
    }
    // GL state the device never changes but relies on.
    glBindVertexArray(vao_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    // Counter-clockwise front faces are what the cull-face mapping in ApplyRasterState assumes.
    glFrontFace(GL_CCW);
    glBlendEquation(GL_FUNC_ADD);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

// Sizes beyond the texture caps are refused before anything is rebuilt, and the old back buffer
// stays.
bool GlDevice::ResizeBackBuffer(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return false;
    return CreateBackBuffer(width, height);
}

// dynamic_cast rejects surfaces of another implementation, and the owner pointer rejects
// GlSurfaces of another GlDevice.
bool GlDevice::OwnsColorSurface(const Surface& surface) const {
    const auto* s = dynamic_cast<const GlSurface*>(&surface);
    return s && s->owner == shared_.get() && !s->IsDepth();
}

bool GlDevice::OwnsDepthSurface(const Surface& surface) const {
    const auto* s = dynamic_cast<const GlSurface*>(&surface);
    return s && s->owner == shared_.get() && s->IsDepth();
}

// Binds targetFbo_ and attaches the current colour and depth surfaces only when they differ from
// the last ones attached. Returns false with no colour target or an incomplete framebuffer.
bool GlDevice::BindTarget() {
    const auto* color = static_cast<const GlSurface*>(state_.renderTarget.get());
    const auto* depth = static_cast<const GlSurface*>(state_.depthStencil.get());
    if (!color) return false;
    if (!cache_.valid || cache_.framebuffer != targetFbo_) {
        glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
        cache_.framebuffer = targetFbo_;
    }
    // A zero id detaches depth when drawing without a depth surface.
    const uint32_t depthId = depth ? depth->name->id : 0;
    // The target field tells apart cube faces of one texture, which share an id.
    if (attachedColor_ != color->name->id || attachedColorTarget_ != color->target || attachedDepth_ != depthId) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->target, color->name->id, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthId);
        attachedColor_ = color->name->id;
        attachedColorTarget_ = color->target;
        attachedDepth_ = depthId;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Forgetting the colour id makes the next call try the attachment again rather than
            // trust a framebuffer known to be incomplete.
            attachedColor_ = 0;
            return false;
        }
    }
    return true;
}

// The stencil value is not used. Clears only inside the viewport, through a scissor rectangle;
// with no colour target nothing happens.
void GlDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t) {
    if (!BindTarget()) return;
    GLbitfield mask = 0;
    if (flags & ClearFlags::Target) {
        const ColorValue c = UnpackColor(color);
        glClearColor(c.r, c.g, c.b, c.a);
        // The colour mask is forced open and cached, so a ColorWriteEnable of 0 does not stop a
        // clear; ApplyRasterState sets the mask back on the next draw when it differs.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        cache_.colorMask = 0xF;
        mask |= GL_COLOR_BUFFER_BIT;
    }
    // A depth clear is skipped without a depth surface; z is clamped to 0..1, so -1 clears to 0.
    if ((flags & ClearFlags::ZBuffer) && state_.depthStencil) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        cache_.depthMask = true;
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (!mask) return;
    const Viewport& v = state_.viewport;
    glEnable(GL_SCISSOR_TEST);
    // Targets keep their top row at GL row 0, so the viewport's y-down origin passes through
    // unchanged.
    glScissor(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
}

// Runs the back buffer through the gamma table into frontTexture_, then, with a target, blits that
// into the target's framebuffer and swaps. presents counts every call, with or without a target.
void GlDevice::Present(PresentTarget* target) {
    ++stats_.presents;
    // The table is uploaded on the first Present and afterwards only when the ramp differs from
    // the one last uploaded.
    if (!gammaUploaded_ || !(uploadedGamma_ == state_.gamma)) {
        // Red, green and blue are interleaved per entry, 768 values in all, as GL_RGB expects for
        // the 256x1 texture.
        std::vector<uint16_t> lut(256 * 3);
        for (size_t i = 0; i < 256; ++i) {
            lut[i * 3] = state_.gamma.red[i];
            lut[i * 3 + 1] = state_.gamma.green[i];
            lut[i * 3 + 2] = state_.gamma.blue[i];
        }
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, gammaTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, lut.data());
        uploadedGamma_ = state_.gamma;
        gammaUploaded_ = true;
    }
    const auto* back = static_cast<const GlSurface*>(backBuffer_.get());
    glBindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
    // The pass covers the whole back buffer at 1:1, whatever the device's viewport is.
    glViewport(0, 0, GLsizei(back->Width()), GLsizei(back->Height()));
    // Everything that could drop or alter fragments of the full-screen triangle is turned off;
    // InvalidateCache below makes the next draw set it all again.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < 4; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(presentProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, back->name->id);
    // Binding sampler 0 removes any sampler object from the unit, so the textures' own parameters
    // apply.
    glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaTexture_);
    glBindSampler(1, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    InvalidateCache();
    // The target's context reads the presented image: it must be complete before it switches.
    if (target) glFlush();
    if (target && target->MakeCurrent()) {
        // Framebuffer objects are not shared between contexts, so a read framebuffer for
        // frontTexture_ is made in the target's context each time and deleted afterwards.
        GLuint read = 0;
        glGenFramebuffers(1, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frontTexture_, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->Framebuffer());
        glDisable(GL_SCISSOR_TEST);
        const PresentArea area = FitPresentArea(back->Width(), back->Height(), target->Width(), target->Height());
        // When the fitted area leaves bars, the whole target is cleared black first; the blit then
        // covers only the area.
        if (area.width != target->Width() || area.height != target->Height()) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // The window's first row is at the bottom; the image's first row is the top.
        const GLint bottom = GLint(target->Height() - area.y - area.height);
        // Swapping the destination's y0 and y1 flips the image: an 800x600 image in an 800x800
        // target gets area.y = 100 and bottom = 800 - 100 - 600 = 100, so source rows 0..600 land
        // on window rows 700 down to 100. Linear filtering smooths any scaling.
        glBlitFramebuffer(0, 0, GLint(back->Width()), GLint(back->Height()), GLint(area.x), bottom + GLint(area.height),
                          GLint(area.x + area.width), bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &read);
        target->SwapBuffers();
        // The device's context is current again before Present returns, so later device calls go
        // to it.
        context_->MakeCurrent();
        glBindVertexArray(vao_);
    }
}

// Size, usage and format are checked first, then DXT support; the level count comes from
// MipLevelCount.
Result<std::shared_ptr<Texture>> GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                         uint32_t usage, Format format) {
    if (Status s = CheckTextureRequest(width, height, usage, format, caps_); !s) return s.error();
    if (IsCompressed(format) && !s3tc_) return Error{"this OpenGL driver cannot hold DXT-compressed textures"};
    const uint32_t count = MipLevelCount(width, height, levels);
    // Earlier errors are drained so glGetError below sees only the texture's own creation calls.
    DrainGlErrors();
    auto texture = std::make_shared<GlTexture>(shared_, width, height, count, usage, format);
    // Creating the texture can change bindings behind the cache, so the stage-binding cache is
    // cleared and the next draw binds its textures again.
    cache_.boundTexture = {};
    if (glGetError() != GL_NO_ERROR) return Error{"the device could not create the texture"};
    return std::shared_ptr<Texture>(std::move(texture));
}

Result<std::shared_ptr<CubeTexture>> GlDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                                                 Format format) {
    if (Status s = CheckTextureRequest(edge, edge, usage, format, caps_); !s) return s.error();
    if (IsCompressed(format) && !s3tc_) return Error{"this OpenGL driver cannot hold DXT-compressed textures"};
    DrainGlErrors();
    auto texture = std::make_shared<GlCubeTexture>(shared_, edge, MipLevelCount(edge, edge, levels), usage, format);
    cache_.boundTexture = {};
    if (glGetError() != GL_NO_ERROR) return Error{"the device could not create the cube texture"};
    return std::shared_ptr<CubeTexture>(std::move(texture));
}

// Storage is always D24S8 whatever depth format is asked for; the surface reports the format
// requested.
Result<std::shared_ptr<Surface>> GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) {
    if (width == 0 || height == 0) return Error{"a depth surface needs a width and height above 0"};
    if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return Error{"the depth surface is too large"};
    if (!IsDepthFormat(format)) return Error{"the depth format " + std::to_string(uint32_t(format)) + " is not supported"};
    DrainGlErrors();
    auto rb = std::make_shared<GlName>(GlName::Kind::Renderbuffer, shared_);
    glBindRenderbuffer(GL_RENDERBUFFER, rb->id);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    if (glGetError() != GL_NO_ERROR) return Error{"the device could not create the depth surface"};
    return std::shared_ptr<Surface>(std::make_shared<GlSurface>(shared_.get(), rb, 0, width, height, format));
}

Result<std::shared_ptr<VertexBuffer>> GlDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf) {
    if (bytes == 0) return Error{"a vertex buffer needs a size above 0"};
    // Sizes are capped at 1 GiB, 1,073,741,824 bytes.
    if (bytes > (1u << 30)) return Error{"the vertex buffer is too large"};
    DrainGlErrors();
    auto buffer = std::make_shared<GlVertexBuffer>(shared_, bytes, usage, fvf);
    if (glGetError() != GL_NO_ERROR) return Error{"the device could not create the vertex buffer"};
    return std::shared_ptr<VertexBuffer>(std::move(buffer));
}

Result<std::shared_ptr<IndexBuffer>> GlDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format) {
    if (bytes == 0) return Error{"an index buffer needs a size above 0"};
    if (bytes > (1u << 30)) return Error{"the index buffer is too large"};
    if (format != Format::Index16 && format != Format::Index32) return Error{"index buffers are 16 or 32 bit"};
    DrainGlErrors();
    auto buffer = std::make_shared<GlIndexBuffer>(shared_, bytes, usage, format);
    if (glGetError() != GL_NO_ERROR) return Error{"the device could not create the index buffer"};
    return std::shared_ptr<IndexBuffer>(std::move(buffer));
}

// Checks the declaration, compiles the program text once so errors show at creation, and keeps the
// text; the program that draws is linked later, per pipeline key, in GetProgram.
Result<uint32_t> GlDevice::CreateVertexShader(std::span<const VertexElement> declaration, const std::string& program) {
    if (declaration.empty()) return Error{"a vertex program needs a declaration"};
    if (declaration.size() > 16) return Error{"a vertex declaration holds at most 16 inputs"};
    auto vp = std::make_unique<VertexProgram>();
    for (const auto& e : declaration) {
        if (e.reg > 15) return Error{"vertex input register v" + std::to_string(e.reg) + " does not exist"};
        if (uint32_t(e.type) > uint32_t(DeclType::Short4)) return Error{"unknown vertex input type"};
        // declaredRegs is a bitmask of v registers: a second element on v3 finds bit 3 already
        // set.
        if (vp->declaredRegs & (1u << e.reg)) return Error{"vertex input register declared twice"};
        vp->declaredRegs |= 1u << e.reg;
        // The stride is the sum of the element sizes in declaration order, with no padding.
        vp->stride += DeclTypeSize(e.type);
    }
    vp->declaration.assign(declaration.begin(), declaration.end());
    vp->text = program;
    std::string log;
    const GLuint shader = Compile(GL_VERTEX_SHADER, ProgramVertexShader(program, vp->declaredRegs, false), &log);
    if (!shader) return Error{"the vertex program does not compile: " + log};
    // Only the compile result matters here; the test shader is not kept.
    glDeleteShader(shader);
    vertexPrograms_.push_back(std::move(vp));
    // After the push, slot n-1 gets handle 2n-1: the first program is 1, the second 3. Odd values
    // keep handles apart from FVF codes in SetVertexShader.
    return uint32_t(vertexPrograms_.size() * 2 - 1);
}

void GlDevice::DeleteVertexShader(uint32_t handle) {
    // Even handles, slots past the end and slots already emptied are ignored.
    if (!(handle & 1) || handle / 2 >= vertexPrograms_.size() || !vertexPrograms_[handle / 2]) return;
    // The slot is emptied rather than erased, so the handles of later programs keep their slots.
    vertexPrograms_[handle / 2].reset();
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.program == handle) {
            // Forgetting the cached program makes the next draw bind its program even if GL hands
            // the freed id to a new one.
            if (cache_.program == it->second.id) cache_.program = 0;
            glDeleteProgram(it->second.id);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    // Deleting the current program leaves the device with shader 0 rather than a handle to an
    // empty slot.
    if (state_.vertexShader == handle) state_.vertexShader = 0;
}

// Gathers the states that change the generated shaders, and only those, so draws with equal keys
// share one linked program; states that only feed uniforms, such as matrices and colours, stay out
// of the key.
PipelineKey GlDevice::BuildKey(const FvfLayout& layout, uint32_t vertexProgram) const {
    PipelineKey key;
    const auto& rs = state_.renderStates;
    auto r = [&](RenderState s) { return rs[uint32_t(s)]; };
    key.program = vertexProgram;
    // With a vertex program the FVF stays 0, so keys that differ only in FVF still share the
    // program.
    key.fvf = vertexProgram ? 0 : state_.vertexShader;
    const bool fixed = !vertexProgram;
    // Lighting applies only to the fixed pipeline with untransformed vertices; otherwise the
    // lighting fields stay zero and cannot split keys.
    key.lighting = fixed && !layout.transformed && r(RenderState::Lighting);
    key.specular = uint8_t(r(RenderState::SpecularEnable) != 0);
    if (key.lighting) {
        key.normalize = uint8_t(r(RenderState::NormalizeNormals));
        key.localViewer = uint8_t(r(RenderState::LocalViewer));
        key.colorVertex = uint8_t(r(RenderState::ColorVertex));
        key.diffuseSource = uint8_t(r(RenderState::DiffuseMaterialSource));
        key.specularSource = uint8_t(r(RenderState::SpecularMaterialSource));
        key.ambientSource = uint8_t(r(RenderState::AmbientMaterialSource));
        key.emissiveSource = uint8_t(r(RenderState::EmissiveMaterialSource));
        // A disabled light records type 0, so its type changes nothing until it is enabled.
        for (uint32_t i = 0; i < kLightCount; ++i)
            key.lightTypes[i] = state_.lightEnabled[i] ? uint8_t(state_.lights[i].type) : 0;
    }
    key.fogEnable = uint8_t(r(RenderState::FogEnable));
    if (key.fogEnable) {
        key.fogTable = uint8_t(r(RenderState::FogTableMode));
        // Vertex fog and range fog are fixed-pipeline choices; with a vertex program they stay 0.
        key.fogVertex = fixed ? uint8_t(r(RenderState::FogVertexMode)) : 0;
        key.rangeFog = fixed ? uint8_t(r(RenderState::RangeFogEnable)) : 0;
    }
    key.alphaTest = uint8_t(r(RenderState::AlphaTestEnable));
    if (key.alphaTest) key.alphaFunc = uint8_t(r(RenderState::AlphaFunc));
    // Only the low four bits are kept, one per clip plane.
    if (fixed && !layout.transformed) key.clipMask = uint8_t(r(RenderState::ClipPlaneEnable) & 0xF);
    for (uint32_t s = 0; s < kStageCount; ++s) {
        const auto& ss = state_.stageStates[s];
        const uint32_t colorOp = ss[uint32_t(TextureStageState::ColorOp)];
        // Stages end at the first disabled colour op; later stages do not enter the key even when
        // set.
        if (colorOp == uint32_t(TextureOp::Disable)) break;
        auto& k = key.stages[s];
        k.colorOp = uint8_t(colorOp);
        k.alphaOp = uint8_t(ss[uint32_t(TextureStageState::AlphaOp)]);
        k.colorArg1 = uint8_t(ss[uint32_t(TextureStageState::ColorArg1)]);
        k.colorArg2 = uint8_t(ss[uint32_t(TextureStageState::ColorArg2)]);
        k.alphaArg1 = uint8_t(ss[uint32_t(TextureStageState::AlphaArg1)]);
        k.alphaArg2 = uint8_t(ss[uint32_t(TextureStageState::AlphaArg2)]);
        const auto* texture = dynamic_cast<const GlTextureBase*>(state_.textures[s].get());
        // The texture kind is 1 for 2D and 2 for cube, and stays 0 for no texture or one of
        // another device, so BindStageTextures binds nothing for that stage.
        if (texture && texture->Owner() == shared_.get()) k.texture = state_.textures[s]->IsCube() ? 2 : 1;
        if (fixed) {
            const uint32_t index = ss[uint32_t(TextureStageState::TexCoordIndex)];
            // TexCoordIndex holds the coordinate set in its low 16 bits and a generation mode in
            // its high 16 bits.
            k.coordSet = uint8_t(index & 0xffff);
            k.coordGen = uint8_t(index >> 16);
            const uint32_t ttf = ss[uint32_t(TextureStageState::TextureTransformFlags)];
            // The low byte of the transform flags is the coordinate count; the Projected bit is
            // kept apart.
            k.ttfCount = uint8_t(ttf & 0xff);
            k.projected = uint8_t((ttf & TextureTransformFlags::Projected) != 0);
            // A set the vertex layout does not have leaves setComponents at 0.
            if (k.coordSet < layout.texCount) k.setComponents = uint8_t(layout.texComponents[k.coordSet]);
        }
        // stageCount ends as one past the last enabled stage.
        key.stageCount = uint8_t(s + 1);
    }
    return key;
}

// Returns the linked program for key, building and storing it on first use; nullptr when it failed
// to build.
GlDevice::Program* GlDevice::GetProgram(const PipelineKey& key) {
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second.id ? &it->second : nullptr;
    std::string vs;
    if (key.program) {
        const auto& vp = vertexPrograms_[key.program / 2];
        // The program text is wrapped by ProgramVertexShader, whose third argument is true only
        // when table fog is on.
        vs = ProgramVertexShader(vp->text, vp->declaredRegs, key.fogEnable && key.fogTable);
    } else {
        vs = FixedVertexShader(key);
    }
    Program p;
    // programsBuilt counts link attempts, failures included.
    ++stats_.programsBuilt;
    p.id = Link(vs, FragmentShader(key), &lastShaderError_);
    if (p.id) {
        // Sampler uniforms are set once here because a program keeps them; glUniform1i needs the
        // program in use, and the cache records it so PrepareDraw does not bind it again.
        glUseProgram(p.id);
        cache_.program = p.id;
        p.uniformLocation = glGetUniformLocation(p.id, "U");
        p.constantLocation = glGetUniformLocation(p.id, "c");
        for (int s = 0; s < 4; ++s) {
            const GLint loc = glGetUniformLocation(p.id, ("uTex" + std::to_string(s)).c_str());
            // A sampler the shader does not use has no location and is skipped.
            if (loc >= 0) glUniform1i(loc, s);
        }
    }
    // A failed pipeline is remembered too, so it is not compiled again on every draw.
    auto& stored = programs_.emplace(key, std::move(p)).first->second;
    return stored.id ? &stored : nullptr;
}

// Fills the flat vec4 uniform array from the state and uploads it and the c registers only when
// they differ from what this program last received.
void GlDevice::UploadUniforms(Program& program, const FvfLayout&) {
    using namespace UniformSlot;
    std::vector<float>& u = uniforms_;
    u.assign(size_t(Count) * 4, 0.0f);
    // With row vectors world applies first: a vertex goes v * world * view.
    const Matrix worldView = state_.world * state_.view;
    Put(u, WorldView, worldView);
    Put(u, Projection, state_.projection);
    // Normals use the inverse transpose of world-view, so non-uniform scale keeps them
    // perpendicular to their surfaces.
    Put(u, NormalMatrix, Transpose(Inverse(worldView)));
    Put(u, World, state_.world);
    for (uint32_t s = 0; s < kStageCount; ++s) Put(u, TextureMatrix + 4 * int(s), state_.textureTransforms[s]);
    const Material& m = state_.material;
    Put(u, MatDiffuse, m.diffuse);
    Put(u, MatAmbient, m.ambient);
    Put(u, MatSpecular, m.specular);
    Put(u, MatEmissive, m.emissive);
    // Power is clamped to 0..128, and NaN or infinity becomes 0.
    const float power = std::isfinite(m.power) ? std::clamp(m.power, 0.0f, 128.0f) : 0.0f;
    Put(u, MatPower, power, 0, 0, 0);
    Put(u, GlobalAmbient, UnpackColor(state_.renderStates[uint32_t(RenderState::Ambient)]));
    for (uint32_t i = 0; i < kLightCount; ++i) {
        // Disabled lights leave their slots zero; the key already marks them as type 0.
        if (!state_.lightEnabled[i]) continue;
        const Light& l = state_.lights[i];
        const int b = Lights + int(i) * LightStride;
        Put(u, b, l.diffuse);
        Put(u, b + 1, l.specular);
        Put(u, b + 2, l.ambient);
        const Matrix& v = state_.view;
        const float* p = &l.position.x;
        const float* d = &l.direction.x;
        float pv[3], dv[3];
        // Position and direction go into view space as row vectors: position takes the translation
        // row m[3], direction does not.
        for (int c = 0; c < 3; ++c) {
            pv[c] = p[0] * v.m[0][c] + p[1] * v.m[1][c] + p[2] * v.m[2][c] + v.m[3][c];
            dv[c] = d[0] * v.m[0][c] + d[1] * v.m[1][c] + d[2] * v.m[2][c];
        }
        const float len = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
        // A zero direction stays zero instead of being divided by zero.
        if (len > 0) for (float& c : dv) c /= len;
        // A non-finite range is sent as 0.
        Put(u, b + 3, pv[0], pv[1], pv[2], std::isfinite(l.range) ? l.range : 0.0f);
        Put(u, b + 4, dv[0], dv[1], dv[2], std::max(l.falloff, 0.0f));
        Put(u, b + 5, l.attenuation0, l.attenuation1, l.attenuation2, 0);
        // Cone angles go as cosines of their halves: theta 0.5 and phi 1.0 radians send cos 0.25 ≈
        // 0.969 and cos 0.5 ≈ 0.878.
        Put(u, b + 6, std::cos(l.theta / 2), std::cos(l.phi / 2), 0, 0);
    }
    const float start = BitsToFloat(state_.renderStates[uint32_t(RenderState::FogStart)]);
    const float end = BitsToFloat(state_.renderStates[uint32_t(RenderState::FogEnd)]);
    const float density = BitsToFloat(state_.renderStates[uint32_t(RenderState::FogDensity)]);
    // The fourth value is 1/(end - start): start 10 and end 110 give 0.01; equal ends give 0
    // instead of a division by zero.
    Put(u, Fog, start, end, density, end != start ? 1.0f / (end - start) : 0.0f);
    Put(u, FogColor, UnpackColor(state_.renderStates[uint32_t(RenderState::FogColor)]));
    Put(u, TFactor, UnpackColor(state_.renderStates[uint32_t(RenderState::TextureFactor)]));
    const Viewport& vp = state_.viewport;
    // A 640-wide viewport sends 1/640 as the first value; AlphaRef is sent as its integer value
    // converted to float, not scaled to 0..1.
    Put(u, Pixel, 1.0f / float(vp.width), 1.0f / float(vp.height),
        float(state_.renderStates[uint32_t(RenderState::AlphaRef)]), 0);
    Put(u, ViewportRect, float(vp.x), float(vp.y), float(vp.width), float(vp.height));
    for (uint32_t i = 0; i < kClipPlaneCount; ++i) Put(u, ClipPlanes + int(i), state_.clipPlanes[i].data(), 1);
    // Comparing with the last upload skips glUniform4fv for draws whose state did not change;
    // lastUniforms is kept per program, since uniform values belong to each program.
    if (program.uniformLocation >= 0 && u != program.lastUniforms) {
        glUniform4fv(program.uniformLocation, Count, u.data());
        program.lastUniforms = u;
    }
    // Constants are compared separately, all 96 registers at once; an empty lastConstants, as
    // after ForgetGlState, always uploads.
    if (program.constantLocation >= 0) {
        const float* c = &state_.constants[0][0];
        if (program.lastConstants.size() != kVertexShaderConstantCount * 4 ||
            std::memcmp(program.lastConstants.data(), c, sizeof(float) * 4 * kVertexShaderConstantCount) != 0) {
            glUniform4fv(program.constantLocation, GLsizei(kVertexShaderConstantCount), c);
            program.lastConstants.assign(c, c + kVertexShaderConstantCount * 4);
        }
    }
}

// Applies depth, blend, cull, fill, colour mask and viewport, each only when it differs from
// cache_ or when cache_ is not valid.
void GlDevice::ApplyRasterState() {
    const auto& rs = state_.renderStates;
    auto r = [&](RenderState s) { return rs[uint32_t(s)]; };
    const bool valid = cache_.valid;
    // Depth testing needs a depth surface: ZEnable with no depth surface draws with the test off.
    const bool depthTest = r(RenderState::ZEnable) != 0 && state_.depthStencil != nullptr;
    if (!valid || depthTest != cache_.depthTest) {
        depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        cache_.depthTest = depthTest;
    }
    // Depth writes follow the test, so with the test off nothing is written even when ZWriteEnable
    // is on.
    const bool depthMask = depthTest && r(RenderState::ZWriteEnable) != 0;
    if (!valid || depthMask != cache_.depthMask) {
        glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
        cache_.depthMask = depthMask;
    }
    const uint32_t depthFunc = CompareFunc(r(RenderState::ZFunc));
    if (!valid || depthFunc != cache_.depthFunc) {
        glDepthFunc(depthFunc);
        cache_.depthFunc = depthFunc;
    }
    const bool blend = r(RenderState::AlphaBlendEnable) != 0;
    if (!valid || blend != cache_.blend) {
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        cache_.blend = blend;
    }
    if (blend) {
        const uint32_t src = r(RenderState::SrcBlend);
        uint32_t s = BlendFactor(src), d = BlendFactor(r(RenderState::DestBlend));
        // BothSrcAlpha sets both halves to source alpha and one minus source alpha, ignoring
        // DestBlend; BothInvSrcAlpha swaps the two.
        if (src == uint32_t(Blend::BothSrcAlpha)) d = GL_ONE_MINUS_SRC_ALPHA;
        if (src == uint32_t(Blend::BothInvSrcAlpha)) {
            s = GL_ONE_MINUS_SRC_ALPHA;
            d = GL_SRC_ALPHA;
        }
        if (!valid || s != cache_.blendSrc || d != cache_.blendDst) {
            glBlendFunc(s, d);
            cache_.blendSrc = s;
            cache_.blendDst = d;
        }
    }
    const uint32_t cullMode = r(RenderState::CullMode);
    const bool cull = cullMode != uint32_t(Cull::None);
    if (!valid || cull != cache_.cull) {
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        cache_.cull = cull;
    }
    // The device's screen has y down; with rows stored top first, Direct3D's clockwise front faces
    // are GL's counter-clockwise ones.
    const uint32_t cullFace = cullMode == uint32_t(Cull::Cw) ? GL_FRONT : GL_BACK;
    // Cull::Cw culls GL front faces and any other culling mode the back faces; the face is set
    // only while culling is on.
    if (cull && (!valid || cullFace != cache_.cullFace)) {
        glCullFace(cullFace);
        cache_.cullFace = cullFace;
    }
    const uint32_t fill = r(RenderState::FillMode);
    // Point and Wireframe map to GL point and line modes, any other value to fill.
    const uint32_t polygonMode = fill == uint32_t(Fill::Point) ? GL_POINT : fill == uint32_t(Fill::Wireframe) ? GL_LINE : GL_FILL;
    if (!valid || polygonMode != cache_.polygonMode) {
        glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
        cache_.polygonMode = polygonMode;
    }
    const uint32_t colorMask = r(RenderState::ColorWriteEnable);
    if (!valid || colorMask != cache_.colorMask) {
        // Bits 1, 2, 4 and 8 enable red, green, blue and alpha: 0x7 writes colour but keeps alpha.
        glColorMask(colorMask & 1 ? GL_TRUE : GL_FALSE, colorMask & 2 ? GL_TRUE : GL_FALSE,
                    colorMask & 4 ? GL_TRUE : GL_FALSE, colorMask & 8 ? GL_TRUE : GL_FALSE);
        cache_.colorMask = colorMask;
    }
    const Viewport& v = state_.viewport;
    if (!valid || !(v == cache_.viewport)) {
        glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
        // The viewport's minZ and maxZ become the GL depth range.
        glDepthRange(v.minZ, v.maxZ);
        cache_.viewport = v;
    }
}

// Binds each textured stage's texture and sampler on unit s, and reprograms the sampler only when
// one of its stage states changed.
void GlDevice::BindStageTextures(const PipelineKey& key) {
    for (uint32_t s = 0; s < key.stageCount; ++s) {
        const auto& k = key.stages[s];
        if (!k.texture) continue;
        // k.texture is nonzero only when BuildKey found a GlTextureBase of this device in the same
        // state, so the pointer is non-null here.
        const auto* texture = dynamic_cast<const GlTextureBase*>(state_.textures[s].get());
        const GLenum target = k.texture == 2 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        if (!cache_.valid || cache_.boundTexture[s] != texture->Name() || cache_.boundTarget[s] != target) {
            glActiveTexture(GL_TEXTURE0 + s);
            glBindTexture(target, texture->Name());
            glBindSampler(s, samplers_[s]);
            cache_.boundTexture[s] = texture->Name();
            cache_.boundTarget[s] = target;
        }
        const auto& ss = state_.stageStates[s];
        auto& last = samplerStates_[s];
        const uint32_t states[] = {uint32_t(TextureStageState::MagFilter), uint32_t(TextureStageState::MinFilter),
                                   uint32_t(TextureStageState::MipFilter), uint32_t(TextureStageState::AddressU),
                                   uint32_t(TextureStageState::AddressV), uint32_t(TextureStageState::AddressW),
                                   uint32_t(TextureStageState::MipMapLodBias), uint32_t(TextureStageState::BorderColor)};
        // Slot 0 of samplerStates_[s] serves as a marker set to 1 after the first setup, so 0
        // forces the sampler to be programmed.
        bool changed = last[0] == 0;
        for (uint32_t st : states) changed = changed || last[st] != ss[st];
        if (!changed) continue;
        const GLuint sampler = samplers_[s];
        const uint32_t mag = ss[uint32_t(TextureStageState::MagFilter)];
        const uint32_t min = ss[uint32_t(TextureStageState::MinFilter)];
        const uint32_t mip = ss[uint32_t(TextureStageState::MipFilter)];
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, Linear(mag) ? GL_LINEAR : GL_NEAREST);
        GLint minFilter;
        // A mip filter of None uses no mip levels, Point picks the nearest level and anything else
        // blends between levels: Linear min with Point mip gives GL_LINEAR_MIPMAP_NEAREST.
        if (mip == uint32_t(TextureFilter::None)) minFilter = Linear(min) ? GL_LINEAR : GL_NEAREST;
        else if (mip == uint32_t(TextureFilter::Point)) minFilter = Linear(min) ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else minFilter = Linear(min) ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(ss[uint32_t(TextureStageState::AddressU)]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(ss[uint32_t(TextureStageState::AddressV)]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(ss[uint32_t(TextureStageState::AddressW)]));
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsToFloat(ss[uint32_t(TextureStageState::MipMapLodBias)]));
        const ColorValue border = UnpackColor(ss[uint32_t(TextureStageState::BorderColor)]);
        const float borderColor[4] = {border.r, border.g, border.b, border.a};
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, borderColor);
        // The whole stage state is copied first, then the marker is set over its slot 0.
        last = ss;
        last[0] = 1;
    }
}

// Points GL's attribute arrays into buffer with the given stride and enables exactly the locations
// in use; every other one of the 16 locations is disabled, so no stale array from an earlier draw
// is read.
void GlDevice::SetVertexLayout(uint32_t buffer, size_t offset, uint32_t stride, const FvfLayout& layout,
                               uint32_t vertexProgram) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    uint32_t used = 0;
    auto attrib = [&](GLuint loc, GLint size, GLenum type, bool normalized, size_t at) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, size, type, normalized ? GL_TRUE : GL_FALSE, GLsizei(stride),
                              reinterpret_cast<const void*>(offset + at));
        used |= 1u << loc;
    };
    if (vertexProgram) {
        size_t at = 0;
        // Declaration elements are packed back to back in listing order, matching the stride
        // summed in CreateVertexShader.
        for (const auto& e : vertexPrograms_[vertexProgram / 2]->declaration) {
            switch (e.type) {
            case DeclType::Float1: attrib(e.reg, 1, GL_FLOAT, false, at); break;
            case DeclType::Float2: attrib(e.reg, 2, GL_FLOAT, false, at); break;
            case DeclType::Float3: attrib(e.reg, 3, GL_FLOAT, false, at); break;
            case DeclType::Float4: attrib(e.reg, 4, GL_FLOAT, false, at); break;
            // GL_BGRA as the size reads the four bytes in BGRA order and normalizes them to 0..1,
            // matching a packed ARGB colour in memory.
            case DeclType::Color: attrib(e.reg, GL_BGRA, GL_UNSIGNED_BYTE, true, at); break;
            case DeclType::UByte4: attrib(e.reg, 4, GL_UNSIGNED_BYTE, false, at); break;
            case DeclType::Short2: attrib(e.reg, 2, GL_SHORT, false, at); break;
            case DeclType::Short4: attrib(e.reg, 4, GL_SHORT, false, at); break;
            }
            at += DeclTypeSize(e.type);
        }
    } else {
        // Fixed-pipeline locations: 0 position (four floats when pre-transformed, else three), 1
        // normal, 2 diffuse, 3 specular, 4 on the texture sets.
        attrib(0, layout.transformed ? 4 : 3, GL_FLOAT, false, size_t(layout.position));
        if (layout.normal >= 0) attrib(1, 3, GL_FLOAT, false, size_t(layout.normal));
        if (layout.diffuse >= 0) attrib(2, GL_BGRA, GL_UNSIGNED_BYTE, true, size_t(layout.diffuse));
        if (layout.specular >= 0) attrib(3, GL_BGRA, GL_UNSIGNED_BYTE, true, size_t(layout.specular));
        for (int i = 0; i < layout.texCount; ++i)
            attrib(GLuint(4 + i), layout.texComponents[size_t(i)], GL_FLOAT, false, size_t(layout.texOffset[size_t(i)]));
    }
    for (GLuint loc = 0; loc < 16; ++loc)
        if (!(used & (1u << loc))) glDisableVertexAttribArray(loc);
}

// The order matters: the target is bound first, the program must be in use before its uniforms are
// uploaded, and cache_ is marked valid only after every part has been applied.
bool GlDevice::PrepareDraw(const FvfLayout& layout, uint32_t vertexProgram) {
    if (!BindTarget()) return false;
    const PipelineKey key = BuildKey(layout, vertexProgram);
    Program* program = GetProgram(key);
    if (!program) return false;
    if (!cache_.valid || cache_.program != program->id) {
        glUseProgram(program->id);
        cache_.program = program->id;
    }
    UploadUniforms(*program, layout);
    ApplyRasterState();
    // Clip distance i is on for each set bit of the key's mask; transformed and programmed draws
    // have mask 0.
    if (!cache_.valid || cache_.clipMask != key.clipMask) {
        for (uint32_t i = 0; i < 4; ++i)
            (key.clipMask & (1u << i)) ? glEnable(GL_CLIP_DISTANCE0 + i) : glDisable(GL_CLIP_DISTANCE0 + i);
        cache_.clipMask = key.clipMask;
    }
    BindStageTextures(key);
    cache_.valid = true;
    return true;
}

// Odd vertexShader values are program handles and give the program's stride; even values are FVF
// codes decoded into layout. False for an emptied or unknown program slot or an invalid FVF.
bool GlDevice::ResolveVertexLayout(FvfLayout* layout, uint32_t* program, uint32_t* vertexSize) const {
    if (state_.vertexShader & 1) {
        *program = state_.vertexShader;
        if (*program / 2 >= vertexPrograms_.size() || !vertexPrograms_[*program / 2]) return false;
        *vertexSize = vertexPrograms_[*program / 2]->stride;
        return true;
    }
    *layout = DecodeFvf(state_.vertexShader);
    *vertexSize = layout->stride;
    return layout->valid;
}

void GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    const auto* vb = dynamic_cast<const GlVertexBuffer*>(state_.stream.get());
    // Each failed check returns without drawing and without counting a draw.
    if (!vb || vb->Owner() != shared_.get() || state_.streamStride == 0) return;
    const uint32_t n = VertexCount(type, primitiveCount);
    uint32_t program = 0, vertexSize = 0;
    FvfLayout layout;
    if (!ResolveVertexLayout(&layout, &program, &vertexSize)) return;
    if (n == 0 || vertexSize > state_.streamStride || vb->Size() < vertexSize) return;
    // The last vertex that fits starts at (size - vertexSize) / stride: a 100-byte buffer with
    // 24-byte vertices at stride 32 holds 3 vertices, at 0, 32 and 64, so startVertex 1 with 3
    // vertices is refused.
    if (uint64_t(startVertex) + n > (uint64_t(vb->Size()) - vertexSize) / state_.streamStride + 1) return;
    if (!PrepareDraw(layout, program)) return;
    SetVertexLayout(vb->Name(), 0, state_.streamStride, layout, program);
    glDrawArrays(PrimitiveMode(type), GLint(startVertex), GLsizei(n));
    ++stats_.draws;
}

// minIndex and vertexCount are not used; the index data decides which vertices are read.
void GlDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t, uint32_t, uint32_t startIndex,
                                    uint32_t primitiveCount) {
    const auto* vb = dynamic_cast<const GlVertexBuffer*>(state_.stream.get());
    auto* ib = dynamic_cast<GlIndexBuffer*>(state_.indices.get());
    if (!vb || !ib || vb->Owner() != shared_.get() || ib->Owner() != shared_.get() || state_.streamStride == 0) return;
    const uint32_t n = VertexCount(type, primitiveCount);
    uint32_t program = 0, vertexSize = 0;
    FvfLayout layout;
    if (!ResolveVertexLayout(&layout, &program, &vertexSize)) return;
    if (n == 0 || vertexSize > state_.streamStride || vb->Size() < vertexSize) return;
    // startIndex and n are added in 64 bits so the sum cannot wrap.
    if (uint64_t(startIndex) + n > ib->IndexCount()) return;
    // Every index the draw reads must name a vertex inside the buffer.
    const uint64_t vertexCount = (uint64_t(vb->Size()) - vertexSize) / state_.streamStride + 1;
    // The cheap whole-buffer maximum is tried first; only when it is out of range is the maximum
    // over the indices this draw reads computed, and the draw is refused when that is out of range
    // too.
    if (uint64_t(ib->MaxIndex()) + state_.baseVertexIndex >= vertexCount &&
        uint64_t(ib->MaxIndex(startIndex, n)) + state_.baseVertexIndex >= vertexCount)
        return;
    if (!PrepareDraw(layout, program)) return;
    SetVertexLayout(vb->Name(), 0, state_.streamStride, layout, program);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->Name());
    const uint32_t size = ib->IndexSize();
    // The offset is in bytes: startIndex 6 in a 16-bit buffer starts 12 bytes in. GL adds
    // baseVertexIndex to each index read.
    glDrawElementsBaseVertex(PrimitiveMode(type), GLsizei(n), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(size_t(startIndex) * size), GLint(state_.baseVertexIndex));
    ++stats_.draws;
}

void GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    // The stream source is dropped before any check, so it is unset even when the draw is refused.
    state_.stream.reset();
    state_.streamStride = 0;
    const uint32_t n = VertexCount(type, primitiveCount);
    // Draws of more than 16,777,216 vertices are refused.
    if (!vertices || n == 0 || stride == 0 || n > (1u << 24)) return;
    uint32_t program = 0, vertexSize = 0;
    FvfLayout layout;
    if (!ResolveVertexLayout(&layout, &program, &vertexSize)) return;
    if (vertexSize > stride) return;
    if (!PrepareDraw(layout, program)) return;
    const size_t bytes = size_t(n) * stride;
    glBindBuffer(GL_ARRAY_BUFFER, userBuffer_);
    // Each call replaces the whole contents of userBuffer_ with exactly n vertices, so vertex 0
    // sits at offset 0.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
    SetVertexLayout(userBuffer_, 0, stride, layout, program);
    glDrawArrays(PrimitiveMode(type), 0, GLsizei(n));
    ++stats_.draws;
}

// Reads RGBA bytes from GL row 0 upward; since surfaces keep their top row at row 0, the image
// comes out top row first. Afterwards targetFbo_ is bound for reading and drawing again, and the
// cache records it.
Image GlDevice::ReadFramebuffer(uint32_t framebuffer, uint32_t width, uint32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
    cache_.framebuffer = targetFbo_;
    return image;
}

// Reads through a temporary framebuffer, so targetFbo_'s attachments and the attachedColor_
// tracking stay untouched. Depth surfaces and surfaces of other devices give an empty image.
Image GlDevice::ReadSurface(const Surface& surface) {
    const auto* s = dynamic_cast<const GlSurface*>(&surface);
    if (!s || s->owner != shared_.get() || s->IsDepth()) return {};
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s->target, s->name->id, 0);
    Image image = ReadFramebuffer(fbo, s->Width(), s->Height());
    glDeleteFramebuffers(1, &fbo);
    return image;
}

Image GlDevice::ReadBackBuffer() { return ReadSurface(*backBuffer_); }

// frontFbo_ holds the output of the last Present; after creation or a resize it is black until the
// next Present.
Image GlDevice::ReadPresented() { return ReadFramebuffer(frontFbo_, backBuffer_->Width(), backBuffer_->Height()); }

uint64_t GlDevice::AvailableTextureMem() const {
    // Reports what is left of the 512 MiB budget, or 0 once the counted bytes reach it.
    return *shared_->textureBytes >= kTextureMemory ? 0 : kTextureMemory - *shared_->textureBytes;
}

}  // namespace orv::gfx

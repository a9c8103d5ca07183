// platform/gfx/gl_resources.h
// The GL objects behind the device's resources: textures, surfaces and buffers keep a copy of
// their bytes for Lock and hand them to GL on Unlock. Only gl_device.cpp includes this.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/resource_memory.h"

namespace orv::gfx {

// What the device and its resources share: resources outliving the device must not touch GL.
struct GlShared {
    // Once this is false, GlName destructors, texture Unlock and UploadBuffer make no GL calls, so
    // resources released after the device can still be destroyed without touching GL.
    bool alive = true;
    // A counter of its own, handed to each texture's MemoryCharge with that texture's byte size; a
    // cube texture is charged for all six faces.
    std::shared_ptr<uint64_t> textureBytes = std::make_shared<uint64_t>(0);
};

// The texture unit used for uploads, so the stages' bindings stay as they are.
constexpr GLenum kUploadUnit = GL_TEXTURE7;

// One GL object name, deleted with its last owner while the device lives.
struct GlName {
    enum class Kind { Texture, Renderbuffer, Buffer };
    // Needs a current context. The shared state is held so that `alive` can still be read in the
    // destructor.
    GlName(Kind kind, std::shared_ptr<GlShared> shared) : kind(kind), shared(std::move(shared)) {
        if (kind == Kind::Texture) glGenTextures(1, &id);
        else if (kind == Kind::Renderbuffer) glGenRenderbuffers(1, &id);
        else glGenBuffers(1, &id);
    }
    ~GlName() {
        // Once the device is gone, the name is left undeleted so no GL call runs without it.
        if (!shared->alive) return;
        if (kind == Kind::Texture) glDeleteTextures(1, &id);
        else if (kind == Kind::Renderbuffer) glDeleteRenderbuffers(1, &id);
        else glDeleteBuffers(1, &id);
    }
    // Not copyable, so each name is deleted at most once; textures and their surfaces share one
    // GlName through shared_ptr instead.
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;
    Kind kind;
    std::shared_ptr<GlShared> shared;
    GLuint id = 0;
};

// The internal format, plus the client format and type for glTexImage2D. `compressed` selects
// glCompressedTexImage2D, and `opaque` makes SetTextureLevels force sampled alpha to one.
struct GlFormat {
    GLenum internal = 0, format = 0, type = 0;
    bool compressed = false, opaque = false;
};

// The X formats reuse the layout of their alpha-bearing twin with `opaque` set, so the padding
// bits are never read as alpha. Dxt2 and Dxt4 share the block formats of Dxt3 and Dxt5. Any other
// format gives an all-zero GlFormat.
inline GlFormat FormatOf(Format f) {
    switch (f) {
    // GL_BGRA with GL_UNSIGNED_BYTE reads each pixel's bytes as blue, green, red, alpha. That is
    // the memory order of a little-endian 32-bit ARGB value.
    case Format::A8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::X8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, true};
    case Format::R5G6B5: return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    // The _REV packing with GL_BGRA puts alpha in the top bit and blue in the lowest five bits, as
    // in a 1-5-5-5 ARGB word.
    case Format::X1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, true};
    case Format::A1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case Format::A4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case Format::Dxt1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
    case Format::Dxt2: case Format::Dxt3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
    case Format::Dxt4: case Format::Dxt5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
    default: return {};
    }
}

// Respecifies one whole level of the texture bound to `target`; for a cube map, `target` is a
// single face. Compressed data passes its byte count; other data passes the client format and
// type.
inline void UploadLevel(GLenum target, uint32_t level, const GlFormat& gf, uint32_t w, uint32_t h,
                 std::span<const uint8_t> bytes) {
    if (gf.compressed)
        glCompressedTexImage2D(target, GLint(level), gf.internal, GLsizei(w), GLsizei(h), 0, GLsizei(bytes.size()),
                               bytes.data());
    else
        glTexImage2D(target, GLint(level), GLint(gf.internal), GLsizei(w), GLsizei(h), 0, gf.format, gf.type,
                     bytes.data());
}

// A colour target (a texture level or cube face) or a depth renderbuffer.
class GlSurface : public Surface {
public:
    // The name is shared with the owning texture, so holding the surface keeps the GL texture
    // alive.
    GlSurface(const GlShared* owner, std::shared_ptr<GlName> name, GLenum target, uint32_t w, uint32_t h, Format f)
        : owner(owner), name(std::move(name)), target(target), w_(w), h_(h), f_(f) {}
    uint32_t Width() const override { return w_; }
    uint32_t Height() const override { return h_; }
    Format GetFormat() const override { return f_; }
    // Depth surfaces are renderbuffers and colour surfaces are texture names, so the name's kind
    // tells them apart.
    bool IsDepth() const { return name->kind == GlName::Kind::Renderbuffer; }

    const GlShared* owner;
    std::shared_ptr<GlName> name;
    GLenum target;  // GL_TEXTURE_2D or a cube face; 0 for depth

private:
    uint32_t w_, h_;
    Format f_;
};

// The GL side shared by 2D and cube textures: the name to bind and the shared state it was created
// under.
class GlTextureBase {
public:
    virtual ~GlTextureBase() = default;
    virtual GLuint Name() const = 0;
    virtual const GlShared* Owner() const = 0;
};

// Limits sampling to the levels actually uploaded. For example, levels = 1 gives a maximum level
// of 0, so a texture without mipmaps is still complete.
inline void SetTextureLevels(GLenum target, uint32_t levels, bool opaque) {
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    if (opaque) glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
}

class GlTexture : public Texture, public GlTextureBase {
public:
    // A render target keeps one level whatever `levels` asks for. memory_ is declared before
    // charge_, so ByteSize is valid when charge_ is built. Every level is uploaded from memory_
    // through the upload unit.
    GlTexture(std::shared_ptr<GlShared> shared, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, Format f)
        : memory_(f, w, h, (usage & Usage::RenderTarget) ? 1 : levels), usage_(usage),
          name_(std::make_shared<GlName>(GlName::Kind::Texture, shared)),
          charge_(shared->textureBytes, memory_.ByteSize()) {
        const GlFormat gf = FormatOf(f);
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, name_->id);
        for (uint32_t l = 0; l < memory_.LevelCount(); ++l) UploadLevel(GL_TEXTURE_2D, l, gf, Width(l), Height(l), memory_.Level(l));
        SetTextureLevels(GL_TEXTURE_2D, memory_.LevelCount(), gf.opaque);
        // Only render targets get a surface. From then on, the presence of surface_ is what turns
        // off Lock, Unlock and Update.
        if (usage & Usage::RenderTarget) surface_ = std::make_shared<GlSurface>(shared.get(), name_, GL_TEXTURE_2D, w, h, f);
    }
    Format GetFormat() const override { return memory_.GetFormat(); }
    uint32_t LevelCount() const override { return memory_.LevelCount(); }
    uint32_t Usage() const override { return usage_; }
    uint32_t Width(uint32_t level) const override { return memory_.Width(level); }
    uint32_t Height(uint32_t level) const override { return memory_.Height(level); }
    // A render target's content lives only in GL, so it returns an empty LockedRect.
    LockedRect Lock(uint32_t level) override { return surface_ ? LockedRect{} : memory_.Lock(level); }
    void Unlock(uint32_t level) override {
        // An out-of-range level or a dead device does nothing. Otherwise the whole level is
        // re-uploaded from memory_, not only the locked part.
        if (surface_ || level >= LevelCount() || !name_->shared->alive) return;
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, name_->id);
        UploadLevel(GL_TEXTURE_2D, level, FormatOf(GetFormat()), Width(level), Height(level), memory_.Level(level));
    }
    // Copies into memory_ and then uploads through Unlock. Returns false for render targets or
    // when memory_ rejects the level or size.
    bool Update(uint32_t level, std::span<const uint8_t> bytes) override {
        if (surface_ || !memory_.Update(level, bytes)) return false;
        Unlock(level);
        return true;
    }
    // Only level 0 of a render target has a surface; every other request gets nullptr.
    std::shared_ptr<Surface> GetSurfaceLevel(uint32_t level) override { return level == 0 ? surface_ : nullptr; }
    GLuint Name() const override { return name_->id; }
    const GlShared* Owner() const override { return name_->shared.get(); }

private:
    LevelMemory memory_;
    uint32_t usage_;
    std::shared_ptr<GlName> name_;
    MemoryCharge charge_;
    std::shared_ptr<Surface> surface_;
};

class GlCubeTexture : public CubeTexture, public GlTextureBase {
public:
    // charge_ is built before the body fills faces_, so its size comes from a temporary
    // LevelMemory of one face, times six.
    GlCubeTexture(std::shared_ptr<GlShared> shared, uint32_t edge, uint32_t levels, uint32_t usage, Format f)
        : usage_(usage), name_(std::make_shared<GlName>(GlName::Kind::Texture, shared)),
          charge_(shared->textureBytes, LevelMemory(f, edge, edge, (usage & Usage::RenderTarget) ? 1 : levels).ByteSize() * 6) {
        const uint32_t count = (usage & Usage::RenderTarget) ? 1 : levels;
        // Faces are indexed in GL's face order, so GL_TEXTURE_CUBE_MAP_POSITIVE_X + face names
        // face `face`.
        for (int i = 0; i < 6; ++i) faces_.emplace_back(f, edge, edge, count);
        const GlFormat gf = FormatOf(f);
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name_->id);
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t l = 0; l < count; ++l)
                UploadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, l, gf, faces_[face].Width(l), faces_[face].Height(l),
                            faces_[face].Level(l));
        SetTextureLevels(GL_TEXTURE_CUBE_MAP, count, gf.opaque);
        if (usage & Usage::RenderTarget)
            for (uint32_t face = 0; face < 6; ++face)
                surfaces_[face] = std::make_shared<GlSurface>(shared.get(), name_, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                                                              edge, edge, f);
    }
    // All six faces are built identically, so face 0 answers for the whole texture.
    Format GetFormat() const override { return faces_[0].GetFormat(); }
    uint32_t LevelCount() const override { return faces_[0].LevelCount(); }
    uint32_t Usage() const override { return usage_; }
    uint32_t EdgeLength(uint32_t level) const override { return faces_[0].Width(level); }
    // surfaces_[0] is set only for render targets, so it stands for "is a render target" here and
    // in Unlock and Update.
    LockedRect Lock(CubeFace face, uint32_t level) override {
        return uint32_t(face) < 6 && !surfaces_[0] ? faces_[uint32_t(face)].Lock(level) : LockedRect{};
    }
    void Unlock(CubeFace face, uint32_t level) override {
        const uint32_t f = uint32_t(face);
        if (f >= 6 || surfaces_[0] || level >= LevelCount() || !name_->shared->alive) return;
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name_->id);
        UploadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, level, FormatOf(GetFormat()), faces_[f].Width(level),
                    faces_[f].Height(level), faces_[f].Level(level));
    }
    bool Update(CubeFace face, uint32_t level, std::span<const uint8_t> bytes) override {
        if (uint32_t(face) >= 6 || surfaces_[0] || !faces_[uint32_t(face)].Update(level, bytes)) return false;
        Unlock(face, level);
        return true;
    }
    std::shared_ptr<Surface> GetCubeMapSurface(CubeFace face, uint32_t level) override {
        return uint32_t(face) < 6 && level == 0 ? surfaces_[uint32_t(face)] : nullptr;
    }
    GLuint Name() const override { return name_->id; }
    const GlShared* Owner() const override { return name_->shared.get(); }

private:
    std::vector<LevelMemory> faces_;
    uint32_t usage_;
    std::shared_ptr<GlName> name_;
    MemoryCharge charge_;
    std::array<std::shared_ptr<Surface>, 6> surfaces_;
};

// Uploads only the range last locked. It binds GL_COPY_WRITE_BUFFER so the vertex and index
// bindings stay untouched. Skipped for a dead device or an empty lock.
inline void UploadBuffer(const GlName& name, const BufferMemory& memory) {
    if (!name.shared->alive || memory.LockedSize() == 0) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, name.id);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(memory.LockedOffset()), GLsizeiptr(memory.LockedSize()),
                    memory.Bytes().data() + memory.LockedOffset());
}

// Allocates `size` bytes of storage with no data; Usage::Dynamic chooses the GL_DYNAMIC_DRAW hint.
inline std::shared_ptr<GlName> MakeBuffer(std::shared_ptr<GlShared> shared, uint32_t size, uint32_t usage) {
    auto name = std::make_shared<GlName>(GlName::Kind::Buffer, std::move(shared));
    glBindBuffer(GL_COPY_WRITE_BUFFER, name->id);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), nullptr, (usage & Usage::Dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return name;
}

// memory_ is the CPU copy: Lock returns a span into it and Unlock copies the locked range to GL.
class GlVertexBuffer : public VertexBuffer {
public:
    GlVertexBuffer(std::shared_ptr<GlShared> shared, uint32_t size, uint32_t usage, uint32_t fvf)
        : memory_(size), fvf_(fvf), name_(MakeBuffer(std::move(shared), size, usage)) {}
    uint32_t Size() const override { return memory_.Size(); }
    uint32_t Fvf() const override { return fvf_; }
    std::span<uint8_t> Lock(uint32_t offset, uint32_t size) override { return memory_.Lock(offset, size); }
    void Unlock() override { UploadBuffer(*name_, memory_); }
    GLuint Name() const { return name_->id; }
    const GlShared* Owner() const { return name_->shared.get(); }

private:
    BufferMemory memory_;
    uint32_t fvf_;
    std::shared_ptr<GlName> name_;
};

class GlIndexBuffer : public IndexBuffer {
public:
    GlIndexBuffer(std::shared_ptr<GlShared> shared, uint32_t size, uint32_t usage, Format format)
        : memory_(size), format_(format), name_(MakeBuffer(std::move(shared), size, usage)) {}
    uint32_t Size() const override { return memory_.Size(); }
    Format GetFormat() const override { return format_; }
    std::span<uint8_t> Lock(uint32_t offset, uint32_t size) override { return memory_.Lock(offset, size); }
    void Unlock() override {
        UploadBuffer(*name_, memory_);
        // The indices may have changed, so the cached maximum must be recomputed.
        maxKnown_ = false;
    }
    GLuint Name() const { return name_->id; }
    const GlShared* Owner() const { return name_->shared.get(); }
    // Index32 uses 4 bytes per index; every other format is read as 16-bit.
    uint32_t IndexSize() const { return format_ == Format::Index32 ? 4 : 2; }
    // For example, a 10-byte buffer of 16-bit indices holds 5 indices; a trailing odd byte is not
    // counted.
    uint32_t IndexCount() const { return Size() / IndexSize(); }
    // Largest index in [first, first + count).
    uint32_t MaxIndex(uint32_t first, uint32_t count) const {
        // Reads the CPU copy, not GL. memcpy avoids unaligned loads. An empty range returns 0.
        const uint8_t* p = memory_.Bytes().data();
        uint32_t m = 0;
        for (uint32_t i = first; i < first + count; ++i) {
            uint32_t v;
            if (IndexSize() == 4) std::memcpy(&v, p + size_t(i) * 4, 4);
            else {
                uint16_t s;
                std::memcpy(&s, p + size_t(i) * 2, 2);
                v = s;
            }
            m = std::max(m, v);
        }
        return m;
    }
    // Scans the whole buffer once, then reuses the result until the next Unlock.
    uint32_t MaxIndex() {
        if (!maxKnown_) {
            max_ = MaxIndex(0, IndexCount());
            maxKnown_ = true;
        }
        return max_;
    }

private:
    BufferMemory memory_;
    Format format_;
    std::shared_ptr<GlName> name_;
    bool maxKnown_ = false;
    uint32_t max_ = 0;
};

}  // namespace orv::gfx

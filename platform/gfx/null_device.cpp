// platform/gfx/null_device.cpp
#include "platform/gfx/null_device.h"

#include "platform/gfx/resource_memory.h"

namespace orv::gfx {

namespace {

// Budget of 256 MiB that AvailableTextureMem measures against; no creation path in this file
// checks it.
constexpr uint64_t kTextureMemory = 256ull << 20;

// A surface with no pixel storage; `owner` and `depth` let OwnsColorSurface and OwnsDepthSurface
// tell which device made it and whether it is a depth surface.
class NullSurface : public Surface {
public:
    NullSurface(const void* owner, uint32_t w, uint32_t h, Format f, bool depth)
        : owner(owner), w_(w), h_(h), f_(f), depth(depth) {}
    uint32_t Width() const override { return w_; }
    uint32_t Height() const override { return h_; }
    Format GetFormat() const override { return f_; }
    // Compared by address only, never dereferenced.
    const void* owner;

private:
    uint32_t w_, h_;
    Format f_;

public:
    bool depth;
};

// Texture backed by LevelMemory; when created as a render target it exposes a level-0 surface, and
// Lock and Update refuse.
class NullTexture : public Texture {
public:
    NullTexture(const void* owner, std::shared_ptr<uint64_t> total, uint32_t w, uint32_t h, uint32_t levels,
                uint32_t usage, Format f)
        : memory_(f, w, h, levels), usage_(usage), charge_(std::move(total), memory_.ByteSize()) {
        if (usage & Usage::RenderTarget) surface_ = std::make_shared<NullSurface>(owner, w, h, f, false);
    }
    Format GetFormat() const override { return memory_.GetFormat(); }
    uint32_t LevelCount() const override { return memory_.LevelCount(); }
    uint32_t Usage() const override { return usage_; }
    uint32_t Width(uint32_t level) const override { return memory_.Width(level); }
    uint32_t Height(uint32_t level) const override { return memory_.Height(level); }
    // A render target returns an empty LockedRect with null bits, which FillMipLevels reports as
    // unreadable.
    LockedRect Lock(uint32_t level) override { return surface_ ? LockedRect{} : memory_.Lock(level); }
    // Nothing to release: Lock hands out the level storage directly.
    void Unlock(uint32_t) override {}
    bool Update(uint32_t level, std::span<const uint8_t> bytes) override {
        return !surface_ && memory_.Update(level, bytes);
    }
    // Only level 0 can have a surface, and surface_ is null for textures that are not render
    // targets.
    std::shared_ptr<Surface> GetSurfaceLevel(uint32_t level) override { return level == 0 ? surface_ : nullptr; }

private:
    LevelMemory memory_;
    uint32_t usage_;
    MemoryCharge charge_;
    std::shared_ptr<Surface> surface_;
};

class NullCubeTexture : public CubeTexture {
public:
    NullCubeTexture(const void* owner, std::shared_ptr<uint64_t> total, uint32_t edge, uint32_t levels, uint32_t usage,
                    Format f)
        : usage_(usage), charge_(std::move(total), LevelMemory(f, edge, edge, levels).ByteSize() * 6) {
        for (int i = 0; i < 6; ++i) faces_.emplace_back(f, edge, edge, levels);
        // Each face gets its own surface; for other usages surfaces_ keeps six null entries.
        if (usage & Usage::RenderTarget)
            for (auto& s : surfaces_) s = std::make_shared<NullSurface>(owner, edge, edge, f, false);
    }
    Format GetFormat() const override { return faces_[0].GetFormat(); }
    uint32_t LevelCount() const override { return faces_[0].LevelCount(); }
    uint32_t Usage() const override { return usage_; }
    uint32_t EdgeLength(uint32_t level) const override { return faces_[0].Width(level); }
    LockedRect Lock(CubeFace face, uint32_t level) override {
        // The face check guards the index into faces_; out-of-range faces and render targets give
        // an empty rect.
        return uint32_t(face) < 6 && !(usage_ & Usage::RenderTarget) ? faces_[uint32_t(face)].Lock(level) : LockedRect{};
    }
    void Unlock(CubeFace, uint32_t) override {}
    bool Update(CubeFace face, uint32_t level, std::span<const uint8_t> bytes) override {
        return uint32_t(face) < 6 && !(usage_ & Usage::RenderTarget) && faces_[uint32_t(face)].Update(level, bytes);
    }
    std::shared_ptr<Surface> GetCubeMapSurface(CubeFace face, uint32_t level) override {
        return uint32_t(face) < 6 && level == 0 ? surfaces_[uint32_t(face)] : nullptr;
    }

private:
    std::vector<LevelMemory> faces_;
    uint32_t usage_;
    MemoryCharge charge_;
    std::array<std::shared_ptr<Surface>, 6> surfaces_;
};

class NullVertexBuffer : public VertexBuffer {
public:
    NullVertexBuffer(uint32_t size, uint32_t fvf) : memory_(size), fvf_(fvf) {}
    uint32_t Size() const override { return memory_.Size(); }
    uint32_t Fvf() const override { return fvf_; }
    std::span<uint8_t> Lock(uint32_t offset, uint32_t size) override { return memory_.Lock(offset, size); }
    void Unlock() override {}

private:
    BufferMemory memory_;
    uint32_t fvf_;
};

class NullIndexBuffer : public IndexBuffer {
public:
    NullIndexBuffer(uint32_t size, Format format) : memory_(size), format_(format) {}
    uint32_t Size() const override { return memory_.Size(); }
    Format GetFormat() const override { return format_; }
    std::span<uint8_t> Lock(uint32_t offset, uint32_t size) override { return memory_.Lock(offset, size); }
    void Unlock() override {}

private:
    BufferMemory memory_;
    Format format_;
};

}  // namespace

// The assignments below change the parameters, so a 0 width or height becomes 1 before the
// surfaces and viewport are built.
NullDevice::NullDevice(uint32_t width, uint32_t height, bool depth) {
    // The default state is set first because the following lines overwrite its render target,
    // depth surface and viewport.
    state_ = DefaultDeviceState(depth);
    width = std::max(1u, width);
    height = std::max(1u, height);
    backBuffer_ = std::make_shared<NullSurface>(this, width, height, Format::X8R8G8B8, false);
    // Without depth, backDepth_ stays null and so does state_.depthStencil.
    if (depth) backDepth_ = std::make_shared<NullSurface>(this, width, height, Format::D24X8, true);
    state_.renderTarget = backBuffer_;
    state_.depthStencil = backDepth_;
    state_.viewport = {0, 0, width, height, 0, 1};
}

// c.state = state_ snapshots the state at call time; later changes to state_ leave recorded calls
// alone, though shared_ptr members still point at the same resources.
void NullDevice::Record(Call::Kind kind, PrimitiveType type, uint32_t start, uint32_t count) {
    Call c;
    c.kind = kind;
    c.type = type;
    c.start = start;
    c.count = count;
    c.state = state_;
    calls_.push_back(std::move(c));
}

void NullDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t) {
    // Clear records TriangleList only as a placeholder type; the stencil value is not kept.
    Record(Call::Kind::Clear, PrimitiveType::TriangleList, 0, 0);
    calls_.back().clearFlags = flags;
    calls_.back().clearColor = color;
    calls_.back().clearZ = z;
}

void NullDevice::Present(PresentTarget*) {
    ++stats_.presents;
    Record(Call::Kind::Present, PrimitiveType::TriangleList, 0, 0);
}

bool NullDevice::ResizeBackBuffer(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return false;
    // Whether the back buffer is bound is decided before it is replaced, since afterwards the
    // comparison would always fail; a render target bound elsewhere keeps the state untouched.
    const bool onBack = state_.renderTarget == backBuffer_;
    backBuffer_ = std::make_shared<NullSurface>(this, width, height, Format::X8R8G8B8, false);
    // A depth surface is recreated only if the device had one.
    if (backDepth_) backDepth_ = std::make_shared<NullSurface>(this, width, height, Format::D24X8, true);
    if (onBack) {
        state_.renderTarget = backBuffer_;
        state_.depthStencil = backDepth_;
        state_.viewport = {0, 0, width, height, 0, 1};
    }
    return true;
}

Result<std::shared_ptr<Texture>> NullDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                           uint32_t usage, Format format) {
    if (Status s = CheckTextureRequest(width, height, usage, format, caps_); !s) return s.error();
    // Render targets get one level; otherwise, for example, 256 x 64 with levels 0 gives 9 levels.
    const uint32_t count = (usage & Usage::RenderTarget) ? 1 : MipLevelCount(width, height, levels);
    // Passing textureBytes_ lets the texture's MemoryCharge count against this device's total.
    return std::shared_ptr<Texture>(
        std::make_shared<NullTexture>(this, textureBytes_, width, height, count, usage, format));
}

Result<std::shared_ptr<CubeTexture>> NullDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                                                   Format format) {
    if (Status s = CheckTextureRequest(edge, edge, usage, format, caps_); !s) return s.error();
    const uint32_t count = (usage & Usage::RenderTarget) ? 1 : MipLevelCount(edge, edge, levels);
    return std::shared_ptr<CubeTexture>(
        std::make_shared<NullCubeTexture>(this, textureBytes_, edge, count, usage, format));
}

Result<std::shared_ptr<Surface>> NullDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) {
    if (width == 0 || height == 0) return Error{"a depth surface needs a width and height above 0"};
    if (!IsDepthFormat(format)) return Error{"the depth format " + std::to_string(uint32_t(format)) + " is not supported"};
    return std::shared_ptr<Surface>(std::make_shared<NullSurface>(this, width, height, format, true));
}

// The usage argument is ignored.
Result<std::shared_ptr<VertexBuffer>> NullDevice::CreateVertexBuffer(uint32_t bytes, uint32_t, uint32_t fvf) {
    if (bytes == 0) return Error{"a vertex buffer needs a size above 0"};
    return std::shared_ptr<VertexBuffer>(std::make_shared<NullVertexBuffer>(bytes, fvf));
}

Result<std::shared_ptr<IndexBuffer>> NullDevice::CreateIndexBuffer(uint32_t bytes, uint32_t, Format format) {
    if (bytes == 0) return Error{"an index buffer needs a size above 0"};
    if (format != Format::Index16 && format != Format::Index32) return Error{"index buffers are 16 or 32 bit"};
    return std::shared_ptr<IndexBuffer>(std::make_shared<NullIndexBuffer>(bytes, format));
}

void NullDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    ++stats_.draws;
    Record(Call::Kind::Draw, type, startVertex, primitiveCount);
}

// minIndex and vertexCount are not recorded; start holds the first index.
void NullDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t, uint32_t, uint32_t startIndex,
                                      uint32_t primitiveCount) {
    ++stats_.draws;
    Record(Call::Kind::DrawIndexed, type, startIndex, primitiveCount);
}

void NullDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void*, uint32_t) {
    ++stats_.draws;
    Record(Call::Kind::DrawUser, type, 0, primitiveCount);
    // A user-pointer draw clears the bound stream and stride, so later draws must bind a stream
    // again.
    state_.stream.reset();
    state_.streamStride = 0;
}

// Only the declaration is checked (register at most 15, type up to Short4); the program text is
// not parsed.
Result<uint32_t> NullDevice::CreateVertexShader(std::span<const VertexElement> declaration, const std::string& program) {
    if (declaration.empty() || program.empty()) return Error{"a vertex program needs a declaration and a text"};
    for (const auto& e : declaration)
        if (e.reg > 15 || uint32_t(e.type) > uint32_t(DeclType::Short4)) return Error{"bad vertex declaration"};
    // Handles are odd: slot i gives handle 2i + 1, so the first program is 1 and the second 3.
    shaders_.push_back(true);
    return uint32_t(shaders_.size() * 2 - 1);
}

void NullDevice::DeleteVertexShader(uint32_t handle) {
    // The slot is marked false and never reused, so a deleted handle stays invalid and deleting it
    // twice does nothing.
    if (IsVertexShader(handle)) shaders_[handle / 2] = false;
}

bool NullDevice::IsVertexShader(uint32_t handle) const {
    // Even handles, 0 included, are never programs.
    return (handle & 1) && handle / 2 < shaders_.size() && shaders_[handle / 2];
}

Image NullDevice::ReadBackBuffer() { return ReadSurface(*backBuffer_); }
// Both read-backs use the back buffer; with no pixel storage, ReadSurface returns a zero-filled
// image of the surface's size.
Image NullDevice::ReadPresented() { return ReadSurface(*backBuffer_); }

Image NullDevice::ReadSurface(const Surface& surface) {
    Image image;
    image.width = surface.Width();
    image.height = surface.Height();
    image.rgba.assign(size_t(image.width) * image.height * 4, 0);
    return image;
}

uint64_t NullDevice::AvailableTextureMem() const {
    // Clamps at 0 once the charged bytes reach the budget, avoiding unsigned wrap-around.
    return *textureBytes_ >= kTextureMemory ? 0 : kTextureMemory - *textureBytes_;
}

bool NullDevice::OwnsColorSurface(const Surface& surface) const {
    // dynamic_cast rejects surfaces made by other device types before the owner is compared.
    const auto* s = dynamic_cast<const NullSurface*>(&surface);
    return s && s->owner == this && !s->depth;
}

bool NullDevice::OwnsDepthSurface(const Surface& surface) const {
    const auto* s = dynamic_cast<const NullSurface*>(&surface);
    return s && s->owner == this && s->depth;
}

}  // namespace orv::gfx

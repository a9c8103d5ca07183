// platform/gfx/null_device.h
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/device.h"

namespace orv::gfx {

// The device without GL: it keeps every state it is given, holds resources in memory and records
// each clear, draw and present, so material and renderer logic can be tested without a display.
class NullDevice : public Device {
public:
    // One entry per Clear, draw or Present, appended in call order.
    struct Call {
        enum class Kind { Clear, Draw, DrawIndexed, DrawUser, Present } kind = Kind::Draw;
        PrimitiveType type = PrimitiveType::TriangleList;
        // For DrawUser, Clear and Present, start is 0; Clear and Present also record count 0.
        uint32_t start = 0, count = 0;  // first vertex or index, primitive count
        uint32_t clearFlags = 0, clearColor = 0;
        float clearZ = 0;
        // A copy taken when the call was made.
        DeviceState state;  // the state the call saw
    };

    // A width or height of 0 is raised to 1.
    explicit NullDevice(uint32_t width = 640, uint32_t height = 480, bool depth = true);

    // Calls accumulate until ClearCalls, which leaves the presents and draws counters alone.
    const std::vector<Call>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil = 0) override;
    void Present(PresentTarget* target = nullptr) override;
    bool ResizeBackBuffer(uint32_t width, uint32_t height) override;

    Result<std::shared_ptr<Texture>> CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                                   Format format) override;
    Result<std::shared_ptr<CubeTexture>> CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                                           Format format) override;
    Result<std::shared_ptr<Surface>> CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) override;
    Result<std::shared_ptr<VertexBuffer>> CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf) override;
    Result<std::shared_ptr<IndexBuffer>> CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format) override;
    std::shared_ptr<Surface> GetBackBuffer() const override { return backBuffer_; }
    std::shared_ptr<Surface> GetBackBufferDepth() const override { return backDepth_; }

    void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    void DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                              uint32_t primitiveCount) override;
    void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;

    Result<uint32_t> CreateVertexShader(std::span<const VertexElement> declaration, const std::string& program) override;
    void DeleteVertexShader(uint32_t handle) override;
    // Not part of Device; true only for a live handle that CreateVertexShader returned.
    bool IsVertexShader(uint32_t handle) const;

    Image ReadBackBuffer() override;
    Image ReadPresented() override;
    Image ReadSurface(const Surface& surface) override;
    uint64_t AvailableTextureMem() const override;

protected:
    bool OwnsColorSurface(const Surface& surface) const override;
    bool OwnsDepthSurface(const Surface& surface) const override;

private:
    void Record(Call::Kind kind, PrimitiveType type, uint32_t start, uint32_t count);

    // backDepth_ is null when the device was built without depth.
    std::shared_ptr<Surface> backBuffer_, backDepth_;
    std::vector<Call> calls_;
    // Slot i belongs to handle 2i + 1 and turns false when that handle is deleted.
    std::vector<bool> shaders_;  // by handle index
    // Each texture and cube texture holds this pointer through its MemoryCharge, and
    // AvailableTextureMem reads the total from it; shared ownership keeps it valid for textures
    // that outlive the device.
    std::shared_ptr<uint64_t> textureBytes_ = std::make_shared<uint64_t>(0);
};

}  // namespace orv::gfx

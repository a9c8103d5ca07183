// platform/gfx/device.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/result.h"

namespace orv::gfx {

class Surface;

// Base of every device resource: its size in bytes counts against the texture memory.
class Resource {
public:
    virtual ~Resource() = default;
};

// A 2D or cube texture (what a stage samples).
class BaseTexture : public Resource {
public:
    virtual bool IsCube() const = 0;
    virtual Format GetFormat() const = 0;
    virtual uint32_t LevelCount() const = 0;
    virtual uint32_t Usage() const = 0;
};

// Memory of one locked level: rows of `pitch` bytes, top row first, in the texture's format.
struct LockedRect {
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
};

class Texture : public BaseTexture {
public:
    bool IsCube() const override { return false; }
    virtual uint32_t Width(uint32_t level = 0) const = 0;
    virtual uint32_t Height(uint32_t level = 0) const = 0;
    // The level's memory for writing; empty bits for a bad level or a render target.
    virtual LockedRect Lock(uint32_t level) = 0;
    // Hands the level written since Lock to the device.
    virtual void Unlock(uint32_t level) = 0;
    // Replaces a whole level with `bytes` laid out as Lock gives it; false when the size is wrong.
    virtual bool Update(uint32_t level, std::span<const uint8_t> bytes) = 0;
    // Level 0 as a render-target surface; null unless the texture is a render target.
    virtual std::shared_ptr<Surface> GetSurfaceLevel(uint32_t level) = 0;
};

class CubeTexture : public BaseTexture {
public:
    bool IsCube() const override { return true; }
    virtual uint32_t EdgeLength(uint32_t level = 0) const = 0;
    virtual LockedRect Lock(CubeFace face, uint32_t level) = 0;
    virtual void Unlock(CubeFace face, uint32_t level) = 0;
    virtual bool Update(CubeFace face, uint32_t level, std::span<const uint8_t> bytes) = 0;
    virtual std::shared_ptr<Surface> GetCubeMapSurface(CubeFace face, uint32_t level) = 0;
};

// A colour target (back buffer, texture level, cube face) or a depth surface.
class Surface : public Resource {
public:
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    virtual Format GetFormat() const = 0;
};

class VertexBuffer : public Resource {
public:
    virtual uint32_t Size() const = 0;
    virtual uint32_t Fvf() const = 0;
    // Writable view of `size` bytes from `offset` (0, 0 = all); empty when out of range.
    virtual std::span<uint8_t> Lock(uint32_t offset = 0, uint32_t size = 0) = 0;
    virtual void Unlock() = 0;
};

class IndexBuffer : public Resource {
public:
    virtual uint32_t Size() const = 0;
    virtual Format GetFormat() const = 0;  // Index16 or Index32
    virtual std::span<uint8_t> Lock(uint32_t offset = 0, uint32_t size = 0) = 0;
    virtual void Unlock() = 0;
};

struct DeviceCaps {
    uint32_t maxTextureWidth = 4096;
    uint32_t maxTextureHeight = 4096;
    uint32_t maxActiveLights = 9;
    uint32_t maxVertexBlendMatrices = 0;
    uint32_t maxUserClipPlanes = 4;
    uint32_t maxVertexShaderConstants = 96;
    uint32_t maxTextureStages = kStageCount;
    bool wBuffer = false;
};

// Counts in one device's life, for tests and the statistics line.
struct DeviceStats {
    uint64_t draws = 0;
    uint64_t programsBuilt = 0;  // generated pipelines compiled (cache misses)
    uint64_t presents = 0;
};

constexpr uint32_t kLightCount = 9;
constexpr uint32_t kClipPlaneCount = 4;
constexpr uint32_t kVertexShaderConstantCount = 96;

// Where a presented image lies in its target, in pixels from the top left.
struct PresentArea {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The image of `imageWidth` x `imageHeight` scaled to fit a target of `targetWidth` x
// `targetHeight` without stretching, centred (bars above and below or left and right); the whole
// target when the aspects differ by less than a pixel.
PresentArea FitPresentArea(uint32_t imageWidth, uint32_t imageHeight, uint32_t targetWidth, uint32_t targetHeight);

// A window or other drawable that the device presents into. The window's owner (the editor, a
// saver host) implements it around its own context; the device only asks for these four things.
class PresentTarget {
public:
    virtual ~PresentTarget() = default;
    // Makes the target's context current; false when it cannot draw now.
    virtual bool MakeCurrent() = 0;
    // Framebuffer object to draw into while current (0 for a window's default framebuffer).
    virtual uint32_t Framebuffer() const = 0;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    virtual void SwapBuffers() = 0;
};

// All device state with its defaults, as the device holds it between calls.
struct DeviceState {
    std::array<uint32_t, kRenderStateCount> renderStates{};
    std::array<std::array<uint32_t, kTextureStageStateCount>, kStageCount> stageStates{};
    std::array<std::shared_ptr<BaseTexture>, kStageCount> textures;
    Matrix world, view, projection;
    std::array<Matrix, kStageCount> textureTransforms;
    Material material;
    std::array<Light, kLightCount> lights;
    std::array<bool, kLightCount> lightSet{};
    std::array<bool, kLightCount> lightEnabled{};
    std::array<std::array<float, 4>, kClipPlaneCount> clipPlanes{};
    Viewport viewport;
    std::shared_ptr<VertexBuffer> stream;
    uint32_t streamStride = 0;
    std::shared_ptr<IndexBuffer> indices;
    uint32_t baseVertexIndex = 0;
    uint32_t vertexShader = 0;  // an FVF code, or a program handle (odd values)
    std::array<std::array<float, 4>, kVertexShaderConstantCount> constants{};
    GammaRamp gamma = GammaRamp::Identity();
    std::shared_ptr<Surface> renderTarget, depthStencil;
};
// The device's state right after creation; `depth` says whether a depth buffer is attached.
DeviceState DefaultDeviceState(bool depth);
// Whether `value` is one the device accepts for `state`; unknown states are never valid.
bool IsValidRenderState(uint32_t state, uint32_t value);
bool IsValidStageState(uint32_t state, uint32_t value);

// The graphics device: Direct3D 8 semantics. State setters take any value; a value the device
// does not accept, an unknown state, a stage, light or plane index out of range is ignored and
// leaves the state as it was. Nothing here throws or aborts on bad input.
//
// Conventions are Direct3D's: row vectors, left-handed view space, clip depth 0..1, screen y
// down with pixel centres on whole numbers, clockwise front faces, images and render targets
// stored top row first. The device draws into its own back buffer, which keeps its content
// between frames; any number of windows can show it, each through Present(target), so one
// device serves the editor's view, its full-screen window and a saver's host window alike.
class Device {
public:
    virtual ~Device() = default;

    // Frame.
    virtual void Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil = 0) = 0;
    virtual bool BeginScene();
    virtual void EndScene();
    // Applies the gamma ramp to the back buffer into the presented image, and shows it in
    // `target` when one is given. The back buffer keeps its content.
    virtual void Present(PresentTarget* target = nullptr) = 0;
    // Resizes the back buffer (and its depth buffer); content is lost. False for a zero size.
    virtual bool ResizeBackBuffer(uint32_t width, uint32_t height) = 0;
    void SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const { return state_.viewport; }

    // Transforms: WORLD, VIEW, PROJECTION, TEXTURE0..3; other types are ignored (Get: identity).
    void SetTransform(TransformType type, const Matrix& matrix);
    Matrix GetTransform(TransformType type) const;

    void SetMaterial(const Material& material) { state_.material = material; }
    const Material& GetMaterial() const { return state_.material; }
    // Lights 0..8; false for an index out of range or a light that was never set (Get).
    bool SetLight(uint32_t index, const Light& light);
    bool GetLight(uint32_t index, Light* light) const;
    bool LightEnable(uint32_t index, bool enable);
    bool GetLightEnable(uint32_t index) const;
    bool SetClipPlane(uint32_t index, const float plane[4]);
    bool GetClipPlane(uint32_t index, float plane[4]) const;

    void SetRenderState(RenderState state, uint32_t value) { SetRenderState(uint32_t(state), value); }
    void SetRenderState(uint32_t state, uint32_t value);
    uint32_t GetRenderState(RenderState state) const { return GetRenderState(uint32_t(state)); }
    uint32_t GetRenderState(uint32_t state) const;
    void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
        SetTextureStageState(stage, uint32_t(state), value);
    }
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    uint32_t GetTextureStageState(uint32_t stage, TextureStageState state) const {
        return GetTextureStageState(stage, uint32_t(state));
    }
    uint32_t GetTextureStageState(uint32_t stage, uint32_t state) const;
    void SetTexture(uint32_t stage, std::shared_ptr<BaseTexture> texture);
    std::shared_ptr<BaseTexture> GetTexture(uint32_t stage) const;

    // Resources. Errors name the problem (bad size, format, usage).
    virtual Result<std::shared_ptr<Texture>> CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                           uint32_t usage, Format format) = 0;
    virtual Result<std::shared_ptr<CubeTexture>> CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                                                   Format format) = 0;
    virtual Result<std::shared_ptr<Surface>> CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                                       Format format) = 0;
    virtual Result<std::shared_ptr<VertexBuffer>> CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf) = 0;
    virtual Result<std::shared_ptr<IndexBuffer>> CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format) = 0;

    // Render targets. A null colour keeps the current one; a null depth draws without depth.
    // The viewport becomes the whole new target. Fails for a surface of another device, or a
    // depth surface smaller than the target.
    Status SetRenderTarget(std::shared_ptr<Surface> color, std::shared_ptr<Surface> depth);
    std::shared_ptr<Surface> GetRenderTarget() const { return state_.renderTarget; }
    std::shared_ptr<Surface> GetDepthStencilSurface() const { return state_.depthStencil; }
    virtual std::shared_ptr<Surface> GetBackBuffer() const = 0;
    virtual std::shared_ptr<Surface> GetBackBufferDepth() const = 0;

    // Geometry.
    void SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer, uint32_t stride);
    void SetIndices(std::shared_ptr<IndexBuffer> buffer, uint32_t baseVertexIndex);
    // An FVF code or a handle from CreateVertexShader.
    void SetVertexShader(uint32_t fvfOrHandle) { state_.vertexShader = fvfOrHandle; }
    uint32_t GetVertexShader() const { return state_.vertexShader; }
    virtual void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual void DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Draws from caller memory with the current FVF; the stream source is left unset afterwards.
    virtual void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) = 0;

    // Vertex programs: `declaration` lists the stream-0 inputs v0..v15 in vertex order; `program`
    // is GLSL statements that read v0..v15 (vec4) and c[0..95] and write oPos, oD0, oD1, oT0..oT3,
    // oFog, in the device's clip space; m4x4(v, r), m4x3(v, r) and m3x3(v, r) multiply by the
    // transposed matrix held in c[r] on. Returns an odd handle for SetVertexShader.
    virtual Result<uint32_t> CreateVertexShader(std::span<const VertexElement> declaration,
                                                const std::string& program) = 0;
    virtual void DeleteVertexShader(uint32_t handle) = 0;
    // Constants persist across programs. Registers past c95 are ignored.
    void SetVertexShaderConstant(uint32_t reg, const float* data, uint32_t count);
    void GetVertexShaderConstant(uint32_t reg, float* data, uint32_t count) const;

    // Applied at Present as a lookup; the display's own gamma is never touched.
    void SetGammaRamp(const GammaRamp& ramp) { state_.gamma = ramp; }
    const GammaRamp& GetGammaRamp() const { return state_.gamma; }

    // Read-back: the back buffer, the last presented image, or any colour surface.
    virtual Image ReadBackBuffer() = 0;
    virtual Image ReadPresented() = 0;
    virtual Image ReadSurface(const Surface& surface) = 0;

    virtual uint64_t AvailableTextureMem() const = 0;
    const DeviceCaps& Caps() const { return caps_; }
    const DeviceStats& Stats() const { return stats_; }
    const DeviceState& State() const { return state_; }

protected:
    Device() = default;
    // Whether `surface` belongs to this device and can be a colour target / depth surface.
    virtual bool OwnsColorSurface(const Surface& surface) const = 0;
    virtual bool OwnsDepthSurface(const Surface& surface) const = 0;

    DeviceState state_;
    DeviceCaps caps_;
    DeviceStats stats_;
    bool inScene_ = false;
};

// Saves the render target, depth surface, viewport and the world, view and projection
// transforms, and puts them back when it goes (drawing into a texture in the middle of a frame).
class SavedTarget {
public:
    explicit SavedTarget(Device& device)
        : device_(device), world_(device.GetTransform(TransformType::World)),
          view_(device.GetTransform(TransformType::View)),
          projection_(device.GetTransform(TransformType::Projection)), viewport_(device.GetViewport()),
          color_(device.GetRenderTarget()), depth_(device.GetDepthStencilSurface()) {}
    ~SavedTarget() {
        (void)device_.SetRenderTarget(color_, depth_);
        device_.SetViewport(viewport_);
        device_.SetTransform(TransformType::World, world_);
        device_.SetTransform(TransformType::View, view_);
        device_.SetTransform(TransformType::Projection, projection_);
    }
    SavedTarget(const SavedTarget&) = delete;
    SavedTarget& operator=(const SavedTarget&) = delete;

private:
    Device& device_;
    Matrix world_, view_, projection_;
    Viewport viewport_;
    std::shared_ptr<Surface> color_, depth_;
};

// Vertex count of `count` primitives of `type`; 0 for an unknown type.
uint32_t VertexCount(PrimitiveType type, uint32_t count);

}  // namespace orv::gfx

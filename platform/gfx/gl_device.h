// platform/gfx/gl_device.h
#pragma once

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_shaders.h"

namespace orv::gfx {

struct GlShared;

// The device over OpenGL 3.3 core. It draws into its own back-buffer framebuffer, which keeps
// its content across frames; Present writes the gamma-corrected image to the presented image
// and, when given a target, shows it there. Any number of targets (windows) can share one
// device. The context must stay current on the calling thread between calls.
class GlDevice : public Device {
public:
    // Creates a device with a `width` x `height` back buffer (and a depth buffer when `depth`).
    static Result<std::unique_ptr<GlDevice>> Create(GlContext& context, uint32_t width, uint32_t height,
                                                    bool depth = true);
    ~GlDevice() override;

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

    Image ReadBackBuffer() override;
    Image ReadPresented() override;
    Image ReadSurface(const Surface& surface) override;
    uint64_t AvailableTextureMem() const override;

    // Forgets what the device believes is bound in GL; call it when other code (a toolkit's own
    // drawing) has used the device's context since the device's last call.
    void ForgetGlState();

    // The last compile or link log of a generated pipeline that failed; empty when none did.
    const std::string& LastShaderError() const { return lastShaderError_; }

protected:
    bool OwnsColorSurface(const Surface& surface) const override;
    bool OwnsDepthSurface(const Surface& surface) const override;

private:
    struct Program {
        uint32_t id = 0;
        int uniformLocation = -1, constantLocation = -1;
        std::vector<float> lastUniforms, lastConstants;
    };
    struct VertexProgram {
        std::vector<VertexElement> declaration;
        std::string text;
        uint32_t declaredRegs = 0;
        uint32_t stride = 0;
    };
    // GL state as last set, so unchanged state costs nothing.
    struct GlStateCache {
        bool valid = false;
        uint32_t program = 0, framebuffer = 0;
        bool blend = false, depthTest = false, depthMask = true, cull = false;
        uint32_t blendSrc = 0, blendDst = 0, depthFunc = 0, cullFace = 0, polygonMode = 0, colorMask = 0xF;
        uint32_t clipMask = 0;
        Viewport viewport{~0u, 0, 0, 0, -1, -1};
        std::array<uint32_t, kStageCount> boundTexture{}, boundTarget{};
    };

    GlDevice() = default;
    bool Init(GlContext& context, uint32_t width, uint32_t height, bool depth);
    bool CreateBackBuffer(uint32_t width, uint32_t height);
    // Binds the framebuffer of the current render target; false when it cannot be drawn to.
    bool BindTarget();
    // Everything a draw needs but the vertex data; false when the draw must be skipped.
    bool PrepareDraw(const FvfLayout& layout, uint32_t vertexProgram);
    // The current vertex shader as an FVF layout or a program; false when it cannot draw.
    bool ResolveVertexLayout(FvfLayout* layout, uint32_t* program, uint32_t* vertexSize) const;
    PipelineKey BuildKey(const FvfLayout& layout, uint32_t vertexProgram) const;
    Program* GetProgram(const PipelineKey& key);
    void UploadUniforms(Program& program, const FvfLayout& layout);
    void ApplyRasterState();
    void BindStageTextures(const PipelineKey& key);
    void SetVertexLayout(uint32_t buffer, size_t offset, uint32_t stride, const FvfLayout& layout, uint32_t vertexProgram);
    void InvalidateCache() { cache_ = GlStateCache{}; }
    Image ReadFramebuffer(uint32_t framebuffer, uint32_t width, uint32_t height);

    GlContext* context_ = nullptr;
    std::shared_ptr<GlShared> shared_;
    std::shared_ptr<Surface> backBuffer_, backDepth_;
    uint32_t vao_ = 0, targetFbo_ = 0, frontFbo_ = 0, frontTexture_ = 0, gammaTexture_ = 0, presentProgram_ = 0;
    uint32_t userBuffer_ = 0;
    size_t userBufferSize_ = 0;
    std::array<uint32_t, kStageCount> samplers_{};
    std::array<std::array<uint32_t, kTextureStageStateCount>, kStageCount> samplerStates_{};
    std::unordered_map<PipelineKey, Program, PipelineKeyHash> programs_;
    std::vector<std::unique_ptr<VertexProgram>> vertexPrograms_;
    GlStateCache cache_;
    uint32_t attachedColor_ = 0, attachedColorTarget_ = 0, attachedDepth_ = 0;
    std::vector<float> uniforms_;  // scratch for UploadUniforms
    GammaRamp uploadedGamma_;
    bool gammaUploaded_ = false;
    bool hasDepth_ = true;
    std::string lastShaderError_;
};

}  // namespace orv::gfx

// scene/vertex_shader_pass.h
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "persist/block_store.h"
#include "platform/gfx/device.h"
#include "scene/texture_shader.h"

namespace orv::scene {

// The scene light slots a pass can name (the eight the editor adds and the stored ninth).
inline constexpr int32_t kEffectLightSlots = 9;

// A pass of the bump, toon or fur/grass kind: a vertex-shader effect over its own inner Texture
// Shader. Its record (id 0 the light slot, id 1 the inner pass's record, and whatever a kind adds)
// is written back with every block it came with.
class VertexShaderPass : public ShaderEffect {
public:
    std::vector<uint8_t> Serialize() const override;
    void Deserialize(std::span<const uint8_t> bytes) override;
    void RemapTextures(const TextureRemap& remap) override { inner.RemapTextures(remap); }
    TextureShader* fixedFunction() override { return &inner; }
    bool drawsEffectMesh() const override { return true; }

    // The light of `lightSlot` as the device has it this frame; none when the slot is outside
    // 0..8 or its light is not switched on.
    std::optional<gfx::Light> ChosenLight(const gfx::Device& device) const;

    int32_t lightSlot = -1;  // scene light 0..8; anything else none
    TextureShader inner;
    int32_t constantsSet = 0;  // the last Apply set the program's constants

protected:
    explicit VertexShaderPass(PassKind kind) : ShaderEffect(kind) {}
    // Applies the inner pass and takes over its flags; false when it skipped (this pass skips).
    bool ApplyInner(PassContext& context);
    // Blocks a kind stores besides 0 and 1.
    virtual void WriteExtra(persist::BlockStore& store) const { (void)store; }
    virtual void ReadExtra(const persist::BlockStore& store) { (void)store; }

    persist::BlockStore record_;  // the record as read, for the blocks this pass does not interpret
};

// Bump mapping (kind 102) with a scene light: DOT3 of a tangent-space light vector per vertex.
class BumpShader final : public VertexShaderPass {
public:
    BumpShader() : VertexShaderPass(PassKind::Bump) {}
    std::string_view name() const override { return "BumpMap Shader"; }
    bool Init(PassContext& context) override;
    // Without a light (or a program) nothing is set and the inner pass is not applied.
    void Apply(PassContext& context) override;
    void DrawSubset(PassContext& context, EffectMesh& mesh, bool ownMaterials) override;

    bool pointLight = false;  // the last Apply's light was a point light
};

// Cartoon shading (kind 103): a shading ramp on stage 0 and a silhouette edge texture on stage 1.
class ToonShader final : public VertexShaderPass {
public:
    // The ramp and edge textures that ToonSetup names.
    static constexpr std::string_view kShadeTexture = "textures\\64shade.bmp";
    static constexpr std::string_view kEdgeTexture = "textures\\edgeimage.dds";
    static constexpr int32_t kFlagsId = 2;  // block of `shading` and `silhouettes`
    static constexpr size_t kFlagsSize = 8;

    ToonShader() : VertexShaderPass(PassKind::Toon) {}
    std::string_view name() const override { return "Toon Shader"; }
    // Runs ToonSetup for a new pass and one read without its flags block.
    bool Init(PassContext& context) override;
    void Apply(PassContext& context) override;
    void DrawSubset(PassContext& context, EffectMesh& mesh, bool ownMaterials) override;

    // Stages 0 and 1 of the inner pass with the ramp and edge textures (acquired from `textures`
    // when given, else kept), the stage ops from the two flags, the texture factor white.
    void ToonSetup(TextureList* textures);
    // The "Shading" and "Silhouettes" boxes: both stage ops back to MODULATE, then the flags' ops.
    void SetFlags(int32_t shadingOn, int32_t silhouettesOn);

    int32_t shading = 1;
    int32_t silhouettes = 1;
    bool needsSetup = true;  // ToonSetup has not run since the pass was made or read without flags

protected:
    void WriteExtra(persist::BlockStore& store) const override;
    void ReadExtra(const persist::BlockStore& store) override;

private:
    void ApplyFlagOps();
};

// Fur or grass (kind 104): an opaque base layer and 15 blended shells along the normals.
class FurShader final : public VertexShaderPass {
public:
    static constexpr int32_t kShells = 15;

    FurShader() : VertexShaderPass(PassKind::Fur) {}
    std::string_view name() const override { return "Fur/Grass Shader"; }
    bool Init(PassContext& context) override;
    void Apply(PassContext& context) override;
    void DrawSubset(PassContext& context, EffectMesh& mesh, bool ownMaterials) override;
};

// The light slot an item of a "Light" list stands for: its data when within 0..8, else none (-1).
int32_t ChosenLightSlot(int32_t itemData);

}  // namespace orv::scene

// scene/shader_effect.h
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::gfx {
class BaseTexture;
class Device;
}  // namespace orv::gfx

namespace orv::scene {

class EffectPrograms;
struct EffectMesh;
class TextureList;
class TextureShader;

// Where a pass finds the textures its stages name by id.
class StageTextures {
public:
    virtual ~StageTextures() = default;
    // The texture of `id` (1..999 the texture list, 1000..1029 cube render textures, 2001..2049 a
    // project scene's render target, 2100..2119 a camera's output), marked as used this frame;
    // null when it does not resolve. A camera output is null until the camera has drawn it.
    virtual std::shared_ptr<gfx::BaseTexture> Resolve(int32_t id) = 0;
};

// What applying a pass reads besides the pass: the device and the frame being drawn.
struct PassContext {
    gfx::Device& device;
    double time = 0;             // scene time in seconds
    double keysPerSecond = 6.0;  // the scene's key rate
    int32_t drawPass = 0;        // non-zero while a mirror view is drawn: CW and CCW swap
    bool aquariumMode = false;   // the ambient colour takes the emissive one
    StageTextures* textures = nullptr;  // null: every stage texture resolves to none
    // The device's effect programs and phases; null: the effect kinds draw without programs.
    EffectPrograms* programs = nullptr;
    // The scene's texture table, where a toon pass finds its ramp and edge textures by name.
    TextureList* textureList = nullptr;
};

// Kinds of material pass; the numbers are stored in material records.
enum class PassKind : int32_t {
    Texture = 101,  // the fixed-function pass
    Bump = 102,
    Toon = 103,
    Fur = 104,
    Null = 199,     // draws the mesh with its own materials and textures
};

// Whether `code` names one of the five pass kinds.
bool IsPassKind(int32_t code);

// One row of the "Shader List" box: its text and kind; the table ends with a row of kind 0.
struct PassKindRow {
    std::string_view listName;
    int32_t kind = 0;
};
// Null, Texture Shader, Bump, Toon, Fur/Grass, then the closing row.
std::span<const PassKindRow> PassKindTable();

// (old id, new id) pairs applied in order by RemapTextures.
using TextureRemap = std::vector<std::pair<int32_t, int32_t>>;

// One pass of a material: the family of kinds that draw a frame once each.
class ShaderEffect {
public:
    virtual ~ShaderEffect() = default;

    PassKind kind() const { return kind_; }
    // The name shown in a material's pass list.
    virtual std::string_view name() const = 0;

    // Makes what the pass needs before it first applies; false when it cannot draw as meant.
    virtual bool Init(PassContext& context) {
        (void)context;
        initialized = 1;
        return true;
    }
    // Whether the pass draws a mesh rebuilt for its kind (EffectMesh) through DrawSubset.
    virtual bool drawsEffectMesh() const { return false; }
    // Draws `mesh` (built for this kind) after Apply; `ownMaterials` when the mesh's own materials
    // are in use.
    virtual void DrawSubset(PassContext& context, EffectMesh& mesh, bool ownMaterials) {
        (void)context, (void)mesh, (void)ownMaterials;
    }

    // The record of the pass (its kind is stored beside it by the material).
    virtual std::vector<uint8_t> Serialize() const = 0;
    // Reads a record; missing or short blocks keep the current values.
    virtual void Deserialize(std::span<const uint8_t> bytes) = 0;
    // Gives stages that show an old id the new one, each stage at most once.
    virtual void RemapTextures(const TextureRemap&) {}
    // Sets the device for drawing with this pass at the context's time.
    virtual void Apply(PassContext& context) = 0;
    // The fixed-function state of the pass: itself for a Texture Shader, the inner pass of the
    // vertex-shader kinds, null for a Null pass.
    virtual TextureShader* fixedFunction() { return nullptr; }
    const TextureShader* fixedFunction() const { return const_cast<ShaderEffect*>(this)->fixedFunction(); }

    // Common flags. `enabled` and `useWraps` are the user's; the others are rewritten by Apply.
    int32_t transparent = 0;
    int32_t ownMaterial = 0;
    int32_t useWraps = 1;
    int32_t enabled = 1;
    int32_t skip = 0;
    int32_t useMeshTextures = 0;
    int32_t initialized = 0;

protected:
    explicit ShaderEffect(PassKind kind) : kind_(kind) {}

private:
    PassKind kind_;
};

// A pass of `code`'s kind with its defaults; null for a code that names no kind.
std::unique_ptr<ShaderEffect> MakeShaderEffect(int32_t code);

// The Null pass: stores "NuLL", reads nothing, sets nothing.
class NullShader final : public ShaderEffect {
public:
    NullShader() : ShaderEffect(PassKind::Null) {}
    std::string_view name() const override { return "Null"; }
    std::vector<uint8_t> Serialize() const override;
    void Deserialize(std::span<const uint8_t>) override {}
    void Apply(PassContext& context) override;
};

}  // namespace orv::scene

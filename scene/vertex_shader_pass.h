// scene/vertex_shader_pass.h
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "persist/block_store.h"
#include "scene/texture_shader.h"

namespace orv::scene {

// A pass of the bump, toon or fur/grass kind: a vertex-shader effect over its own inner Texture
// Shader. Its record (id 0 the light slot, id 1 the inner pass's record) is read so that the inner
// stages can be remapped, and written back with every block it came with.
class VertexShaderPass final : public ShaderEffect {
public:
    // `kind` is Bump, Toon or Fur.
    explicit VertexShaderPass(PassKind kind) : ShaderEffect(kind) {}

    std::vector<uint8_t> Serialize() const override;
    void Deserialize(std::span<const uint8_t> bytes) override;
    void RemapTextures(const TextureRemap& remap) override { inner.RemapTextures(remap); }
    // Applies the inner pass's fixed-function state.
    void Apply(PassContext& context) override;
    TextureShader* fixedFunction() override { return &inner; }

    int32_t lightSlot = -1;  // scene light 0..7; -1 none
    TextureShader inner;

private:
    persist::BlockStore record_;  // the record as read, for the blocks this pass does not interpret
};

}  // namespace orv::scene

// scene/shader_effect.cpp
#include "scene/shader_effect.h"

#include "platform/little_endian.h"
#include "scene/texture_shader.h"
#include "scene/vertex_shader_pass.h"

namespace orv::scene {
namespace {

constexpr int32_t kLightSlotId = 0;
constexpr int32_t kInnerId = 1;

}  // namespace

bool IsPassKind(int32_t code) {
    switch (PassKind(code)) {
    case PassKind::Texture:
    case PassKind::Bump:
    case PassKind::Toon:
    case PassKind::Fur:
    case PassKind::Null: return true;
    }
    return false;
}

std::unique_ptr<ShaderEffect> MakeShaderEffect(int32_t code) {
    if (!IsPassKind(code)) return nullptr;
    switch (PassKind(code)) {
    case PassKind::Texture: return std::make_unique<TextureShader>();
    case PassKind::Null: return std::make_unique<NullShader>();
    default: return std::make_unique<VertexShaderPass>(PassKind(code));
    }
}

std::vector<uint8_t> NullShader::Serialize() const { return {'N', 'u', 'L', 'L'}; }

void NullShader::Apply(PassContext&) {}

std::vector<uint8_t> VertexShaderPass::Serialize() const {
    persist::BlockStore store = record_;
    uint8_t slot[4];
    platform::StoreI32(slot, lightSlot);
    store.Put(kLightSlotId, slot);
    store.Put(kInnerId, inner.Serialize());
    return store.Serialize();
}

void VertexShaderPass::Deserialize(std::span<const uint8_t> bytes) {
    if (record_.Deserialize(bytes) != persist::LoadError::None) return;
    if (auto block = record_.Get(kLightSlotId); block && block->size() >= 4) {
        lightSlot = platform::LoadI32(block->data());
    }
    if (auto block = record_.Get(kInnerId)) inner.Deserialize(*block);
}

void VertexShaderPass::Apply(PassContext& context) {
    inner.Apply(context);
    skip = inner.skip;
    transparent = inner.transparent;
    ownMaterial = inner.ownMaterial;
    useMeshTextures = inner.useMeshTextures;
}

}  // namespace orv::scene

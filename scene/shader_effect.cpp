// scene/shader_effect.cpp
#include "scene/shader_effect.h"

#include "platform/little_endian.h"
#include "scene/texture_shader.h"
#include "scene/vertex_shader_pass.h"

namespace orv::scene {
namespace {

// Rows are listed in the order the list box shows them. The closing row, with an empty name and
// kind 0, marks the end.
constexpr PassKindRow kPassKinds[] = {
    {"Null", int32_t(PassKind::Null)},
    {"Texture Shader", int32_t(PassKind::Texture)},
    {"Bump Shader", int32_t(PassKind::Bump)},
    {"Toon Shader", int32_t(PassKind::Toon)},
    {"Fur/Grass Shader", int32_t(PassKind::Fur)},
    {"", 0},
};

}  // namespace

// The returned span includes the closing row; callers can stop at kind 0.
std::span<const PassKindRow> PassKindTable() { return kPassKinds; }

bool IsPassKind(int32_t code) {
    // Any int32 can be cast to the enum. Codes other than 101–104 and 199 match no case and fall
    // through to false.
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
    // Checking first means the switch below only ever sees one of the five named codes.
    if (!IsPassKind(code)) return nullptr;
    switch (PassKind(code)) {
    case PassKind::Texture: return std::make_unique<TextureShader>();
    case PassKind::Null: return std::make_unique<NullShader>();
    case PassKind::Bump: return std::make_unique<BumpShader>();
    case PassKind::Toon: return std::make_unique<ToonShader>();
    case PassKind::Fur: return std::make_unique<FurShader>();
    }
    return nullptr;
}

// The four-byte tag is the whole record; Deserialize reads nothing back.
std::vector<uint8_t> NullShader::Serialize() const { return {'N', 'u', 'L', 'L'}; }

void NullShader::Apply(PassContext&) {}

}  // namespace orv::scene

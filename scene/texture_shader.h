// scene/texture_shader.h
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "anim/animated_value.h"
#include "anim/animation_clock.h"
#include "platform/gfx/types.h"
#include "scene/math.h"
#include "scene/shader_effect.h"
#include "scene/texture_list.h"

namespace orv::scene {

// Texture ids that stages name beyond the texture list's own 1..999.
inline constexpr int32_t kFirstCubeRenderTextureId = 1000;
inline constexpr int32_t kLastCubeRenderTextureId = 1029;
inline constexpr int32_t kFirstSceneTargetId = 2001;
inline constexpr int32_t kLastSceneTargetId = 2049;
inline constexpr int32_t kMeshTexturesId = 2099;  // "Default Texture": the mesh's own textures
inline constexpr int32_t kFirstCameraOutputId = 2100;
inline constexpr int32_t kLastCameraOutputId = 2119;

// One texture stage of a pass (40 bytes stored as they stand). Ops and arguments hold the
// device's values; an argument's 0x10 bit is the "Invert" flag.
struct TextureStage {
    static constexpr size_t kRecordSize = 40;

    int32_t enabled = 0;
    int32_t reserved0 = 0;  // stored back as read, never used
    int32_t texture = 0;    // texture id
    int32_t reserved1 = 0;  // stored back as read, never used
    int32_t colorOp = int32_t(gfx::TextureOp::Modulate);
    int32_t alphaOp = int32_t(gfx::TextureOp::Modulate);
    int32_t colorArg1 = int32_t(gfx::TextureArg::Texture);
    int32_t colorArg2 = int32_t(gfx::TextureArg::Current);
    int32_t alphaArg1 = int32_t(gfx::TextureArg::Texture);
    int32_t alphaArg2 = int32_t(gfx::TextureArg::Current);

    bool operator==(const TextureStage&) const = default;

    void Store(uint8_t* p) const;
    // Reads 40 bytes; an op or argument the device does not know keeps its default.
    static TextureStage Load(const uint8_t* p);
};

// An animatable device material: a pass's own colours, or a frame's (record id 11).
struct MaterialColors {
    static constexpr size_t kMainSize = 64;

    int32_t use = 1;
    Vec4 diffuse{1, 1, 1, 1};
    Vec4 emissive{0, 0, 0, 1};
    Vec4 specular{0, 0, 0, 1};
    float power = 10.0f;
    anim::AnimatedValue diffuseTrack{anim::ValueKind::Color};
    anim::AnimatedValue emissiveTrack{anim::ValueKind::Color};
    anim::AnimatedValue specularTrack{anim::ValueKind::Color};
    anim::AnimatedValue powerTrack{anim::ValueKind::Vector2};
    double lastTime = -1;
    gfx::Material d3d;  // the last evaluation, as the device takes it

    // Record: id 0 the 64-byte main block, ids 10..13 the tracks that have keys.
    std::vector<uint8_t> Serialize() const;
    // Missing or short blocks keep the current values; returns false when the bytes are not a
    // block store.
    bool Deserialize(std::span<const uint8_t> bytes);

    // Evaluates the tracks at `seconds` (only when it differs from the last time) and fills
    // `d3d`: colour channels clamped to 1, ambient from the diffuse, or from the emissive with
    // no emission in aquarium mode.
    const gfx::Material& Evaluate(double seconds, double keysPerSecond, bool aquariumMode);
};

// The fixed-function pass (kind 101): device material, four stages (0 and 1 reach the device),
// filters, blending, alpha test, depth, fill, cull and an animated texture factor.
class TextureShader final : public ShaderEffect {
public:
    static constexpr size_t kMainSize = 148;
    static constexpr size_t kTestsSize = 36;
    static constexpr size_t kReservedSize = 104;
    static constexpr int32_t kStageCount = 4;

    TextureShader();
    std::string_view name() const override { return "Texture Shader"; }

    std::vector<uint8_t> Serialize() const override;
    void Deserialize(std::span<const uint8_t> bytes) override;
    void RemapTextures(const TextureRemap& remap) override;
    void Apply(PassContext& context) override;
    TextureShader* fixedFunction() override { return this; }

    std::array<TextureStage, kStageCount> stages;
    std::array<int32_t, kStageCount> stageRemapped{};
    int32_t minFilter = int32_t(gfx::TextureFilter::Linear);
    int32_t magFilter = int32_t(gfx::TextureFilter::Linear);
    int32_t mipFilter = int32_t(gfx::TextureFilter::None);
    float mipLodBias = 0.0f;
    MaterialColors colors;
    int32_t alphaBlend = 0;
    int32_t srcBlend = int32_t(gfx::Blend::SrcAlpha);
    int32_t destBlend = int32_t(gfx::Blend::One);
    int32_t alphaFunc = int32_t(gfx::Cmp::GreaterEqual);
    float alphaRef = 1.0f;  // 0..255
    int32_t alphaTest = 0;
    int32_t noSort = 0;     // "Don't sort transp. objects": drawn in place, never deferred
    uint32_t texFactor = 0;
    anim::AnimatedValue texFactorTrack{anim::ValueKind::Color};
    int32_t fillMode = int32_t(gfx::Fill::Solid);
    int32_t cullMode = int32_t(gfx::Cull::Ccw);
    int32_t zWrite = 1;
    int32_t zBuffer = 1;    // picks the zFunc of records without one
    int32_t zFunc = int32_t(gfx::Cmp::LessEqual);
    int32_t lighting = 1;
    int32_t fogOff = 0;
    double lastTime = -1;   // of the texture factor's evaluation
    std::array<uint8_t, kReservedSize> reserved{};  // bytes 20..123 of the main block, kept as read
};

// Stage textures from a device's texture list at the frame's time, so sequences advance with it;
// scene render targets and camera outputs come through the list's forwarders.
class TextureListStages final : public StageTextures {
public:
    TextureListStages(TextureList& list, const anim::FrameTime& frame) : list_(list), frame_(frame) {}
    std::shared_ptr<gfx::BaseTexture> Resolve(int32_t id) override;

private:
    TextureList& list_;
    anim::FrameTime frame_;
};

// An alphaRef as stored: within 0..255, NaN the default 1.
float ClampAlphaRef(float value);

// Puts the device into the state every object starts from: lighting, dither, solid fill, cull CCW
// (CW while `drawPass` is non-zero), no blending (factors ONE, ZERO), depth writes with LESSEQUAL, no alpha test, the
// texture factor white, and stages 0..3 without texture, coordinate generation or transform,
// wrapping, linear filters, disabled but stage 0's colour MODULATE; fog as the scene has it.
void ResetDeviceStates(gfx::Device& device, int32_t drawPass, bool fogEnabled);

}  // namespace orv::scene

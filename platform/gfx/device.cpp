// platform/gfx/device.cpp
#include "platform/gfx/device.h"

#include <bit>
#include <cstring>

namespace orv::gfx {

namespace {

// Float-valued states are stored in the uint32 tables as their bit pattern.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

bool IsBool(uint32_t v) { return v <= 1; }

bool IsFiniteBits(uint32_t v) {
    const float f = std::bit_cast<float>(v);
    // NaN fails f == f, and for an infinity f − f is NaN, so only finite values pass.
    return f == f && f - f == 0;
}

}  // namespace

// Builds the starting state; `depth` affects only ZEnable. Render states not set here keep
// whatever DeviceState gives them.
DeviceState DefaultDeviceState(bool depth) {
    DeviceState s;
    auto rs = [&](RenderState state, uint32_t value) { s.renderStates[uint32_t(state)] = value; };
    rs(RenderState::ZEnable, depth ? 1 : 0);
    rs(RenderState::FillMode, uint32_t(Fill::Solid));
    rs(RenderState::ShadeMode, 2);
    rs(RenderState::ZWriteEnable, 1);
    rs(RenderState::LastPixel, 1);
    rs(RenderState::SrcBlend, uint32_t(Blend::One));
    rs(RenderState::DestBlend, uint32_t(Blend::Zero));
    rs(RenderState::CullMode, uint32_t(Cull::Ccw));
    rs(RenderState::ZFunc, uint32_t(Cmp::LessEqual));
    rs(RenderState::AlphaFunc, uint32_t(Cmp::Always));
    // The fog and point-size values go in as bit patterns, which is the form IsFiniteBits checks
    // when these states are set later.
    rs(RenderState::FogStart, FloatBits(0.0f));
    rs(RenderState::FogEnd, FloatBits(1.0f));
    rs(RenderState::FogDensity, FloatBits(1.0f));
    rs(RenderState::TextureFactor, 0xFFFFFFFF);
    rs(RenderState::Clipping, 1);
    rs(RenderState::Lighting, 1);
    rs(RenderState::ColorVertex, 1);
    rs(RenderState::LocalViewer, 1);
    rs(RenderState::DiffuseMaterialSource, uint32_t(MaterialSource::Color1));
    rs(RenderState::SpecularMaterialSource, uint32_t(MaterialSource::Color2));
    rs(RenderState::PointSize, FloatBits(1.0f));
    // 0xF sets all four colour-write bits, the largest value that IsValidRenderState accepts for
    // this state.
    rs(RenderState::ColorWriteEnable, 0xF);
    rs(RenderState::ZVisible, 0);
    // Stage 0 multiplies the texture by the current colour and takes alpha from the texture, while
    // every later stage is disabled. Each stage i reads texture coordinate set i and samples with
    // point filtering and wrapping.
    for (uint32_t i = 0; i < kStageCount; ++i) {
        auto& st = s.stageStates[i];
        st[uint32_t(TextureStageState::ColorOp)] = uint32_t(i == 0 ? TextureOp::Modulate : TextureOp::Disable);
        st[uint32_t(TextureStageState::AlphaOp)] = uint32_t(i == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
        st[uint32_t(TextureStageState::ColorArg1)] = TextureArg::Texture;
        st[uint32_t(TextureStageState::ColorArg2)] = TextureArg::Current;
        st[uint32_t(TextureStageState::AlphaArg1)] = TextureArg::Texture;
        st[uint32_t(TextureStageState::AlphaArg2)] = TextureArg::Current;
        st[uint32_t(TextureStageState::TexCoordIndex)] = i;
        st[uint32_t(TextureStageState::AddressU)] = uint32_t(TextureAddress::Wrap);
        st[uint32_t(TextureStageState::AddressV)] = uint32_t(TextureAddress::Wrap);
        st[uint32_t(TextureStageState::AddressW)] = uint32_t(TextureAddress::Wrap);
        st[uint32_t(TextureStageState::MagFilter)] = uint32_t(TextureFilter::Point);
        st[uint32_t(TextureStageState::MinFilter)] = uint32_t(TextureFilter::Point);
        st[uint32_t(TextureStageState::MipFilter)] = uint32_t(TextureFilter::None);
        st[uint32_t(TextureStageState::MaxAnisotropy)] = 1;
    }
    return s;
}

bool IsValidRenderState(uint32_t state, uint32_t value) {
    // Render state numbers without a case here leave the switch and are refused at the end.
    switch (RenderState(state)) {
    // ZEnable accepts 0 to 2, more than a plain boolean.
    case RenderState::ZEnable: return value <= 2;
    case RenderState::FillMode: return InRange(value, 1, 3);
    case RenderState::ShadeMode: return InRange(value, 1, 3);
    case RenderState::CullMode: return InRange(value, 1, 3);
    case RenderState::ZFunc:
    case RenderState::AlphaFunc: return InRange(value, 1, 8);
    case RenderState::SrcBlend:
    case RenderState::DestBlend: return InRange(value, 1, 13);
    case RenderState::AlphaRef: return value <= 255;
    case RenderState::FogTableMode:
    case RenderState::FogVertexMode: return value <= 3;
    case RenderState::DiffuseMaterialSource:
    case RenderState::SpecularMaterialSource:
    case RenderState::AmbientMaterialSource:
    case RenderState::EmissiveMaterialSource: return value <= 2;
    case RenderState::ZWriteEnable:
    case RenderState::AlphaTestEnable:
    case RenderState::LastPixel:
    case RenderState::DitherEnable:
    case RenderState::AlphaBlendEnable:
    case RenderState::FogEnable:
    case RenderState::SpecularEnable:
    case RenderState::ZVisible:
    case RenderState::RangeFogEnable:
    case RenderState::StencilEnable:
    case RenderState::Clipping:
    case RenderState::Lighting:
    case RenderState::ColorVertex:
    case RenderState::LocalViewer:
    case RenderState::NormalizeNormals:
    case RenderState::IndexedVertexBlendEnable: return IsBool(value);
    case RenderState::FogStart:
    case RenderState::FogEnd:
    case RenderState::FogDensity:
    case RenderState::PointSize: return IsFiniteBits(value);
    case RenderState::FogColor:
    case RenderState::TextureFactor:
    case RenderState::Ambient:
    // Colours and ZBias take any 32-bit value.
    case RenderState::ZBias: return true;
    // Besides 0 to 3, only 255 and 256 are accepted.
    case RenderState::VertexBlend: return value <= 3 || value == 255 || value == 256;
    // One bit per clip plane; with six planes, values below 64 pass.
    case RenderState::ClipPlaneEnable: return value < (1u << kClipPlaneCount);
    case RenderState::ColorWriteEnable: return value <= 0xF;
    }
    return false;
}

bool IsValidStageState(uint32_t state, uint32_t value) {
    switch (TextureStageState(state)) {
    case TextureStageState::ColorOp:
    case TextureStageState::AlphaOp: return InRange(value, 1, 24);
    case TextureStageState::ColorArg1:
    case TextureStageState::ColorArg2:
    case TextureStageState::AlphaArg1:
    case TextureStageState::AlphaArg2:
        // The low bits must select an argument no higher than Specular; the only other bits
        // allowed are Complement and AlphaReplicate.
        return (value & TextureArg::SelectMask) <= TextureArg::Specular &&
               (value & ~uint32_t(TextureArg::SelectMask | TextureArg::Complement | TextureArg::AlphaReplicate)) == 0;
    // The low 16 bits are a coordinate set from 0 to 7 and the high 16 bits may be 0 to 3; for
    // example, 0x00020001 passes.
    case TextureStageState::TexCoordIndex: return (value & 0xffff) < 8 && (value >> 16) <= 3;
    case TextureStageState::AddressU:
    case TextureStageState::AddressV:
    case TextureStageState::AddressW: return InRange(value, 1, 5);
    case TextureStageState::MagFilter:
    case TextureStageState::MinFilter:
    case TextureStageState::MipFilter: return value <= 5;
    case TextureStageState::TextureTransformFlags:
        // The Projected flag is masked off before the count is compared with Count4.
        return (value & ~uint32_t(TextureTransformFlags::Projected)) <= TextureTransformFlags::Count4;
    case TextureStageState::MipMapLodBias:
    case TextureStageState::BumpEnvMat00:
    case TextureStageState::BumpEnvMat01:
    case TextureStageState::BumpEnvMat10:
    case TextureStageState::BumpEnvMat11:
    case TextureStageState::BumpEnvLScale:
    case TextureStageState::BumpEnvLOffset: return IsFiniteBits(value);
    case TextureStageState::BorderColor:
    case TextureStageState::MaxMipLevel: return true;
    case TextureStageState::MaxAnisotropy: return InRange(value, 1, 16);
    }
    return false;
}

// Returns how many vertices `count` primitives use; strips and fans share vertices. For example, 4
// triangles take 12 vertices as a list and 6 as a strip, and zero primitives give 0, not 1 or 2.
uint32_t VertexCount(PrimitiveType type, uint32_t count) {
    switch (type) {
    case PrimitiveType::PointList: return count;
    case PrimitiveType::LineList: return count * 2;
    case PrimitiveType::LineStrip: return count ? count + 1 : 0;
    case PrimitiveType::TriangleList: return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return count ? count + 2 : 0;
    }
    return 0;
}

// Finds the largest area with the image's aspect ratio, centred in the target, leaving equal bars
// top and bottom or left and right.
PresentArea FitPresentArea(uint32_t imageWidth, uint32_t imageHeight, uint32_t targetWidth, uint32_t targetHeight) {
    PresentArea whole{0, 0, targetWidth, targetHeight};
    // With any zero size there is no aspect ratio, so the whole target is used.
    if (imageWidth == 0 || imageHeight == 0 || targetWidth == 0 || targetHeight == 0) return whole;
    // Compare the aspects exactly in integers: image w/h against target W/H.
    const uint64_t wide = uint64_t(imageWidth) * targetHeight;   // image width at the target's height
    const uint64_t tall = uint64_t(targetWidth) * imageHeight;   // target width at the image's height
    PresentArea area = whole;
    // For an 800×400 image on a 600×600 target: wide = 480000 and tall = 240000, so the height is
    // (240000 + 400) / 800 = 300 after rounding and y = 150.
    if (wide > tall) {
        area.height = uint32_t((uint64_t(targetWidth) * imageHeight + imageWidth / 2) / imageWidth);
        area.y = (targetHeight - area.height) / 2;
    } else if (wide < tall) {
        // For a 640×480 image on a 1000×500 target: width = (320000 + 240) / 480 = 667 and x =
        // 166.
        area.width = uint32_t((uint64_t(targetHeight) * imageWidth + imageHeight / 2) / imageHeight);
        area.x = (targetWidth - area.width) / 2;
    }
    // An area within one pixel of the target in both directions becomes the whole target, so
    // rounding does not leave a one-pixel bar.
    if (targetWidth - area.width <= 1 && targetHeight - area.height <= 1) return whole;
    return area;
}

bool Device::BeginScene() {
    // Scenes do not nest: a second BeginScene before EndScene returns false and changes nothing.
    if (inScene_) return false;
    inScene_ = true;
    return true;
}

void Device::EndScene() { inScene_ = false; }

void Device::SetViewport(const Viewport& v) {
    // A bad viewport is ignored without any error; the negated range tests also refuse NaN depths.
    if (v.width == 0 || v.height == 0 || !(v.minZ >= 0 && v.minZ <= 1) || !(v.maxZ >= 0 && v.maxZ <= 1)) return;
    if (state_.renderTarget) {
        // The sums are done in 64 bits so that x + width cannot wrap; the bounds are checked only
        // when a render target is set.
        const uint64_t right = uint64_t(v.x) + v.width, bottom = uint64_t(v.y) + v.height;
        if (right > state_.renderTarget->Width() || bottom > state_.renderTarget->Height()) return;
    }
    state_.viewport = v;
}

void Device::SetTransform(TransformType type, const Matrix& matrix) {
    const uint32_t t = uint32_t(type);
    if (type == TransformType::World) state_.world = matrix;
    else if (type == TransformType::View) state_.view = matrix;
    else if (type == TransformType::Projection) state_.projection = matrix;
    else if (t >= uint32_t(TransformType::Texture0) && t < uint32_t(TransformType::Texture0) + kStageCount)
        state_.textureTransforms[t - uint32_t(TransformType::Texture0)] = matrix;
}

Matrix Device::GetTransform(TransformType type) const {
    const uint32_t t = uint32_t(type);
    if (type == TransformType::World) return state_.world;
    if (type == TransformType::View) return state_.view;
    if (type == TransformType::Projection) return state_.projection;
    if (t >= uint32_t(TransformType::Texture0) && t < uint32_t(TransformType::Texture0) + kStageCount)
        return state_.textureTransforms[t - uint32_t(TransformType::Texture0)];
    // A type with no slot reads back as the identity matrix.
    return Matrix::Identity();
}

bool Device::SetLight(uint32_t index, const Light& light) {
    if (index >= kLightCount) return false;
    const uint32_t type = uint32_t(light.type);
    // Only light types 1 to 3 are accepted; a refused light leaves the slot unchanged.
    if (type < 1 || type > 3) return false;
    state_.lights[index] = light;
    state_.lightSet[index] = true;
    return true;
}

bool Device::GetLight(uint32_t index, Light* light) const {
    // A light that was never set cannot be read, and `light` is left untouched.
    if (index >= kLightCount || !state_.lightSet[index]) return false;
    *light = state_.lights[index];
    return true;
}

bool Device::LightEnable(uint32_t index, bool enable) {
    if (index >= kLightCount) return false;
    // Enabling a light that was never set gives it the default light, as Direct3D does.
    if (enable && !state_.lightSet[index]) {
        Light l;
        // The default is a white diffuse light pointing along +z.
        l.diffuse = {1, 1, 1, 0};
        l.direction = {0, 0, 1};
        state_.lights[index] = l;
        state_.lightSet[index] = true;
    }
    // Disabling a light that was never set only records the flag.
    state_.lightEnabled[index] = enable;
    return true;
}

bool Device::GetLightEnable(uint32_t index) const { return index < kLightCount && state_.lightEnabled[index]; }

bool Device::SetClipPlane(uint32_t index, const float plane[4]) {
    if (index >= kClipPlaneCount || !plane) return false;
    std::memcpy(state_.clipPlanes[index].data(), plane, sizeof(float) * 4);
    return true;
}

bool Device::GetClipPlane(uint32_t index, float plane[4]) const {
    if (index >= kClipPlaneCount || !plane) return false;
    std::memcpy(plane, state_.clipPlanes[index].data(), sizeof(float) * 4);
    return true;
}

void Device::SetRenderState(uint32_t state, uint32_t value) {
    // A value out of range is dropped without error, and the previous value stays.
    if (state >= kRenderStateCount || !IsValidRenderState(state, value)) return;
    state_.renderStates[state] = value;
}

uint32_t Device::GetRenderState(uint32_t state) const {
    return state < kRenderStateCount ? state_.renderStates[state] : 0;
}

void Device::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    // The stage, the state number and the value must all be valid, or nothing changes.
    if (stage >= kStageCount || state >= kTextureStageStateCount || !IsValidStageState(state, value)) return;
    state_.stageStates[stage][state] = value;
}

uint32_t Device::GetTextureStageState(uint32_t stage, uint32_t state) const {
    if (stage >= kStageCount || state >= kTextureStageStateCount) return 0;
    return state_.stageStates[stage][state];
}

void Device::SetTexture(uint32_t stage, std::shared_ptr<BaseTexture> texture) {
    if (stage >= kStageCount) return;
    // The device shares ownership of the texture; passing null clears the stage.
    state_.textures[stage] = std::move(texture);
}

std::shared_ptr<BaseTexture> Device::GetTexture(uint32_t stage) const {
    return stage < kStageCount ? state_.textures[stage] : nullptr;
}

Status Device::SetRenderTarget(std::shared_ptr<Surface> color, std::shared_ptr<Surface> depth) {
    // A null colour surface means keep the current render target.
    if (!color) color = state_.renderTarget;
    if (!color || !OwnsColorSurface(*color)) return Error{"the render target is not a colour surface of this device"};
    if (depth) {
        if (!OwnsDepthSurface(*depth)) return Error{"the depth surface is not a depth surface of this device"};
        // The depth surface must be at least as wide and as tall as the colour target.
        if (depth->Width() < color->Width() || depth->Height() < color->Height())
            return Error{"the depth surface is smaller than the render target"};
    }
    state_.renderTarget = std::move(color);
    // A null depth surface unbinds depth and stencil.
    state_.depthStencil = std::move(depth);
    // Every successful call resets the viewport to the whole target, even when the same target is
    // bound again.
    state_.viewport = {0, 0, state_.renderTarget->Width(), state_.renderTarget->Height(), 0, 1};
    return Status::Ok();
}

void Device::SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer, uint32_t stride) {
    // Only stream 0 is kept; other streams are ignored.
    if (stream != 0) return;
    state_.stream = std::move(buffer);
    state_.streamStride = stride;
}

void Device::SetIndices(std::shared_ptr<IndexBuffer> buffer, uint32_t baseVertexIndex) {
    state_.indices = std::move(buffer);
    state_.baseVertexIndex = baseVertexIndex;
}

void Device::SetVertexShaderConstant(uint32_t reg, const float* data, uint32_t count) {
    if (!data) return;
    // Each register holds four floats, so `data` supplies 4 × count floats; copying stops at the
    // last register, so reg = kVertexShaderConstantCount − 1 with count 3 copies only one
    // register.
    for (uint32_t i = 0; i < count && reg + i < kVertexShaderConstantCount; ++i)
        std::memcpy(state_.constants[reg + i].data(), data + 4 * i, sizeof(float) * 4);
}

void Device::GetVertexShaderConstant(uint32_t reg, float* data, uint32_t count) const {
    if (!data) return;
    // Reading follows the same limit: registers past the end are not written to `data`.
    for (uint32_t i = 0; i < count && reg + i < kVertexShaderConstantCount; ++i)
        std::memcpy(data + 4 * i, state_.constants[reg + i].data(), sizeof(float) * 4);
}

}  // namespace orv::gfx

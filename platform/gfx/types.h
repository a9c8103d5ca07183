// platform/gfx/types.h
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/matrix.h"
#include "platform/math/viewport.h"

// Plain values of the graphics device. Every enum carries the numeric values that stored files
// and the device calls use, so a value read from a file can be handed to the device unchanged.
namespace orv::gfx {

enum class RenderState : uint32_t {
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    LastPixel = 16,
    SrcBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,
    AlphaFunc = 25,
    DitherEnable = 26,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    ZVisible = 30,
    FogColor = 34,
    FogTableMode = 35,
    FogStart = 36,
    FogEnd = 37,
    FogDensity = 38,
    ZBias = 47,
    RangeFogEnable = 48,
    StencilEnable = 52,
    TextureFactor = 60,
    Clipping = 136,
    Lighting = 137,
    Ambient = 139,
    FogVertexMode = 140,
    ColorVertex = 141,
    LocalViewer = 142,
    NormalizeNormals = 143,
    DiffuseMaterialSource = 145,
    SpecularMaterialSource = 146,
    AmbientMaterialSource = 147,
    EmissiveMaterialSource = 148,
    VertexBlend = 151,
    ClipPlaneEnable = 152,
    PointSize = 154,
    IndexedVertexBlendEnable = 167,
    ColorWriteEnable = 168,
};
constexpr uint32_t kRenderStateCount = 256;

enum class TextureStageState : uint32_t {
    ColorOp = 1,
    ColorArg1 = 2,
    ColorArg2 = 3,
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    BumpEnvMat00 = 7,
    BumpEnvMat01 = 8,
    BumpEnvMat10 = 9,
    BumpEnvMat11 = 10,
    TexCoordIndex = 11,
    AddressU = 13,
    AddressV = 14,
    BorderColor = 15,
    MagFilter = 16,
    MinFilter = 17,
    MipFilter = 18,
    MipMapLodBias = 19,
    MaxMipLevel = 20,
    MaxAnisotropy = 21,
    BumpEnvLScale = 22,
    BumpEnvLOffset = 23,
    TextureTransformFlags = 24,
    AddressW = 25,
};
constexpr uint32_t kTextureStageStateCount = 32;
constexpr uint32_t kStageCount = 4;

enum class TextureOp : uint32_t {
    Disable = 1,
    SelectArg1 = 2,
    SelectArg2 = 3,
    Modulate = 4,
    Modulate2x = 5,
    Modulate4x = 6,
    Add = 7,
    AddSigned = 8,
    AddSigned2x = 9,
    Subtract = 10,
    AddSmooth = 11,
    BlendDiffuseAlpha = 12,
    BlendTextureAlpha = 13,
    BlendFactorAlpha = 14,
    BlendTextureAlphaPm = 15,
    BlendCurrentAlpha = 16,
    PreModulate = 17,
    ModulateAlphaAddColor = 18,
    ModulateColorAddAlpha = 19,
    ModulateInvAlphaAddColor = 20,
    ModulateInvColorAddAlpha = 21,
    BumpEnvMap = 22,
    BumpEnvMapLuminance = 23,
    DotProduct3 = 24,
};

// Texture arguments: a source in the low 4 bits and modifier flags above.
namespace TextureArg {
constexpr uint32_t Diffuse = 0;
constexpr uint32_t Current = 1;
constexpr uint32_t Texture = 2;
constexpr uint32_t TFactor = 3;
constexpr uint32_t Specular = 4;
constexpr uint32_t SelectMask = 0x0f;
constexpr uint32_t Complement = 0x10;
constexpr uint32_t AlphaReplicate = 0x20;
}  // namespace TextureArg

// TEXCOORDINDEX: the vertex's coordinate set in the low 16 bits, a generation mode above.
namespace TexCoordIndex {
constexpr uint32_t PassThru = 0x00000;
constexpr uint32_t CameraSpaceNormal = 0x10000;
constexpr uint32_t CameraSpacePosition = 0x20000;
constexpr uint32_t CameraSpaceReflectionVector = 0x30000;
}  // namespace TexCoordIndex

namespace TextureTransformFlags {
constexpr uint32_t Disable = 0;
constexpr uint32_t Count1 = 1;
constexpr uint32_t Count2 = 2;
constexpr uint32_t Count3 = 3;
constexpr uint32_t Count4 = 4;
constexpr uint32_t Projected = 256;
}  // namespace TextureTransformFlags

enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class TextureFilter : uint32_t {
    None = 0, Point = 1, Linear = 2, Anisotropic = 3, FlatCubic = 4, GaussianCubic = 5 };

enum class Format : uint32_t {
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    D32 = 71,
    D15S1 = 73,
    D24S8 = 75,
    D24X8 = 77,
    D24X4S4 = 79,
    D16 = 80,
    Index16 = 101,
    Index32 = 102,
    Dxt1 = 0x31545844,  // 'D' 'X' 'T' '1'
    Dxt2 = 0x32545844,
    Dxt3 = 0x33545844,
    Dxt4 = 0x34545844,
    Dxt5 = 0x35545844,
};

bool IsCompressed(Format format);
bool IsColorTextureFormat(Format format);
bool IsDepthFormat(Format format);
// Bytes of one row of blocks (compressed) or pixels; 0 for formats textures cannot hold.
uint32_t RowPitch(Format format, uint32_t width);
// Rows of the memory layout: block rows for compressed formats, pixel rows otherwise.
uint32_t RowCount(Format format, uint32_t height);

enum class TransformType : uint32_t {
    View = 2,
    Projection = 3,
    Texture0 = 16,
    Texture1 = 17,
    Texture2 = 18,
    Texture3 = 19,
    World = 256,
};

enum class PrimitiveType : uint32_t {
    PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

enum class Blend : uint32_t {
    Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6, DestAlpha = 7,
    InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11, BothSrcAlpha = 12,
    BothInvSrcAlpha = 13 };
enum class Cmp : uint32_t {
    Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8 };
enum class Cull : uint32_t { None = 1, Cw = 2, Ccw = 3 };
enum class Fill : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class FogMode : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
enum class MaterialSource : uint32_t { Material = 0, Color1 = 1, Color2 = 2 };
enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };
enum class CubeFace : uint32_t { PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 };

namespace ClearFlags {
constexpr uint32_t Target = 1;
constexpr uint32_t ZBuffer = 2;
constexpr uint32_t Stencil = 4;
}  // namespace ClearFlags

namespace Usage {
constexpr uint32_t RenderTarget = 0x1;
constexpr uint32_t DepthStencil = 0x2;
constexpr uint32_t WriteOnly = 0x8;
constexpr uint32_t Dynamic = 0x200;
}  // namespace Usage

// Flexible vertex format bits.
namespace Fvf {
constexpr uint32_t Xyz = 0x002;
constexpr uint32_t XyzRhw = 0x004;
constexpr uint32_t PositionMask = 0x00e;
constexpr uint32_t Normal = 0x010;
constexpr uint32_t PSize = 0x020;
constexpr uint32_t Diffuse = 0x040;
constexpr uint32_t Specular = 0x080;
constexpr uint32_t TexCountMask = 0xf00;
constexpr uint32_t TexCountShift = 8;
constexpr uint32_t Tex1 = 0x100;
constexpr uint32_t Tex2 = 0x200;
// Components of coordinate set `set` (1..4) as its size bits.
constexpr uint32_t TexCoordSize(uint32_t set, uint32_t components) {
    const uint32_t code = components == 1 ? 3 : components == 3 ? 1 : components == 4 ? 2 : 0;
    return code << (set * 2 + 16);
}
}  // namespace Fvf

// One vertex layout decoded from an FVF code; byte offsets within a vertex, -1 when absent.
struct FvfLayout {
    bool valid = false;
    bool transformed = false;  // XYZRHW
    int position = -1, normal = -1, pointSize = -1, diffuse = -1, specular = -1;
    int blendWeights = 0;      // XYZB1..XYZB5 weights, read past and ignored
    int texCount = 0;
    std::array<int, 8> texOffset{};
    std::array<int, 8> texComponents{};
    uint32_t stride = 0;
};
// Decodes `fvf`; an unusable code gives valid = false.
FvfLayout DecodeFvf(uint32_t fvf);

// Vertex-shader input types of a declaration.
enum class DeclType : uint32_t { Float1 = 0, Float2 = 1, Float3 = 2, Float4 = 3, Color = 4, UByte4 = 5, Short2 = 6, Short4 = 7 };
// One input register of stream 0, in the order the vertex holds them.
struct VertexElement {
    uint32_t reg = 0;  // v0..v15
    DeclType type = DeclType::Float3;
};
uint32_t DeclTypeSize(DeclType type);

// The bottom layer's matrix, colour and viewport, under the device's names.
using math::ColorValue;
using math::Inverse;
using math::LookAtLH;
using math::Matrix;
using math::OrthoLH;
using math::PackColor;
using math::PerspectiveFovLH;
using math::Scaling;
using math::Translation;
using math::Transpose;
using math::UnpackColor;
using math::Viewport;

struct Vector3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vector3&) const = default;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
    bool operator==(const Material&) const = default;
};

// A light as the device takes it (104 bytes in stored records, in this field order).
struct Light {
    LightType type = LightType::Directional;
    ColorValue diffuse, specular, ambient;
    Vector3 position, direction;
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
    bool operator==(const Light&) const = default;
};

// The 104-byte stored form of a light: type, diffuse, specular, ambient, position, direction,
// range, falloff, attenuation 0..2, theta, phi; 32-bit little-endian fields in that order. The
// type is kept as stored, so a bad one is refused later by the device.
constexpr size_t kLightRecordSize = 104;
Light LoadLight(std::span<const uint8_t, kLightRecordSize> bytes);
void StoreLight(const Light& light, std::span<uint8_t, kLightRecordSize> bytes);

// 256 entries per channel, 0..65535, applied to the presented image.
struct GammaRamp {
    std::array<uint16_t, 256> red{}, green{}, blue{};
    static GammaRamp Identity();
    bool operator==(const GammaRamp&) const = default;
};

// An 8-bit RGBA image, top row first.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // The pixel at (x, y) as A8R8G8B8; 0 outside the image.
    uint32_t At(uint32_t x, uint32_t y) const;
};

}  // namespace orv::gfx

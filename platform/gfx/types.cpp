// platform/gfx/types.cpp
#include "platform/gfx/types.h"

#include "platform/little_endian.h"
#include "platform/mesh/fvf.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::gfx {

// Only the five DXT formats count as block-compressed; every other value, Unknown included, gives
// false.
bool IsCompressed(Format format) {
    switch (format) {
    case Format::Dxt1: case Format::Dxt2: case Format::Dxt3: case Format::Dxt4: case Format::Dxt5:
        return true;
    default:
        return false;
    }
}

// The six uncompressed 16- and 32-bit RGB layouts plus every compressed format; R8G8B8 is left
// out, which matches RowPitch giving 0 for it.
bool IsColorTextureFormat(Format format) {
    switch (format) {
    case Format::A8R8G8B8: case Format::X8R8G8B8: case Format::R5G6B5: case Format::X1R5G5B5:
    case Format::A1R5G5B5: case Format::A4R4G4B4:
        return true;
    default:
        return IsCompressed(format);
    }
}

bool IsDepthFormat(Format format) {
    switch (format) {
    case Format::D32: case Format::D15S1: case Format::D24S8: case Format::D24X8: case Format::D24X4S4:
    case Format::D16:
        return true;
    default:
        return false;
    }
}

// Uncompressed formats give bytes per pixel times width. Compressed formats count 4x4 blocks
// across, rounding up and never fewer than one, at 8 bytes per DXT1 block and 16 for the others.
// For example, width 10 in DXT5 is 3 blocks, or 48 bytes, and width 0 in DXT1 still gives 8.
uint32_t RowPitch(Format format, uint32_t width) {
    switch (format) {
    case Format::A8R8G8B8: case Format::X8R8G8B8:
        return width * 4;
    case Format::R5G6B5: case Format::X1R5G5B5: case Format::A1R5G5B5: case Format::A4R4G4B4:
        return width * 2;
    case Format::Dxt1:
        return std::max(1u, (width + 3) / 4) * 8;
    case Format::Dxt2: case Format::Dxt3: case Format::Dxt4: case Format::Dxt5:
        return std::max(1u, (width + 3) / 4) * 16;
    default:
        return 0;
    }
}

// Compressed heights round up to block rows with a minimum of one, so height 5 gives 2. Other
// formats return the height unchanged, even 0. RowPitch times RowCount is the byte size of one
// level.
uint32_t RowCount(Format format, uint32_t height) {
    return IsCompressed(format) ? std::max(1u, (height + 3) / 4) : height;
}

FvfLayout DecodeFvf(uint32_t fvf) {
    const mesh::VertexLayout v = mesh::LayoutOf(fvf);
    FvfLayout l;
    // The returned layout keeps valid false and every offset at -1 for any early return.
    if (v.stride == 0 || v.position < 0) return l;  // unusable, or no position: nothing can be drawn
    l.transformed = (fvf & Fvf::PositionMask) == Fvf::XyzRhw;
    // Pretransformed vertices that carry a normal are refused. The layout comes back with
    // transformed already set but valid still false.
    if (l.transformed && v.normal >= 0) return l;
    l.position = v.position;
    l.normal = v.normal;
    l.pointSize = v.pointSize;
    l.diffuse = v.diffuse;
    l.specular = v.specular;
    l.blendWeights = int(v.blendWeightCount);
    l.texCount = int(v.texCoordSets);
    // This writes texCoordSets entries into eight-slot arrays, so it relies on LayoutOf reporting
    // at most eight sets.
    for (uint32_t i = 0; i < v.texCoordSets; ++i) {
        l.texOffset[i] = v.texCoord[i];
        l.texComponents[i] = int(v.texCoordSize[i]);
    }
    l.stride = v.stride;
    l.valid = true;
    return l;
}

// Colour and UByte4 each pack four bytes, and Short2 holds two 16-bit values. A value outside the
// enum falls past the switch to 0.
uint32_t DeclTypeSize(DeclType type) {
    switch (type) {
    case DeclType::Float1: return 4;
    case DeclType::Float2: return 8;
    case DeclType::Float3: return 12;
    case DeclType::Float4: return 16;
    case DeclType::Color: return 4;
    case DeclType::UByte4: return 4;
    case DeclType::Short2: return 4;
    case DeclType::Short4: return 8;
    }
    return 0;
}

namespace {

// The float fields of a light after its type, in stored order.
std::array<float*, 25> LightFloats(Light& l) {
    // There are 4 x 3 colour floats, 3 + 3 vector floats and 7 scalars, which makes 25. After the
    // 4-byte type they span 4 + 25 x 4 = 104 bytes. Load and store share this one list, so their
    // field order cannot drift apart.
    return {&l.diffuse.r,  &l.diffuse.g,  &l.diffuse.b,  &l.diffuse.a,  &l.specular.r, &l.specular.g, &l.specular.b,
            &l.specular.a, &l.ambient.r,  &l.ambient.g,  &l.ambient.b,  &l.ambient.a,  &l.position.x, &l.position.y,
            &l.position.z, &l.direction.x, &l.direction.y, &l.direction.z, &l.range, &l.falloff, &l.attenuation0,
            &l.attenuation1, &l.attenuation2, &l.theta, &l.phi};
}

}  // namespace

Light LoadLight(std::span<const uint8_t, kLightRecordSize> bytes) {
    Light l;
    // The type is cast without a range check. Field i is read at byte 4 + 4i, so phi (i = 24) sits
    // at bytes 100..103.
    l.type = LightType(platform::LoadU32(bytes.data()));
    const auto fields = LightFloats(l);
    for (size_t i = 0; i < fields.size(); ++i) *fields[i] = platform::LoadF32(bytes.data() + 4 + 4 * i);
    return l;
}

void StoreLight(const Light& light, std::span<uint8_t, kLightRecordSize> bytes) {
    // LightFloats hands out non-const pointers, so it works on a copy. The copy is only read.
    Light l = light;
    platform::StoreU32(bytes.data(), uint32_t(l.type));
    const auto fields = LightFloats(l);
    for (size_t i = 0; i < fields.size(); ++i) platform::StoreF32(bytes.data() + 4 + 4 * i, *fields[i]);
}

GammaRamp GammaRamp::Identity() {
    GammaRamp g;
    // Multiplying by 257 spreads 0..255 over the full 16-bit range: 0 gives 0, 128 gives 32896 and
    // 255 gives 65535.
    for (int i = 0; i < 256; ++i) g.red[size_t(i)] = g.green[size_t(i)] = g.blue[size_t(i)] = uint16_t(i * 257);
    return g;
}

uint32_t Image::At(uint32_t x, uint32_t y) const {
    if (x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    // Stored bytes are R, G, B, A; they are reordered with alpha on top. For example, bytes (10,
    // 20, 30, 255) give 0xFF0A141E.
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

}  // namespace orv::gfx

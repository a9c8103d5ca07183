// platform/mesh/fvf.h
#pragma once

#include <cstdint>

namespace orv::mesh {

// Flexible vertex format bits, with the Direct3D 8 values that stored records and meshes use.
namespace fvf {
constexpr uint32_t kPositionMask = 0x00e;
constexpr uint32_t kXyz = 0x002;
constexpr uint32_t kXyzRhw = 0x004;
constexpr uint32_t kXyzB1 = 0x006;
constexpr uint32_t kXyzB2 = 0x008;
constexpr uint32_t kXyzB3 = 0x00a;
constexpr uint32_t kXyzB4 = 0x00c;
constexpr uint32_t kXyzB5 = 0x00e;
constexpr uint32_t kNormal = 0x010;
constexpr uint32_t kPointSize = 0x020;
constexpr uint32_t kDiffuse = 0x040;
constexpr uint32_t kSpecular = 0x080;
constexpr uint32_t kTexCountMask = 0xf00;
constexpr uint32_t kTexCountShift = 8;
constexpr uint32_t kLastBetaUByte4 = 0x1000;
constexpr uint32_t kMaxTexCoordSets = 8;

// Number of texture coordinate sets, as a format bit field (kTex0 .. kTex8).
constexpr uint32_t Tex(uint32_t count) { return count << kTexCountShift; }
constexpr uint32_t kTex1 = Tex(1);

// The size bits of texture coordinate set `set`: 2 components (the default, 0), 3, 4 or 1.
constexpr uint32_t TexCoordSize2(uint32_t) { return 0; }
constexpr uint32_t TexCoordSize3(uint32_t set) { return 1u << (set * 2 + 16); }
constexpr uint32_t TexCoordSize4(uint32_t set) { return 2u << (set * 2 + 16); }
constexpr uint32_t TexCoordSize1(uint32_t set) { return 3u << (set * 2 + 16); }
}  // namespace fvf

// Byte offsets of each component of a vertex in a given format; -1 for an absent component.
struct VertexLayout {
    uint32_t stride = 0;
    int32_t position = -1;
    int32_t blendWeights = -1;
    uint32_t blendWeightCount = 0;  // floats, including a packed index slot
    int32_t normal = -1;
    int32_t pointSize = -1;
    int32_t diffuse = -1;
    int32_t specular = -1;
    uint32_t texCoordSets = 0;
    int32_t texCoord[fvf::kMaxTexCoordSets] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t texCoordSize[fvf::kMaxTexCoordSets] = {};  // components per set
};

// The layout of `format`; stride 0 when the format is not a valid vertex format (more than eight
// texture coordinate sets, or unknown bits set).
VertexLayout LayoutOf(uint32_t format);

// The vertex size in bytes of `format`, 0 when it is not valid.
inline uint32_t VertexSize(uint32_t format) { return LayoutOf(format).stride; }

}  // namespace orv::mesh

// platform/mesh/mesh.cpp
#include "platform/mesh/mesh.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace orv::mesh {

// Components follow a fixed order: position, blend weights, normal, point size, diffuse, specular,
// then the texture sets, each at the sum of the sizes before it; e.g. kXyz | kNormal | kTex1 gives
// position 0, normal 12, set 0 at 24 and stride 32.
VertexLayout LayoutOf(uint32_t format) {
    VertexLayout layout;
    constexpr uint32_t kKnownBits = fvf::kPositionMask | fvf::kNormal | fvf::kPointSize | fvf::kDiffuse |
                                    fvf::kSpecular | fvf::kTexCountMask | fvf::kLastBetaUByte4 | 0xffff0000u;
    // Unknown bits give a default layout with stride 0; the top 16 bits are accepted because they
    // hold the texture coordinate sizes.
    if (format & ~kKnownBits) return {};
    uint32_t offset = 0;
    const uint32_t position = format & fvf::kPositionMask;
    if (position != 0) {
        layout.position = 0;
        // A transformed position carries a fourth float, so it takes 16 bytes.
        if (position == fvf::kXyzRhw) {
            offset = 16;
        } else {
            offset = 12;
            if (position >= fvf::kXyzB1) {
                layout.blendWeights = 12;
                layout.blendWeightCount = (position - fvf::kXyz) / 2;
                offset += 4 * layout.blendWeightCount;
            }
        }
    }
    if (format & fvf::kNormal) {
        layout.normal = int32_t(offset);
        offset += 12;
    }
    if (format & fvf::kPointSize) {
        layout.pointSize = int32_t(offset);
        offset += 4;
    }
    if (format & fvf::kDiffuse) {
        layout.diffuse = int32_t(offset);
        offset += 4;
    }
    if (format & fvf::kSpecular) {
        layout.specular = int32_t(offset);
        offset += 4;
    }
    layout.texCoordSets = (format & fvf::kTexCountMask) >> fvf::kTexCountShift;
    // The four-bit count can reach 15; a count above 8 would index past texCoord, so it is
    // refused.
    if (layout.texCoordSets > fvf::kMaxTexCoordSets) return {};
    // Two size bits per set, starting at bit 16: values 0, 1, 2 and 3 mean 2, 3, 4 and 1 floats,
    // matching the fvf::TexCoordSize helpers.
    static constexpr uint32_t kSizes[4] = {2, 3, 4, 1};
    for (uint32_t set = 0; set < layout.texCoordSets; ++set) {
        layout.texCoord[set] = int32_t(offset);
        layout.texCoordSize[set] = kSizes[(format >> (set * 2 + 16)) & 3];
        offset += 4 * layout.texCoordSize[set];
    }
    // A format with no component at all also ends with stride 0, which Create refuses.
    layout.stride = offset;
    return layout;
}

// The limits are checked before any allocation, and the buffer sizes are multiplied in size_t;
// every buffer starts zeroed, so components never written read as 0.
Result<Mesh> Mesh::Create(uint32_t faceCount, uint32_t vertexCount, uint32_t format) {
    const VertexLayout layout = LayoutOf(format);
    if (layout.stride == 0) return Error{"invalid vertex format 0x" + std::to_string(format)};
    if (faceCount > kMaxFaces || vertexCount > kMaxVertices)
        return Error{"mesh of " + std::to_string(faceCount) + " faces and " + std::to_string(vertexCount) +
                     " vertices is above the limits"};
    Mesh mesh;
    mesh.format_ = format;
    mesh.layout_ = layout;
    mesh.vertexCount_ = vertexCount;
    mesh.vertices_.assign(size_t(vertexCount) * layout.stride, 0);
    mesh.indices_.assign(size_t(faceCount) * 3, 0);
    mesh.attributes_.assign(faceCount, 0);
    return mesh;
}

namespace {

// memcpy reads the floats without needing the byte buffer to be float-aligned.
template <int N>
glm::vec<N, float> LoadFloats(const uint8_t* p) {
    glm::vec<N, float> v;
    std::memcpy(&v[0], p, sizeof(float) * N);
    return v;
}

}  // namespace

// None of the accessors checks v, so callers keep it below the vertex count; a component the
// format lacks reads as zero, and writing to it does nothing.
glm::vec3 Mesh::Position(uint32_t v) const {
    if (layout_.position < 0) return glm::vec3(0.0f);
    return LoadFloats<3>(&vertices_[size_t(v) * layout_.stride + uint32_t(layout_.position)]);
}

void Mesh::SetPosition(uint32_t v, const glm::vec3& p) {
    if (layout_.position >= 0) std::memcpy(&vertices_[size_t(v) * layout_.stride + uint32_t(layout_.position)], &p[0], 12);
}

glm::vec3 Mesh::Normal(uint32_t v) const {
    if (layout_.normal < 0) return glm::vec3(0.0f);
    return LoadFloats<3>(&vertices_[size_t(v) * layout_.stride + uint32_t(layout_.normal)]);
}

void Mesh::SetNormal(uint32_t v, const glm::vec3& n) {
    if (layout_.normal >= 0) std::memcpy(&vertices_[size_t(v) * layout_.stride + uint32_t(layout_.normal)], &n[0], 12);
}

// A format without diffuse reads as 0xffffffff, all four channels at 255.
uint32_t Mesh::Diffuse(uint32_t v) const {
    if (layout_.diffuse < 0) return 0xffffffffu;
    uint32_t c;
    std::memcpy(&c, &vertices_[size_t(v) * layout_.stride + uint32_t(layout_.diffuse)], 4);
    return c;
}

void Mesh::SetDiffuse(uint32_t v, uint32_t argb) {
    if (layout_.diffuse >= 0) std::memcpy(&vertices_[size_t(v) * layout_.stride + uint32_t(layout_.diffuse)], &argb, 4);
}

// Only the set's own component count is copied, and the rest stays 0, so a two-component set reads
// (u, v, 0, 0).
glm::vec4 Mesh::TexCoord(uint32_t v, uint32_t set) const {
    glm::vec4 t(0.0f);
    if (set < layout_.texCoordSets)
        std::memcpy(&t[0], &vertices_[size_t(v) * layout_.stride + uint32_t(layout_.texCoord[set])],
                    4 * layout_.texCoordSize[set]);
    return t;
}

void Mesh::SetTexCoord(uint32_t v, uint32_t set, const glm::vec4& t) {
    if (set < layout_.texCoordSets)
        std::memcpy(&vertices_[size_t(v) * layout_.stride + uint32_t(layout_.texCoord[set])], &t[0],
                    4 * layout_.texCoordSize[set]);
}

// The clone keeps the faces, attributes and attribute table; each component both formats hold is
// copied at its own offset in each, as many bytes as the smaller holds, and anything only the new
// format has stays zero.
Result<Mesh> Mesh::CloneFvf(uint32_t format) const {
    auto created = Create(FaceCount(), vertexCount_, format);
    if (!created) return created;
    Mesh& out = *created;
    out.indices_ = indices_;
    out.attributes_ = attributes_;
    out.attributeTable_ = attributeTable_;
    const VertexLayout& a = layout_;
    const VertexLayout& b = out.layout_;
    struct Copy { int32_t from, to; uint32_t bytes; };
    std::vector<Copy> copies;
    auto add = [&](int32_t from, int32_t to, uint32_t bytes) {
        if (from >= 0 && to >= 0 && bytes > 0) copies.push_back({from, to, bytes});
    };
    // The fourth position float is copied only when both formats are transformed; otherwise 12
    // bytes move.
    const bool sameRhw = (format_ & fvf::kPositionMask) == fvf::kXyzRhw;
    const bool toRhw = (format & fvf::kPositionMask) == fvf::kXyzRhw;
    add(a.position, b.position, sameRhw && toRhw ? 16 : 12);
    add(a.blendWeights, b.blendWeights, 4 * std::min(a.blendWeightCount, b.blendWeightCount));
    add(a.normal, b.normal, 12);
    add(a.pointSize, b.pointSize, 4);
    add(a.diffuse, b.diffuse, 4);
    add(a.specular, b.specular, 4);
    for (uint32_t set = 0; set < std::min(a.texCoordSets, b.texCoordSets); ++set)
        add(a.texCoord[set], b.texCoord[set], 4 * std::min(a.texCoordSize[set], b.texCoordSize[set]));
    for (uint32_t v = 0; v < vertexCount_; ++v) {
        const uint8_t* src = &vertices_[size_t(v) * a.stride];
        uint8_t* dst = &out.vertices_[size_t(v) * b.stride];
        for (const Copy& c : copies) std::memcpy(dst + c.to, src + c.from, c.bytes);
        // A diffuse the source lacks is set to 0xffffffff, the value Diffuse gives for a format
        // without one, so the colour that is read does not change.
        if (b.diffuse >= 0 && a.diffuse < 0) out.SetDiffuse(v, 0xffffffffu);
    }
    return created;
}

// With no vertices the result stays empty; a format without a position adds the origin once for
// each vertex.
Bounds Mesh::ComputeBounds() const {
    Bounds bounds = Bounds::Empty();
    for (uint32_t v = 0; v < vertexCount_; ++v) bounds.Add(Position(v));
    return bounds;
}

// remap[f] is the old index of the face now at f; when the attributes are already sorted it stays
// the identity, but the table is rebuilt either way.
std::vector<uint32_t> Mesh::AttributeSort() {
    const uint32_t faces = FaceCount();
    std::vector<uint32_t> remap(faces);
    std::iota(remap.begin(), remap.end(), 0u);
    if (!std::is_sorted(attributes_.begin(), attributes_.end())) Reorder(remap);
    BuildAttributeTable();
    return remap;
}

// The stable sort keeps faces of equal attribute in their old order; remap must come in as the
// identity for remap[f] to name the old face. New arrays are filled, then moved in.
void Mesh::Reorder(std::vector<uint32_t>& remap) {
    const uint32_t faces = FaceCount();
    std::stable_sort(remap.begin(), remap.end(),
                     [&](uint32_t a, uint32_t b) { return attributes_[a] < attributes_[b]; });
    std::vector<uint32_t> indices(indices_.size());
    std::vector<uint32_t> attributes(faces);
    for (uint32_t f = 0; f < faces; ++f) {
        std::copy_n(&indices_[size_t(remap[f]) * 3], 3, &indices[size_t(f) * 3]);
        attributes[f] = attributes_[remap[f]];
    }
    indices_ = std::move(indices);
    attributes_ = std::move(attributes);
}

// Each run of equal attributes becomes one range; after AttributeSort each id has one run, but
// unsorted faces can give an id several. E.g. attributes 0, 0, 1 give faces 0 to 1 and face 2.
void Mesh::BuildAttributeTable() {
    const uint32_t faces = FaceCount();
    attributeTable_.clear();
    for (uint32_t f = 0; f < faces;) {
        AttributeRange range;
        range.attribId = attributes_[f];
        range.faceStart = f;
        while (f < faces && attributes_[f] == range.attribId) ++f;
        range.faceCount = f - range.faceStart;
        // The vertices the subset uses, in one sweep over its indices.
        uint32_t low = UINT32_MAX, high = 0;
        for (size_t i = size_t(range.faceStart) * 3, end = size_t(f) * 3; i < end; ++i) {
            low = std::min(low, indices_[i]);
            high = std::max(high, indices_[i]);
        }
        // Every run holds at least one face, so low and high are always set; indices 4, 5 and 6
        // give vertexStart 4 and vertexCount 3.
        range.vertexStart = low;
        range.vertexCount = high - low + 1;
        attributeTable_.push_back(range);
    }
}

// The first range with the id is returned; an unknown id gives a range that holds the id and zeros
// in every other field.
AttributeRange Mesh::Subset(uint32_t attribId) const {
    for (const AttributeRange& range : attributeTable_)
        if (range.attribId == attribId) return range;
    return AttributeRange{attribId, 0, 0, 0, 0};
}

}  // namespace orv::mesh

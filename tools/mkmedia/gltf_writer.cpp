// tools/mkmedia/gltf_writer.cpp
#include "tools/mkmedia/gltf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>

#include "platform/json_text.h"

namespace orv::mkmedia {
namespace {

using platform::JsonQuoted;

// %.9g gives enough significant digits for a float to round-trip and prints no trailing zeros, so
// 0.5 becomes "0.5".
std::string Num(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    return text;
}

// Base64 with '=' padding: every 3 bytes become 4 digits, and a lone final byte becomes two digits
// and "==", so {0x4D} gives "TQ==".
std::string Base64(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Missing bytes of the last group count as zero.
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Left-handed row-vector values into glTF's right-handed column-vector ones: z mirrored.
glm::vec3 Mirror(const glm::vec3& v) { return {v.x, v.y, -v.z}; }
std::string MatrixJson(const math::Matrix& m) {
    // Column-major storage of the column-vector matrix is the row-vector matrix row by row;
    // mirroring z negates the entries with exactly one index 2.
    std::string out = "[";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out += (r || c ? "," : "") + Num(m.m[r][c] * ((r == 2) != (c == 2) ? -1.0f : 1.0f));
    return out + "]";
}

class Writer {
public:
    // Holds spec by reference, so the spec must outlive the Writer. Json appends to every list, so
    // each Writer is meant for one Json call.
    explicit Writer(const GltfSpec& spec) : spec_(spec) {}

    // The JSON, with the buffer named by `bufferUri` (empty: the GLB chunk).
    std::string Json(const std::string& bufferUri) {
        // Nodes come first, so nodeIndex_ is complete before skins and clips look up joint and
        // target names; at() throws for an unknown name.
        for (const GltfNodeSpec& root : spec_.roots) rootIndices_.push_back(AddNode(root));
        // AddNode numbered the skins with skinned_.size(), which matches the order in which they
        // are appended here.
        for (const auto& [skinNode, mesh] : skinned_) AddSkin(skinNode, *mesh);
        for (const GltfClipSpec& clip : spec_.clips) AddClip(clip);
        for (const auto& image : spec_.images) {
            // A target of -1 means the view gets no "target" field.
            const uint32_t view = View(image.data(), image.size(), -1);
            images_.push_back("{\"bufferView\":" + std::to_string(view) + ",\"mimeType\":\"image/png\"}");
        }
        std::string j = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"mkmedia\"},\"scene\":0,\"scenes\":[{\"nodes\":[";
        for (size_t i = 0; i < rootIndices_.size(); ++i) j += (i ? "," : "") + std::to_string(rootIndices_[i]);
        j += "]}]";
        j += List("nodes", nodes_) + List("meshes", meshes_) + List("materials", materials_) + List("skins", skins_) +
             List("animations", animations_) + List("accessors", accessors_) + List("bufferViews", views_);
        if (!images_.empty())
            j += List("images", images_) + ",\"textures\":[{\"source\":0,\"sampler\":0}],\"samplers\":[{\"magFilter\":9729,\"minFilter\":9729}]";
        // byteLength is read after all views, including their alignment padding, have been
        // appended.
        j += ",\"buffers\":[{\"byteLength\":" + std::to_string(buffer_.size());
        if (!bufferUri.empty()) j += ",\"uri\":\"" + bufferUri + "\"";
        return j + "}]}";
    }
    const std::vector<uint8_t>& buffer() const { return buffer_; }

private:
    static std::string List(const char* name, const std::vector<std::string>& items) {
        if (items.empty()) return {};
        std::string out = std::string(",\"") + name + "\":[";
        for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
        return out + "]";
    }

    uint32_t View(const void* data, size_t size, int target) {
        while (buffer_.size() % 4) buffer_.push_back(0);
        const size_t offset = buffer_.size();
        buffer_.insert(buffer_.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        std::string v = "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(size);
        if (target > 0) v += ",\"target\":" + std::to_string(target);
        views_.push_back(v + "}");
        return uint32_t(views_.size() - 1);
    }

    // An accessor of `count` items of `type` ("VEC3", ...) of floats, or of unsigned ints/shorts.
    uint32_t Accessor(const std::vector<float>& values, const char* type, int components, bool minMax = false, int target = 34962) {
        // Floats are 4 bytes, so the view length is 4 * values.size(), and count is that number
        // divided by the components per element.
        const uint32_t view = View(values.data(), values.size() * 4, target);
        const size_t count = values.size() / components;
        std::string a = "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":5126,\"count\":" + std::to_string(count) +
                        ",\"type\":\"" + type + "\"";
        if (minMax) {
            std::string lo = "[", hi = "[";
            for (int c = 0; c < components; ++c) {
                // Seeds min and max with the first element, so values must not be empty. Bounds
                // are requested for POSITION and for animation times.
                float mn = values[c], mx = values[c];
                for (size_t i = 0; i < count; ++i) mn = std::min(mn, values[i * components + c]), mx = std::max(mx, values[i * components + c]);
                lo += (c ? "," : "") + Num(mn);
                hi += (c ? "," : "") + Num(mx);
            }
            a += ",\"min\":" + lo + "],\"max\":" + hi + "]";
        }
        accessors_.push_back(a + "}");
        return uint32_t(accessors_.size() - 1);
    }
    uint32_t IntAccessor(const std::vector<uint32_t>& values, const char* type, int target) {
        const uint32_t view = View(values.data(), values.size() * 4, target);
        accessors_.push_back("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":5125,\"count\":" +
                             std::to_string(values.size() / (std::string(type) == "SCALAR" ? 1 : 4)) + ",\"type\":\"" + type + "\"}");
        return uint32_t(accessors_.size() - 1);
    }
    uint32_t JointAccessor(const std::vector<uint16_t>& values) {
        const uint32_t view = View(values.data(), values.size() * 2, 34962);
        accessors_.push_back("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":5123,\"count\":" +
                             std::to_string(values.size() / 4) + ",\"type\":\"VEC4\"}");
        return uint32_t(accessors_.size() - 1);
    }

    uint32_t AddNode(const GltfNodeSpec& node) {
        const uint32_t index = uint32_t(nodes_.size());
        // Reserves the slot before recursing, so a parent's index is lower than its children's.
        // The slot is filled once the children's indices are known.
        nodes_.emplace_back();
        // With duplicate names, the later node wins in nodeIndex_.
        nodeIndex_[node.name] = index;
        std::string n = "{\"name\":";
        JsonQuoted(n, node.name);
        n += ",\"matrix\":" + MatrixJson(node.matrix);
        if (node.hasMesh) {
            n += ",\"mesh\":" + std::to_string(AddMesh(node.mesh));
            if (!node.mesh.skin.empty()) {
                n += ",\"skin\":" + std::to_string(skinned_.size());
                // Keeps a pointer into spec_; AddSkin later reads the skin entries through it.
                skinned_.emplace_back(index, &node.mesh);
            }
        }
        std::vector<uint32_t> children;
        for (const GltfNodeSpec& child : node.children) children.push_back(AddNode(child));
        if (!children.empty()) {
            n += ",\"children\":[";
            for (size_t i = 0; i < children.size(); ++i) n += (i ? "," : "") + std::to_string(children[i]);
            n += "]";
        }
        nodes_[index] = n + "}";
        return index;
    }

    uint32_t AddMesh(const MeshSpec& mesh) {
        std::vector<float> positions, normals, uvs;
        for (const glm::vec3& p : mesh.positions) {
            const glm::vec3 m = Mirror(p);
            positions.insert(positions.end(), {m.x, m.y, m.z});
        }
        std::vector<glm::vec3> perVertex(mesh.positions.size(), glm::vec3(0.0f));
        // glTF needs one normal per position. Each position takes the normal of the first face
        // corner that uses it, and a position that no face uses stays at zero.
        for (size_t f = 0; f < mesh.normalFaces.size() && f < mesh.faces.size(); ++f)
            for (size_t k = 0; k < mesh.faces[f].size() && k < mesh.normalFaces[f].size(); ++k)
                if (perVertex[mesh.faces[f][k]] == glm::vec3(0.0f)) perVertex[mesh.faces[f][k]] = mesh.normals[mesh.normalFaces[f][k]];
        for (const glm::vec3& n : perVertex) {
            const glm::vec3 m = Mirror(n);
            normals.insert(normals.end(), {m.x, m.y, m.z});
        }
        for (const glm::vec2& t : mesh.texCoords) uvs.insert(uvs.end(), {t.x, t.y});
        std::string attributes = "{\"POSITION\":" + std::to_string(Accessor(positions, "VEC3", 3, true));
        if (!mesh.normals.empty()) attributes += ",\"NORMAL\":" + std::to_string(Accessor(normals, "VEC3", 3));
        if (!uvs.empty()) attributes += ",\"TEXCOORD_0\":" + std::to_string(Accessor(uvs, "VEC2", 2));
        if (!mesh.skin.empty()) {
            // Up to four bones per vertex, weights normalized.
            std::vector<uint16_t> joints(mesh.positions.size() * 4, 0);
            std::vector<float> weights(mesh.positions.size() * 4, 0.0f);
            std::vector<int> used(mesh.positions.size(), 0);
            for (size_t b = 0; b < mesh.skin.size(); ++b)
                for (size_t i = 0; i < mesh.skin[b].vertices.size(); ++i) {
                    const uint32_t v = mesh.skin[b].vertices[i];
                    if (used[v] >= 4) continue;
                    joints[v * 4 + used[v]] = uint16_t(b);
                    weights[v * 4 + used[v]++] = mesh.skin[b].weights[i];
                }
            for (size_t v = 0; v < mesh.positions.size(); ++v) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += weights[v * 4 + k];
                // Rescales the weights to sum to 1, so 0.3 and 0.3 become 0.5 each; a vertex whose
                // weights are all zero stays zero.
                for (int k = 0; k < 4 && sum > 0; ++k) weights[v * 4 + k] /= sum;
            }
            attributes += ",\"JOINTS_0\":" + std::to_string(JointAccessor(joints));
            attributes += ",\"WEIGHTS_0\":" + std::to_string(Accessor(weights, "VEC4", 4));
        }
        attributes += "}";
        // One primitive per material; triangles reversed, as glTF's front faces turn the other way.
        std::string primitives;
        // A mesh with no materials still gets one primitive, with no material.
        const size_t materialCount = std::max<size_t>(1, mesh.materials.size());
        for (size_t m = 0; m < materialCount; ++m) {
            std::vector<uint32_t> indices;
            for (size_t f = 0; f < mesh.faces.size(); ++f) {
                if (!mesh.faceMaterials.empty() && mesh.faceMaterials[f] != m) continue;
                const auto& poly = mesh.faces[f];
                // Fan triangulation with the winding reversed: a quad (0,1,2,3) becomes (0,2,1)
                // and (0,3,2).
                for (size_t k = 1; k + 1 < poly.size(); ++k) indices.insert(indices.end(), {poly[0], poly[k + 1], poly[k]});
            }
            // A material that no face uses produces neither a primitive nor a material entry.
            if (indices.empty()) continue;
            primitives += primitives.empty() ? "" : ",";
            primitives += "{\"attributes\":" + attributes + ",\"indices\":" + std::to_string(IntAccessor(indices, "SCALAR", 34963));
            // Each primitive appends its own material entry, so equal materials are written once
            // per use.
            if (m < mesh.materials.size()) primitives += ",\"material\":" + std::to_string(AddMaterial(mesh.materials[m]));
            primitives += "}";
        }
        std::string out = "{\"name\":";
        JsonQuoted(out, mesh.name);
        meshes_.push_back(out + ",\"primitives\":[" + primitives + "]}");
        return uint32_t(meshes_.size() - 1);
    }

    uint32_t AddMaterial(const MaterialSpec& m) {
        std::string out = "{\"name\":";
        JsonQuoted(out, m.name);
        out += ",\"pbrMetallicRoughness\":{\"baseColorFactor\":[" + Num(m.faceColor.r) + "," + Num(m.faceColor.g) + "," +
               Num(m.faceColor.b) + "," + Num(m.faceColor.a) + "],\"metallicFactor\":0,\"roughnessFactor\":1";
        // The texture is referenced only when the spec carries at least one image.
        if (!m.texture.empty() && !spec_.images.empty()) out += ",\"baseColorTexture\":{\"index\":0}";
        out += "},\"emissiveFactor\":[" + Num(m.emissive.r) + "," + Num(m.emissive.g) + "," + Num(m.emissive.b) + "]}";
        materials_.push_back(out);
        return uint32_t(materials_.size() - 1);
    }

    void AddSkin(uint32_t node, const MeshSpec& mesh) {
        (void)node;
        std::vector<float> inverse;
        std::string joints;
        for (size_t b = 0; b < mesh.skin.size(); ++b) {
            const math::Matrix& m = mesh.skin[b].offset;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) inverse.push_back(m.m[r][c] * ((r == 2) != (c == 2) ? -1.0f : 1.0f));
            // The joint order equals the skin-entry order, which is what the JOINTS_0 values
            // written in AddMesh index.
            joints += (b ? "," : "") + std::to_string(nodeIndex_.at(mesh.skin[b].bone));
        }
        skins_.push_back("{\"inverseBindMatrices\":" + std::to_string(Accessor(inverse, "MAT4", 16, false, -1)) + ",\"joints\":[" + joints + "]}");
    }

    void AddClip(const GltfClipSpec& clip) {
        std::string samplers, channels;
        for (size_t c = 0; c < clip.channels.size(); ++c) {
            const GltfChannelSpec& channel = clip.channels[c];
            std::vector<float> times, values;
            for (const auto& [tick, q] : channel.rotations) {
                // Ticks become times by dividing by 4800, so tick 9600 becomes 2.0.
                times.push_back(float(tick) / 4800.0f);
                // .X stores the conjugate of the left-handed rotation; mirrored back: (x, y, -z, w).
                values.insert(values.end(), {q.x, q.y, -q.z, q.w});
            }
            samplers += (c ? "," : "") + std::string("{\"input\":") + std::to_string(Accessor(times, "SCALAR", 1, true, -1)) +
                        ",\"output\":" + std::to_string(Accessor(values, "VEC4", 4, false, -1)) + ",\"interpolation\":\"LINEAR\"}";
            // Sampler c drives channel c one to one, and only rotations are animated.
            channels += (c ? "," : "") + std::string("{\"sampler\":") + std::to_string(c) + ",\"target\":{\"node\":" +
                        std::to_string(nodeIndex_.at(channel.node)) + ",\"path\":\"rotation\"}}";
        }
        std::string out = "{\"name\":";
        JsonQuoted(out, clip.name);
        animations_.push_back(out + ",\"samplers\":[" + samplers + "],\"channels\":[" + channels + "]}");
    }

    const GltfSpec& spec_;
    std::vector<uint8_t> buffer_;
    std::vector<std::string> nodes_, meshes_, materials_, skins_, animations_, accessors_, views_, images_;
    std::vector<uint32_t> rootIndices_;
    std::map<std::string, uint32_t> nodeIndex_;
    std::vector<std::pair<uint32_t, const MeshSpec*>> skinned_;
};

}  // namespace

// Two passes: the probe only builds the binary buffer, then a fresh Writer runs the same steps on
// the same spec and embeds that buffer as a base64 data URI.
std::string WriteGltf(const GltfSpec& spec) {
    Writer probe(spec);
    (void)probe.Json("");
    Writer writer(spec);
    return writer.Json("data:application/octet-stream;base64," + Base64(probe.buffer()));
}

// GLB layout: a 12-byte header (magic, version 2, total length), then a JSON chunk padded with
// spaces and a BIN chunk padded with zeros, each preceded by its length and type.
std::vector<uint8_t> WriteGlb(const GltfSpec& spec) {
    Writer writer(spec);
    std::string json = writer.Json("");
    while (json.size() % 4) json += ' ';
    std::vector<uint8_t> bin = writer.buffer();
    while (bin.size() % 4) bin.push_back(0);
    std::vector<uint8_t> out;
    // Appends v as four little-endian bytes.
    const auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    u32(2);
    // The total length is the 12-byte header, two 8-byte chunk headers and both payloads, so 100
    // bytes of JSON and 64 of BIN give 192.
    u32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    u32(uint32_t(json.size()));
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), json.begin(), json.end());
    u32(uint32_t(bin.size()));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

}  // namespace orv::mkmedia

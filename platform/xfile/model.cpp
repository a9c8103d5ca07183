// platform/xfile/model.cpp
#include "platform/xfile/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/file_io.h"
#include "platform/math/color.h"

namespace orv::xfile {
namespace {

static_assert(sizeof(glm::vec3) == 3 * sizeof(float) && sizeof(glm::vec2) == 2 * sizeof(float),
              "vectors are read as packed floats");

// Compares two names byte by byte, ignoring ASCII case, with each char cast to uint8_t before
// std::tolower so that bytes above 127 never reach it as negative values. Template names are
// matched this way for Material and TextureFilename, and exactly everywhere else.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

// Names an object in error messages: "Mesh 'body'" for a named object, just "Mesh" for an unnamed
// one.
std::string Describe(const DataObject& object) {
    return object.name.empty() ? object.templateName : object.templateName + " '" + object.name + "'";
}

// A polygon's corners: where they start in a corner array, and how many there are.
struct Polygon {
    // Index of the polygon's first corner in the corner vector that ReadIndexLists appends to, so
    // it stays valid when that vector is later copied or trimmed.
    uint32_t first = 0;
    uint32_t count = 0;
};

// Stores N numbers as the floats of a vertex component.
template <int N>
void StoreFloats(uint8_t* to, const double* from) {
    // The doubles are narrowed into a local array and copied with memcpy, so the destination bytes
    // inside an interleaved vertex need no float alignment.
    float f[N];
    for (int i = 0; i < N; ++i) f[i] = float(from[i]);
    std::memcpy(to, f, sizeof f);
}

// Converts the integers v[0..n) to indices below `limit` into `out`; the position of the first
// that is negative or too big, or `n` when all are indices.
size_t ToIndices(const double* v, size_t n, uint32_t limit, uint32_t* out) {
    // The negated test also rejects NaN. With limit 4, the values 0, 3, 4 stop at position 2,
    // because 4 is not below 4; fractional values are not rejected here, so callers first bound n
    // to the run of Integer-kind values.
    const double bound = double(limit);
    for (size_t i = 0; i < n; ++i) {
        if (!(v[i] >= 0 && v[i] < bound)) return i;
        out[i] = uint32_t(v[i]);
    }
    return n;
}

// Reads an object's values in order, checking each against what is left and its kind. The first
// problem is kept; later reads give zeros, so callers check ok() before loops that allocate.
class Cursor {
public:
    // Keeps a reference to the object, whose values must outlive the cursor. The flat double array
    // and the kind cursor are indexed by the same value positions.
    Cursor(const DataObject& object) : object_(object), numbers_(object.values.Numbers()), kinds_(object.values) {}

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Values not yet consumed, counted from pos_; Count and Numbers measure requests against it.
    size_t Remaining() const { return object_.values.size() - pos_; }

    // Accepts only Integer-kind values in 0..4294967295, so 4294967296, -1 or 2.0 stored as a
    // float all fail; the value is still consumed, so pos_ advances either way.
    uint32_t Int(const char* what) {
        const auto at = Take(what);
        if (!at) return 0;
        const double x = numbers_[*at];
        if (kinds_.At(*at) != Value::Kind::Integer || x < 0 || x > 4294967295.0) {
            Fail(std::string(what) + " is not a non-negative integer");
            return 0;
        }
        return uint32_t(x);
    }

    // Integers and floats are both accepted and narrowed to float; only a string fails.
    float Float(const char* what) {
        const auto at = Take(what);
        if (!at) return 0.0f;
        if (kinds_.At(*at) == Value::Kind::String) {
            Fail(std::string(what) + " is not a number");
            return 0.0f;
        }
        return float(numbers_[*at]);
    }

    // Copies the text out of the object's string table, resolved through DataObject::String.
    std::string String(const char* what) {
        const auto at = Take(what);
        if (!at) return {};
        if (kinds_.At(*at) != Value::Kind::String) {
            Fail(std::string(what) + " is not a string");
            return {};
        }
        return std::string(object_.String(object_.values[*at]));
    }

    // A count of items of `valuesEach` values each, checked against the values left.
    uint32_t Count(const char* what, uint32_t valuesEach) {
        // The product is taken in 64 bits so a huge count cannot wrap. For example, nVertices 4
        // with 3 values each needs 12 values left after the count itself, which Int has already
        // consumed.
        const uint32_t n = Int(what);
        if (ok() && uint64_t(n) * valuesEach > Remaining()) {
            Fail(std::string(what) + " is " + std::to_string(n) + ", but only " + std::to_string(Remaining()) +
                 " values follow");
            return 0;
        }
        return n;
    }

    // The next `n` values, checked to be numbers, where the object holds them; null with the
    // problem kept when they are not.
    const double* Numbers(size_t n, const char* what) {
        // Gives a pointer into the object's own number array rather than a copy, so it stays valid
        // only as long as the DataObject does. Nothing is consumed on failure.
        if (!ok()) return nullptr;
        if (n > Remaining()) return Fail(std::string("too few values: ") + what + " is missing"), nullptr;
        // Find gives the first String-kind position in the range, or the range end when there is
        // none.
        if (kinds_.Find(pos_, pos_ + n, Value::Kind::String) != pos_ + n) return Fail(std::string(what) + " is not a number"), nullptr;
        pos_ += n;
        return numbers_ + pos_ - n;
    }

    // `count` lists of a length and that many indices below `limit` (polygons): each list's place
    // in `lists`, the indices appended to `items`. `item` names what the indices pick.
    void ReadIndexLists(uint32_t count, uint32_t limit, std::vector<Polygon>& lists, std::vector<uint32_t>& items,
                        const char* item) {
        // Scans with a local position and only commits it to pos_ after every list has been read,
        // so a failure leaves pos_ where it was.
        if (!ok()) return;
        const size_t size = object_.values.size();
        size_t pos = pos_;
        lists.resize(count);
        // The indices cannot outnumber the values left: room for that many, trimmed to what was
        // written on every way out.
        const size_t start = items.size();
        // Sizing items once, up front, means that `out` and items.data() cannot move while the
        // loop writes through the raw pointer; nothing in the loop may resize items.
        items.resize(start + (size - pos));
        uint32_t* out = items.data() + start;
        // Every return path calls this trim. Indices written for a list that then failed lie past
        // `out`, so they are dropped.
        const auto finish = [&] { items.resize(size_t(out - items.data())); };
        for (uint32_t f = 0; f < count;) {
            // Runs of equal lists go together; a list that does not fit one is read alone below,
            // which tells what is wrong with it.
            if (const size_t done = ReadEqualLists(pos, count - f, limit, lists.data() + f, out, items.data()); done > 0) {
                // Every list in the run has the first list's length. Ten triangles, for example,
                // give done 10 with 3 at numbers_[pos], so pos moves by 10 × 4 = 40 values.
                pos += done * (size_t(numbers_[pos]) + 1);
                f += uint32_t(done);
                continue;
            }
            // This point is reached only when the fast path read nothing, so a list here is either
            // the start of a run of another length or a list with a problem to report.
            if (pos >= size) return finish(), Fail("too few values: nFaceVertexIndices is missing");
            const double length = numbers_[pos];
            if (kinds_.At(pos) != Value::Kind::Integer || length < 0)
                return finish(), Fail("nFaceVertexIndices is not a non-negative integer");
            ++pos;
            // The length is checked as a double before it is cast to uint32_t, so a count larger
            // than the values left, or beyond 32 bits, is reported instead of being truncated.
            if (length > double(size - pos))
                return finish(), Fail("nFaceVertexIndices is " + std::to_string(uint64_t(length)) + ", but only " +
                                      std::to_string(size - pos) + " values follow");
            const uint32_t n = uint32_t(length);
            // The place is recorded before the indices are validated; on failure the caller sees
            // the error and does not use `lists`.
            lists[f] = {uint32_t(out - items.data()), n};
            // Only the leading run of Integer-kind values goes to ToIndices; a float or string in
            // the list shortens this run and is reported below.
            const size_t integers = kinds_.FindOther(pos, pos + n, Value::Kind::Integer) - pos;
            const size_t bad = ToIndices(numbers_ + pos, integers, limit, out);
            if (bad < integers) {
                finish();
                // A negative index is reported as not being an integer index. A too-large one
                // names the face, for example "face 5 uses vertex 9 of 8".
                if (numbers_[pos + bad] < 0) return Fail("faceVertexIndices is not a non-negative integer");
                return Fail("face " + std::to_string(f) + " uses " + item + " " + std::to_string(uint64_t(numbers_[pos + bad])) +
                            " of " + std::to_string(limit));
            }
            // The run of integers ended inside the list, so some value in it is a float or a
            // string.
            if (integers < n) return finish(), Fail("faceVertexIndices is not a non-negative integer");
            out += n;
            pos += n;
            ++f;
        }
        finish();
        pos_ = pos;
    }

    // `n` integers below `limit` (one per face), read in one sweep into `out` (room for `n`);
    // false with the problem kept when one is missing, not an integer or out of range. `member`
    // names the values, `item` what they pick.
    bool ReadFaceIndices(uint32_t* out, size_t n, uint32_t limit, const char* member, const char* item) {
        // Unlike ReadIndexLists, this writes straight into the caller's buffer, which may be left
        // partly filled when it fails.
        if (!ok()) return false;
        if (n > Remaining()) return Fail(std::string("too few values: ") + member + " is missing"), false;
        const size_t integers = kinds_.FindOther(pos_, pos_ + n, Value::Kind::Integer) - pos_;
        const double* v = numbers_ + pos_;
        const size_t bad = ToIndices(v, integers, limit, out);
        if (bad < integers) {
            // Values that could never be a uint32_t get the member-type message. Values that
            // merely reach the limit name the face, for example "face 2 uses material 3 of 3".
            if (v[bad] < 0 || v[bad] > 4294967295.0) return Fail(std::string(member) + " is not a non-negative integer"), false;
            return Fail("face " + std::to_string(bad) + " uses " + item + " " + std::to_string(uint64_t(v[bad])) + " of " +
                        std::to_string(limit)), false;
        }
        if (integers < n) return Fail(std::string(member) + " is not a non-negative integer"), false;
        pos_ += n;
        return true;
    }

    // Reads one value per element, in the order Matrix::Elements() gives. After a failure the
    // remaining elements become 0.
    Matrix ReadMatrix(const char* what) {
        Matrix m;
        for (float& f : m.Elements()) f = Float(what);
        return m;
    }

    // Only the first message is kept, so the follow-on failures that zero values cause later
    // cannot hide the real cause.
    void Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }

private:
    // Reads lists from `pos` on while they have the length of the first, hold only integers and
    // their indices are below `limit`, at most `maxLists`: a mesh of triangles or of quads read
    // without waiting on each count. Gives the number of lists read; their places go to `lists`
    // (relative to `base`), their indices to `out`, which moves past them.
    size_t ReadEqualLists(size_t pos, size_t maxLists, uint32_t limit, Polygon* lists, uint32_t*& out, const uint32_t* base) {
        // EqualIntegerLists gives how many lists from pos, up to maxLists, share the first list's
        // length and hold only integers. The index range is checked separately below.
        const size_t equal = kinds_.EqualIntegerLists(pos, maxLists);
        if (equal == 0) return 0;
        const uint32_t n = uint32_t(numbers_[pos]);
        const double* list = numbers_ + pos + 1;
        size_t done = 0;
        // Stops at the first list that has an index out of range. `out` is not advanced for that
        // list, so its partial writes are overwritten or trimmed later. `list` advances by n + 1
        // to step over each list's length value.
        for (; done < equal && ToIndices(list, n, limit, out) == n; ++done, list += size_t(n) + 1) {
            lists[done] = {uint32_t(out - base), n};
            out += n;
        }
        return done;
    }

    // Steps past the next value and gives its index; nullopt with the problem kept when there is
    // none.
    std::optional<size_t> Take(const char* what) {
        // Once a failure is recorded, nothing more is consumed; every later read returns its zero
        // value.
        if (!ok()) return std::nullopt;
        if (pos_ >= object_.values.size()) {
            Fail(std::string("too few values: ") + what + " is missing");
            return std::nullopt;
        }
        return pos_++;
    }

    const DataObject& object_;
    const double* numbers_;
    ValueList::KindCursor kinds_;
    size_t pos_ = 0;
    std::string error_;
};

// Builds messages of the form "source: Mesh 'body': message".
Error ObjectError(const std::string& source, const DataObject& object, const std::string& message) {
    return Error{source + ": " + Describe(object) + ": " + message};
}

// Reads the Material layout in order: four faceColor floats, power, three specular and three
// emissive. Ambient is not part of that layout and is set to zero.
Result<Material> ConvertMaterial(const DataObject& object, const std::string& source) {
    Cursor c(object);
    Material m;
    m.name = object.name;
    for (int i = 0; i < 4; ++i) m.diffuse[i] = c.Float("faceColor");
    m.ambient = glm::vec4(0.0f);
    m.power = c.Float("power");
    for (int i = 0; i < 3; ++i) m.specular[i] = c.Float("specularColor");
    for (int i = 0; i < 3; ++i) m.emissive[i] = c.Float("emissiveColor");
    if (!c.ok()) return ObjectError(source, object, c.error());
    // Every TextureFilename child is read and each one overwrites the last, so the final one is
    // kept. Dangling references, and children of other templates, are skipped.
    for (const DataObject& child : object.children) {
        const DataObject* texture = child.Resolve();
        if (texture && SameName(texture->templateName, "TextureFilename")) {
            Cursor t(*texture);
            m.textureFilename = t.String("filename");
            if (!t.ok()) return ObjectError(source, *texture, t.error());
        }
    }
    return m;
}

}  // namespace

// Reads positions and face lists first, then the optional children, then builds vertices split per
// normal and fan-triangulates the faces into a mesh::Mesh sorted by material.
Result<MeshObject> ConvertMesh(const DataObject& object, const std::string& source) {
    MeshObject out;
    out.name = object.name;
    Cursor c(object);
    const uint32_t vertexCount = c.Count("nVertices", 3);
    // Points into the object's values; `object` must outlive every use of `positions` below.
    const double* positions = c.Numbers(size_t(vertexCount) * 3, "vertices");
    const uint32_t faceCount = c.Count("nFaces", 1);
    std::vector<Polygon> polygons;
    std::vector<uint32_t> corners;
    // Capping the reservation at the values left keeps a huge announced nFaces from reserving
    // memory that the file cannot fill.
    corners.reserve(std::min<size_t>(c.Remaining(), size_t(faceCount) * 3));
    uint64_t triangleCount = 0;
    c.ReadIndexLists(faceCount, vertexCount, polygons, corners, "vertex");
    // Checking c.ok() first keeps `polygons` from being read after ReadIndexLists failed. A
    // polygon of n corners yields n − 2 triangles, so a quad gives 2 and a pentagon 3.
    for (uint32_t f = 0; f < faceCount && c.ok(); ++f) {
        if (polygons[f].count < 3) c.Fail("face " + std::to_string(f) + " has fewer than 3 vertices");
        triangleCount += polygons[f].count - 2;
    }
    if (!c.ok()) return ObjectError(source, object, c.error());
    // Checked before any vertex or index memory is allocated.
    if (triangleCount > mesh::Mesh::kMaxFaces) return ObjectError(source, object, "too many faces");
    out.fileVertexCount = vertexCount;

    // Optional parts, from the children.
    const double* normals = nullptr;
    std::vector<uint32_t> normalCorners;
    const double* texCoords = nullptr;
    std::vector<uint32_t> colours;
    std::vector<uint32_t> faceMaterials;
    bool hasNormals = false, hasTexCoords = false, hasColours = false;
    // Child kinds are matched by exact template name here. Dangling references are ignored.
    for (const DataObject& childRef : object.children) {
        const DataObject* child = childRef.Resolve();
        if (!child) continue;
        const std::string& kind = child->templateName;
        Cursor cc(*child);
        if (kind == "MeshNormals") {
            hasNormals = true;
            const uint32_t n = cc.Count("nNormals", 3);
            normals = cc.Numbers(size_t(n) * 3, "normals");
            const uint32_t faces = cc.Count("nFaceNormals", 1);
            // Normal index lists run face by face beside the position lists, so normalCorners[k]
            // pairs with corners[k] only when the face counts and each face's corner count agree.
            if (cc.ok() && faces != faceCount)
                cc.Fail(std::to_string(faces) + " face normals for " + std::to_string(faceCount) + " faces");
            normalCorners.reserve(corners.size());
            std::vector<Polygon> normalPolygons;
            if (cc.ok()) cc.ReadIndexLists(faces, n, normalPolygons, normalCorners, "normal");
            for (uint32_t f = 0; f < faces && cc.ok(); ++f)
                if (normalPolygons[f].count != polygons[f].count)
                    cc.Fail("face " + std::to_string(f) + " has " + std::to_string(polygons[f].count) + " vertices but " +
                            std::to_string(normalPolygons[f].count) + " normals");
        } else if (kind == "MeshTextureCoords") {
            hasTexCoords = true;
            const uint32_t n = cc.Count("nTextureCoords", 2);
            // Texture coordinates are indexed by file vertex, so there must be at least one per
            // vertex; extra ones are read but never used.
            if (cc.ok() && n < vertexCount)
                cc.Fail(std::to_string(n) + " texture coordinates for " + std::to_string(vertexCount) + " vertices");
            texCoords = cc.Numbers(size_t(n) * 2, "textureCoords");
        } else if (kind == "MeshVertexColors") {
            hasColours = true;
            // Vertices the list does not mention stay opaque white. A later entry for the same
            // index overwrites an earlier one.
            colours.assign(vertexCount, 0xffffffffu);
            // Each entry has an index and four colour floats, hence 5 values.
            const uint32_t n = cc.Count("nVertexColors", 5);
            for (uint32_t i = 0; i < n && cc.ok(); ++i) {
                const uint32_t index = cc.Int("index");
                math::ColorValue rgba;
                for (float* f : {&rgba.r, &rgba.g, &rgba.b, &rgba.a}) *f = cc.Float("indexColor");
                if (cc.ok() && index >= vertexCount)
                    cc.Fail("colour of vertex " + std::to_string(index) + " of " + std::to_string(vertexCount));
                if (cc.ok())
                    colours[index] = math::PackColor(rgba);
            }
        } else if (kind == "MeshMaterialList") {
            const uint32_t materialCount = cc.Int("nMaterials");
            const uint32_t n = cc.Count("nFaceIndexes", 1);
            // A list longer than the faces is checked whole; the surplus is dropped.
            faceMaterials.resize(std::max(faceCount, n), 0);
            cc.ReadFaceIndices(faceMaterials.data(), n, materialCount, "faceIndexes", "material");
            faceMaterials.resize(faceCount);
            // Faces past the list repeat its last entry.
            for (uint32_t i = n; i < faceCount && n > 0; ++i) faceMaterials[i] = faceMaterials[n - 1];
            if (!cc.ok()) return ObjectError(source, *child, cc.error());
            for (const DataObject& m : child->children) {
                const DataObject* material = m.Resolve();
                if (!material || !SameName(material->templateName, "Material")) continue;
                // Material children past the announced count are ignored; non-Material children
                // and dangling references are skipped.
                if (out.materials.size() == materialCount) break;
                auto converted = ConvertMaterial(*material, source);
                if (!converted) return converted.error();
                out.materials.push_back(std::move(*converted));
            }
            if (out.materials.size() < materialCount)
                return ObjectError(source, *child, std::to_string(materialCount) + " materials announced, " +
                                                       std::to_string(out.materials.size()) + " found");
        } else if (kind == "XSkinMeshHeader") {
            // The three counts are stored as read, without comparing them to the SkinWeights
            // children.
            SkinHeader h;
            h.maxWeightsPerVertex = cc.Int("nMaxSkinWeightsPerVertex");
            h.maxWeightsPerFace = cc.Int("nMaxSkinWeightsPerFace");
            h.boneCount = cc.Int("nBones");
            out.skinHeader = h;
        } else if (kind == "SkinWeights") {
            SkinWeights s;
            s.boneName = cc.String("transformNodeName");
            // Each weight has a vertex index and a weight, hence at least 2 values each.
            const uint32_t n = cc.Count("nWeights", 2);
            s.vertices.resize(n);
            // The template stores all indices first, then all weights, then the offset matrix. The
            // indices refer to file vertices.
            for (uint32_t& v : s.vertices) {
                v = cc.Int("vertexIndices");
                if (cc.ok() && v >= vertexCount)
                    cc.Fail("weight of vertex " + std::to_string(v) + " of " + std::to_string(vertexCount));
            }
            s.weights.resize(n);
            for (float& w : s.weights) w = cc.Float("weights");
            s.offset = cc.ReadMatrix("matrixOffset");
            out.skinWeights.push_back(std::move(s));
        }
        if (!cc.ok()) return ObjectError(source, *child, cc.error());
    }
    // Without materials, a single default material and attribute 0 on every face keep each
    // attribute below the material count that SortIntoMaterialSubsets uses.
    if (out.materials.empty()) {
        out.materials.push_back(Material{});
        faceMaterials.assign(faceCount, 0);
    }

    // Vertices: one per file vertex, plus a copy for each further normal a position is used with.
    std::vector<uint32_t> cornerVertex(corners.size());
    out.sourceVertex.resize(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) out.sourceVertex[v] = v;
    std::vector<uint32_t> vertexNormal;
    if (hasNormals) {
        // UINT32_MAX marks a position not yet seen with any normal.
        vertexNormal.assign(vertexCount, UINT32_MAX);
        std::unordered_map<uint64_t, uint32_t> copies;
        for (size_t k = 0; k < corners.size(); ++k) {
            const uint32_t p = corners[k], n = normalCorners[k];
            // The first normal a position meets keeps the original vertex. If position 7 is used
            // with normal 2 and then with normal 5, the second pairing gets a new vertex past the
            // file's vertices, keyed 7<<32|5, and later corners with the same pair reuse it.
            if (vertexNormal[p] == UINT32_MAX || vertexNormal[p] == n) {
                vertexNormal[p] = n;
                cornerVertex[k] = p;
                continue;
            }
            const uint64_t key = uint64_t(p) << 32 | n;
            auto [it, added] = copies.emplace(key, uint32_t(out.sourceVertex.size()));
            if (added) {
                // Checked only when a copy is added, so the vertex count never grows past what
                // mesh::Mesh allows.
                if (out.sourceVertex.size() >= mesh::Mesh::kMaxVertices) return ObjectError(source, object, "too many vertices");
                out.sourceVertex.push_back(p);
                vertexNormal.push_back(n);
            }
            cornerVertex[k] = it->second;
        }
    } else {
        // Without normals, every corner uses the file vertex directly and no copies are made.
        cornerVertex = corners;
    }

    // Each optional component enters the format only when its child appeared.
    uint32_t format = mesh::fvf::kXyz;
    if (hasNormals) format |= mesh::fvf::kNormal;
    if (hasColours) format |= mesh::fvf::kDiffuse;
    if (hasTexCoords) format |= mesh::fvf::kTex1;
    auto created = mesh::Mesh::Create(uint32_t(triangleCount), uint32_t(out.sourceVertex.size()), format);
    if (!created) return ObjectError(source, object, created.error().message);
    mesh::Mesh& m = *created;
    uint8_t* bytes = m.VertexBytes().data();
    const mesh::VertexLayout& layout = m.Layout();
    // A copy takes its position, colour and texture coordinate from its source file vertex; only
    // the normal differs. A vertex used by no corner gets no normal written.
    for (uint32_t v = 0; v < m.VertexCount(); ++v) {
        const uint32_t s = out.sourceVertex[v];
        uint8_t* vertex = bytes + size_t(v) * layout.stride;
        StoreFloats<3>(vertex + layout.position, positions + size_t(s) * 3);
        if (hasNormals && vertexNormal[v] != UINT32_MAX) StoreFloats<3>(vertex + layout.normal, normals + size_t(vertexNormal[v]) * 3);
        if (hasColours) std::memcpy(vertex + layout.diffuse, &colours[s], 4);
        if (hasTexCoords) StoreFloats<2>(vertex + layout.texCoord[0], texCoords + size_t(s) * 2);
    }
    auto indices = m.Indices();
    auto attributes = m.Attributes();
    size_t t = 0;
    // Fan triangulation: corners c0…c(n−1) give (c0, ck, ck+1) for k from 1 to n−2. A quad
    // starting at corner 8 gives (8,9,10) and (8,10,11), mapped through cornerVertex. `t` ends at
    // triangleCount.
    for (uint32_t f = 0; f < faceCount; ++f) {
        const Polygon& poly = polygons[f];
        for (uint32_t k = 1; k + 1 < poly.count; ++k, ++t) {
            indices[t * 3] = cornerVertex[poly.first];
            indices[t * 3 + 1] = cornerVertex[poly.first + k];
            indices[t * 3 + 2] = cornerVertex[poly.first + k + 1];
            attributes[t] = faceMaterials[f];
        }
    }
    SortIntoMaterialSubsets(m, uint32_t(out.materials.size()));
    out.mesh = std::move(m);
    return out;
}

// After AttributeSort, gives the mesh one range per material index in order, so the table always
// holds materialCount entries.
void SortIntoMaterialSubsets(mesh::Mesh& m, uint32_t materialCount) {
    m.AttributeSort();
    std::vector<mesh::AttributeRange> table;
    uint32_t next = 0;
    for (uint32_t i = 0; i < materialCount; ++i) {
        mesh::AttributeRange range = m.Subset(i);
        // A material with no faces gets an empty range where the previous one ended. With material
        // 0 on faces 0 to 9, no faces for 1 and faces 10 to 14 for 2, material 1's range starts at
        // 10.
        if (range.faceCount == 0) range = {i, next, 0, 0, 0};
        next = range.faceStart + range.faceCount;
        table.push_back(range);
    }
    m.SetAttributeTable(std::move(table));
}

namespace {

// Converts frames, meshes and animations for one ConvertModel call, sharing a single element
// budget across every mesh conversion.
class ModelBuilder {
public:
    ModelBuilder(const std::string& source) : source_(source) {}

    // Converts a mesh, counting its vertices and faces against a budget for the whole model: a
    // mesh referenced from many frames is converted for each, and must not multiply without end.
    Result<MeshObject> Mesh(const DataObject& object) {
        auto mesh = ConvertMesh(object, source_);
        if (!mesh) return mesh;
        // Counts only after conversion succeeds. A mesh of 1000 vertices and 2000 faces adds 3000
        // per frame that uses it, so the 22370th such conversion passes the limit.
        converted_ += uint64_t(mesh->mesh.VertexCount()) + mesh->mesh.FaceCount();
        if (converted_ > kMaxModelElements)
            return Error{source_ + ": the model's meshes hold more than " + std::to_string(kMaxModelElements) +
                         " vertices and faces"};
        return mesh;
    }

    // The last FrameTransformMatrix child sets the matrix. Referenced meshes are converted again
    // for this frame and counted again.
    Status FrameFrom(const DataObject& object, Frame& frame) {
        frame.name = object.name;
        for (const DataObject& childRef : object.children) {
            const DataObject* child = childRef.Resolve();
            if (!child) continue;
            if (child->templateName == "FrameTransformMatrix") {
                Cursor c(*child);
                frame.matrix = c.ReadMatrix("frameMatrix");
                frame.hasMatrix = true;
                if (!c.ok()) return ObjectError(source_, *child, c.error());
            } else if (child->templateName == "Mesh") {
                auto mesh = Mesh(*child);
                if (!mesh) return mesh.error();
                frame.meshes.push_back(std::move(*mesh));
            } else if (child->templateName == "Frame" && !childRef.isReference) {
                Frame sub;
                if (auto s = FrameFrom(*child, sub); !s) return s;
                frame.children.push_back(std::move(sub));
            }
        }
        return {};
    }

    Status AnimationFrom(const DataObject& object, Animation& animation) {
        animation.name = object.name;
        for (const DataObject& childRef : object.children) {
            const DataObject* child = childRef.Resolve();
            // The first reference, or the first Frame child, names the animated frame. For a
            // nested Frame, childRef.name is that frame's own name.
            if (childRef.isReference || (child && child->templateName == "Frame")) {
                if (animation.frameName.empty()) animation.frameName = childRef.name;
                continue;
            }
            if (!child) continue;
            Cursor c(*child);
            if (child->templateName == "AnimationKey") {
                const uint32_t type = c.Int("keyType");
                // Each key holds at least a time and a value count, hence 2 values.
                const uint32_t count = c.Count("nKeys", 2);
                // Values per key type: 4 for rotation, 3 for scale, 3 for position, 16 for the two
                // matrix types.
                static constexpr uint32_t kValues[] = {4, 3, 3, 16, 16};
                for (uint32_t k = 0; k < count && c.ok(); ++k) {
                    const uint32_t tick = c.Int("time");
                    const uint32_t n = c.Count("nValues", 1);
                    if (c.ok() && type < 5 && n != kValues[type])
                        c.Fail("key " + std::to_string(k) + " of type " + std::to_string(type) + " has " + std::to_string(n) +
                               " values instead of " + std::to_string(kValues[type]));
                    if (!c.ok()) break;
                    if (type == 0) {
                        // The file gives w first; the quaternion is stored as x, y, z, w.
                        const float w = c.Float("w"), x = c.Float("x"), y = c.Float("y"), z = c.Float("z");
                        animation.rotationKeys.push_back({tick, {x, y, z, w}});
                    } else if (type == 1 || type == 2) {
                        const glm::vec3 v(c.Float("x"), c.Float("y"), c.Float("z"));
                        (type == 1 ? animation.scaleKeys : animation.positionKeys).push_back({tick, v});
                    } else if (type == 3 || type == 4) {
                        animation.matrixKeys.push_back({tick, c.ReadMatrix("matrix")});
                    } else {
                        // Keys of unknown types are consumed and dropped; their value count has
                        // already been bounded by Count.
                        for (uint32_t i = 0; i < n; ++i) c.Float("value");
                    }
                }
            } else if (child->templateName == "AnimationOptions") {
                // Stored as read, without a range check.
                animation.openClosed = c.Int("openclosed");
                animation.positionQuality = c.Int("positionquality");
            }
            if (!c.ok()) return ObjectError(source_, *child, c.error());
        }
        return {};
    }

    Status SetFrom(const DataObject& object, AnimationSet& set) {
        set.name = object.name;
        for (const DataObject& childRef : object.children) {
            const DataObject* child = childRef.Resolve();
            // Only Animation children are converted; every other child is ignored.
            if (!child || child->templateName != "Animation") continue;
            Animation animation;
            if (auto s = AnimationFrom(*child, animation); !s) return s;
            set.animations.push_back(std::move(animation));
        }
        return {};
    }

private:
    // 2^26, that is 67,108,864 vertices and faces added together.
    static constexpr uint64_t kMaxModelElements = uint64_t(1) << 26;

    // A reference: the builder must not outlive the string passed to it.
    const std::string& source_;
    uint64_t converted_ = 0;
};

}  // namespace

// Only top-level objects of the kinds listed here are converted; any others, such as top-level
// Material objects, count only when something refers to them.
Result<Model> ConvertModel(const Document& document, const std::string& source) {
    Model model;
    ModelBuilder builder(source);
    for (const DataObject& object : document.objects) {
        const std::string& kind = object.templateName;
        if (kind == "Frame") {
            Frame frame;
            if (auto s = builder.FrameFrom(object, frame); !s) return s.error();
            model.frames.push_back(std::move(frame));
        } else if (kind == "Mesh") {
            auto mesh = builder.Mesh(object);
            if (!mesh) return mesh.error();
            model.meshes.push_back(std::move(*mesh));
        } else if (kind == "AnimationSet") {
            AnimationSet set;
            if (auto s = builder.SetFrom(object, set); !s) return s.error();
            model.animationSets.push_back(std::move(set));
        } else if (kind == "Animation") {
            AnimationSet set;
            set.animations.emplace_back();
            if (auto s = builder.AnimationFrom(object, set.animations.back()); !s) return s.error();
            model.animationSets.push_back(std::move(set));
        } else if (kind == "AnimTicksPerSecond") {
            // A later AnimTicksPerSecond object overwrites an earlier one.
            Cursor c(object);
            model.ticksPerSecond = c.Int("AnimTicksPerSecond");
            if (!c.ok()) return ObjectError(source, object, c.error());
        }
    }
    return model;
}

Result<Model> LoadModel(std::span<const uint8_t> bytes, const std::string& source) {
    // The document lives only until this returns, so ConvertModel's result must not point into it.
    auto document = ParseDocument(bytes, source);
    if (!document) return document.error();
    return ConvertModel(*document, source);
}

Result<Model> LoadModel(const std::filesystem::path& path) {
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes) return bytes.error();
    // The path's string form names the file in error messages.
    return LoadModel(*bytes, path.string());
}

namespace {

// Walks depth-first, pairing each mesh with its frame's matrix combined with all of its ancestors'
// matrices.
void CollectMeshes(const Frame& frame, const Matrix& parent, std::vector<std::pair<const MeshObject*, Matrix>>& out) {
    const Matrix combined = frame.matrix * parent;
    for (const MeshObject& m : frame.meshes) out.emplace_back(&m, combined);
    for (const Frame& child : frame.children) CollectMeshes(child, combined, out);
}

}  // namespace

// Merges every mesh in the file into one: top-level meshes first, untransformed, then the frame
// meshes, in depth-first order.
Result<MeshObject> LoadMesh(std::span<const uint8_t> bytes, const std::string& source) {
    auto model = LoadModel(bytes, source);
    if (!model) return model.error();
    std::vector<std::pair<const MeshObject*, Matrix>> parts;
    for (const MeshObject& m : model->meshes) parts.emplace_back(&m, Matrix::Identity());
    for (const Frame& f : model->frames) CollectMeshes(f, Matrix::Identity(), parts);
    if (parts.empty()) return Error{source + ": no mesh in the file"};

    // The union of all formats, so every part is cloned to one common layout and its vertex bytes
    // can be copied whole.
    uint32_t format = 0;
    uint64_t vertices = 0, faces = 0;
    for (const auto& [m, matrix] : parts) {
        format |= m->mesh.Format();
        vertices += m->mesh.VertexCount();
        faces += m->mesh.FaceCount();
    }
    // Sums are checked in 64 bits before Create.
    if (vertices > mesh::Mesh::kMaxVertices || faces > mesh::Mesh::kMaxFaces) return Error{source + ": too many vertices"};
    auto created = mesh::Mesh::Create(uint32_t(faces), uint32_t(vertices), format);
    if (!created) return Error{source + ": " + created.error().message};
    MeshObject out;
    out.name = parts.front().first->name;
    uint32_t vertexBase = 0, faceBase = 0, materialBase = 0;
    for (const auto& [m, matrix] : parts) {
        auto clone = m->mesh.CloneFvf(format);
        if (!clone) return Error{source + ": " + clone.error().message};
        for (uint32_t v = 0; v < clone->VertexCount(); ++v) {
            // Positions are transformed as points (w = 1). Normals are transformed and
            // renormalised; a zero-length normal is left as it is rather than divided by zero.
            clone->SetPosition(v, glm::vec3(math::Transform(glm::vec4(clone->Position(v), 1.0f), matrix)));
            const glm::vec3 n = math::TransformNormal(clone->Normal(v), matrix);
            const float length = glm::length(n);
            clone->SetNormal(v, length > 0.0f ? n / length : n);
        }
        // Each part's vertices go after those of the parts before it, at vertexBase times the
        // stride.
        auto bytesOut = created->VertexBytes().subspan(size_t(vertexBase) * created->Stride());
        std::copy(clone->VertexBytes().begin(), clone->VertexBytes().end(), bytesOut.begin());
        for (uint32_t f = 0; f < clone->FaceCount(); ++f) {
            // Indices are shifted by vertexBase so they point at this part's vertices in the
            // merged buffer.
            for (int k = 0; k < 3; ++k) created->Indices()[size_t(faceBase + f) * 3 + k] = clone->Indices()[size_t(f) * 3 + k] + vertexBase;
            // Attributes are shifted by materialBase so each part's faces keep their own materials
            // in the concatenated list.
            created->Attributes()[faceBase + f] = clone->Attributes()[f] + materialBase;
        }
        // Source indices refer to the file vertex lists laid end to end: if earlier parts hold 8
        // file vertices, this part's vertex 3 becomes 11.
        for (uint32_t v : m->sourceVertex) out.sourceVertex.push_back(v + out.fileVertexCount);
        out.fileVertexCount += m->fileVertexCount;
        out.materials.insert(out.materials.end(), m->materials.begin(), m->materials.end());
        vertexBase += clone->VertexCount();
        faceBase += clone->FaceCount();
        materialBase += uint32_t(m->materials.size());
    }
    // Only the faces are sorted here; no attribute table is built for the merged mesh.
    created->AttributeSort();
    out.mesh = std::move(*created);
    return out;
}

}  // namespace orv::xfile

// tools/mkmedia/x_builder.cpp
#include "tools/mkmedia/x_builder.h"

namespace orv::mkmedia {
namespace {

using xfile::DataObject;
using xfile::Value;

// Each value carries its kind next to the number, so the writers can choose integer or float
// output. Integers are held as doubles, which is exact for every uint32_t.
void Int(DataObject& o, uint32_t v) { o.values.push_back({double(v), 0, Value::Kind::Integer}); }
void Float(DataObject& o, float v) { o.values.push_back({double(v), 0, Value::Kind::Float}); }
// A string value stores only an index into the object's strings table. The index is taken before
// the push, so it names the entry added next; the first string of an object gets index 0.
void String(DataObject& o, const std::string& s) {
    o.values.push_back({0.0, uint32_t(o.strings.size()), Value::Kind::String});
    o.strings.push_back(s);
}

// An empty name leaves the object unnamed, and both writers then omit the name.
DataObject Object(const std::string& templateName, const std::string& name = "") {
    DataObject o;
    o.templateName = templateName;
    o.name = name;
    return o;
}

// A count, then each vector's components.
template <int N>
void Vectors(DataObject& o, const std::vector<glm::vec<N, float>>& vectors) {
    // The count comes first, matching templates that hold a count followed by an array. For N = 3
    // and two vectors, this appends 1 + 6 values.
    Int(o, uint32_t(vectors.size()));
    for (const auto& v : vectors)
        for (int k = 0; k < N; ++k) Float(o, v[k]);
}

// Each face is written as its index count followed by its indices, so a triangle {0,1,2} adds 4
// values after the face count.
void Faces(DataObject& o, const std::vector<std::vector<uint32_t>>& faces) {
    Int(o, uint32_t(faces.size()));
    for (const auto& face : faces) {
        Int(o, uint32_t(face.size()));
        for (uint32_t i : face) Int(o, i);
    }
}

}  // namespace

MeshSpec SpecFromMesh(const mesh::Mesh& mesh, const std::string& name) {
    MeshSpec spec;
    spec.name = name;
    // Normals are copied only when the layout has a normal slot (index of 0 or more). Texture
    // coordinates come only from set 0, and only when at least one set exists.
    const bool normals = mesh.Layout().normal >= 0, tex = mesh.Layout().texCoordSets > 0;
    for (uint32_t v = 0; v < mesh.VertexCount(); ++v) {
        spec.positions.push_back(mesh.Position(v));
        if (normals) spec.normals.push_back(mesh.Normal(v));
        if (tex) spec.texCoords.push_back(glm::vec2(mesh.TexCoord(v, 0)));
    }
    // Faces are read as consecutive index triples, so face f uses indices 3f, 3f+1 and 3f+2 of the
    // index buffer.
    const auto indices = mesh.Indices();
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f)
        spec.faces.push_back({indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]});
    // Normals are per vertex, so the normal faces are the position faces unchanged.
    if (normals) spec.normalFaces = spec.faces;
    return spec;
}

DataObject HeaderObject() {
    DataObject o = Object("Header");
    // These are the values of the Header template's major, minor and flags members, in that order.
    Int(o, 1);
    Int(o, 0);
    Int(o, 1);
    return o;
}

DataObject MeshObject(const MeshSpec& spec) {
    DataObject o = Object("Mesh", spec.name);
    Vectors(o, spec.positions);
    Faces(o, spec.faces);
    // Each optional child is added only when its data is non-empty. Children keep the order
    // normals, texture coordinates, colours, material list, then skin.
    if (!spec.normals.empty()) {
        DataObject n = Object("MeshNormals");
        Vectors(n, spec.normals);
        Faces(n, spec.normalFaces);
        o.children.push_back(std::move(n));
    }
    if (!spec.texCoords.empty()) {
        DataObject t = Object("MeshTextureCoords");
        Vectors(t, spec.texCoords);
        o.children.push_back(std::move(t));
    }
    if (!spec.colours.empty()) {
        DataObject c = Object("MeshVertexColors");
        Int(c, uint32_t(spec.colours.size()));
        // Colours are written as indexed entries, one per colour: the vertex index, then R, G, B
        // and A.
        for (uint32_t i = 0; i < spec.colours.size(); ++i) {
            Int(c, i);
            for (int k = 0; k < 4; ++k) Float(c, spec.colours[i][k]);
        }
        o.children.push_back(std::move(c));
    }
    if (!spec.materials.empty()) {
        DataObject list = Object("MeshMaterialList");
        // The list holds the material count, the number of face indices, then one index per entry
        // of faceMaterials. The Material children follow in spec order, so index k names the k-th
        // material.
        Int(list, uint32_t(spec.materials.size()));
        Int(list, uint32_t(spec.faceMaterials.size()));
        for (uint32_t m : spec.faceMaterials) Int(list, m);
        for (const MaterialSpec& m : spec.materials) {
            DataObject material = Object("Material", m.name);
            // The Material members are written in template order: faceColor RGBA, power, specular
            // RGB, then emissive RGB, 11 floats in all.
            for (int k = 0; k < 4; ++k) Float(material, m.faceColor[k]);
            Float(material, m.power);
            for (int k = 0; k < 3; ++k) Float(material, m.specular[k]);
            for (int k = 0; k < 3; ++k) Float(material, m.emissive[k]);
            if (!m.texture.empty()) {
                DataObject texture = Object("TextureFilename");
                String(texture, m.texture);
                material.children.push_back(std::move(texture));
            }
            list.children.push_back(std::move(material));
        }
        o.children.push_back(std::move(list));
    }
    if (!spec.skin.empty()) {
        DataObject header = Object("XSkinMeshHeader");
        // These are the XSkinMeshHeader members for the most weights per vertex and per face. They
        // are fixed at 2 and 4 whatever the skin holds; the third value is the bone count.
        Int(header, 2);
        Int(header, 4);
        Int(header, uint32_t(spec.skin.size()));
        o.children.push_back(std::move(header));
        // Each SkinWeights object holds the bone name, the count taken from vertices, the vertex
        // indices, the weights as given, then the 16 offset matrix elements.
        for (const SkinSpec& s : spec.skin) {
            DataObject w = Object("SkinWeights");
            String(w, s.bone);
            Int(w, uint32_t(s.vertices.size()));
            for (uint32_t v : s.vertices) Int(w, v);
            for (float f : s.weights) Float(w, f);
            for (float f : s.offset.Elements()) Float(w, f);
            o.children.push_back(std::move(w));
        }
    }
    return o;
}

DataObject FrameObject(const std::string& name, const math::Matrix& matrix) {
    DataObject frame = Object("Frame", name);
    DataObject transform = Object("FrameTransformMatrix");
    for (float f : matrix.Elements()) Float(transform, f);
    frame.children.push_back(std::move(transform));
    return frame;
}

DataObject AnimationObject(const std::string& name, const std::string& frame,
                           const std::vector<std::pair<uint32_t, std::vector<KeySpec>>>& keys) {
    DataObject animation = Object("Animation", name);
    // A reference object has only a name and no template. Both writers emit it as a reference to
    // that frame, which binds the animation to the frame.
    DataObject ref;
    ref.isReference = true;
    ref.name = frame;
    animation.children.push_back(std::move(ref));
    for (const auto& [type, list] : keys) {
        DataObject key = Object("AnimationKey");
        // Each AnimationKey holds the key type, the key count, then for each key its tick, value
        // count and values. A position key at tick 10 adds 10, 3, x, y, z.
        Int(key, type);
        Int(key, uint32_t(list.size()));
        for (const KeySpec& k : list) {
            Int(key, k.tick);
            Int(key, uint32_t(k.values.size()));
            for (float f : k.values) Float(key, f);
        }
        animation.children.push_back(std::move(key));
    }
    DataObject options = Object("AnimationOptions");
    // These are the two AnimationOptions members, openclosed and positionquality, in that order.
    Int(options, 1);
    Int(options, 0);
    animation.children.push_back(std::move(options));
    return animation;
}

xfile::Document NewDocument() {
    xfile::Document doc;
    // The text writer looks up these templates to decide the separators between values.
    doc.templates = xfile::TemplateSet::Standard();
    return doc;
}

}  // namespace orv::mkmedia

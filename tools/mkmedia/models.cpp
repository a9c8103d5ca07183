// tools/mkmedia/models.cpp
#include "tools/mkmedia/models.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/mesh/geometry.h"
#include "platform/mesh/shapes.h"
#include "platform/image/png_writer.h"
#include "tools/mkmedia/gltf_writer.h"
#include "tools/mkmedia/media_file.h"
#include "tools/mkmedia/x_builder.h"
#include "tools/mkmedia/x_writer.h"

namespace orv::mkmedia {
namespace {

using math::Matrix;
using math::Scaling;
using math::Translation;

// A failed shape result still yields a spec that carries only the name, not an error, so the
// document is still built around it.
MeshSpec Shape(const Result<mesh::Mesh>& mesh, const std::string& name) {
    return mesh ? SpecFromMesh(*mesh, name) : MeshSpec{name, {}, {}, {}, {}, {}, {}, {}, {}, {}};
}

// Appends `part` moved by `offset`, keeping the normal indices in step.
void Append(MeshSpec& into, const MeshSpec& part, const glm::vec3& offset) {
    // Every index of `part` is shifted by the counts `into` had before appending. For example,
    // with 8 positions already present, part index 0 becomes 8.
    const uint32_t base = uint32_t(into.positions.size()), normalBase = uint32_t(into.normals.size());
    for (const glm::vec3& p : part.positions) into.positions.push_back(p + offset);
    into.normals.insert(into.normals.end(), part.normals.begin(), part.normals.end());
    // `face` is a copy, so the indices of `part` stay unchanged.
    for (auto face : part.faces) {
        for (uint32_t& i : face) i += base;
        into.faces.push_back(face);
    }
    for (auto face : part.normalFaces) {
        for (uint32_t& i : face) i += normalBase;
        into.normalFaces.push_back(face);
    }
}

// `frame` is taken by value, and the mesh becomes its last child.
xfile::DataObject WithMesh(xfile::DataObject frame, const MeshSpec& spec) {
    frame.children.push_back(MeshObject(spec));
    return frame;
}

// The frame is named after the mesh. For example, "Quad" gives "QuadFrame", which is the frame
// that MatKeysModel's animation targets by name.
xfile::Document SingleMesh(const MeshSpec& spec) {
    xfile::Document doc = NewDocument();
    doc.objects.push_back(HeaderObject());
    doc.objects.push_back(WithMesh(FrameObject(spec.name + "Frame", Matrix::Identity()), spec));
    return doc;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

xfile::Document CubeModel() {
    MeshSpec spec;
    spec.name = "Cube";
    // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z. For example, i = 5 (binary 101) gives
    // (1, -1, 1). Its texture coordinate is (1, 1), because v is 0 where y is +1.
    for (uint32_t i = 0; i < 8; ++i) {
        spec.positions.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
        spec.texCoords.push_back({i & 1 ? 1.0f : 0.0f, i & 2 ? 0.0f : 1.0f});
    }
    for (uint32_t axis = 0; axis < 3; ++axis) {
        for (uint32_t side = 0; side < 2; ++side) {
            // The four corners with this coordinate fixed, around the side.
            const uint32_t u = 1u << ((axis + 1) % 3), v = 1u << ((axis + 2) % 3), fixed = side ? 1u << axis : 0u;
            std::vector<uint32_t> face = {fixed, fixed | u, fixed | u | v, fixed | v};
            glm::vec3 normal(0.0f);
            normal[int(axis)] = side ? 1.0f : -1.0f;
            const glm::vec3 n = mesh::FaceNormal(spec.positions[face[0]], spec.positions[face[1]], spec.positions[face[2]]);
            // If the normal FaceNormal computes from the first three corners points against the
            // side's direction, swapping corners 1 and 3 reverses the winding while corner 0 stays
            // put.
            if (glm::dot(n, normal) < 0) std::swap(face[1], face[3]);
            const uint32_t normalIndex = uint32_t(spec.normals.size());
            spec.normals.push_back(normal);
            spec.faces.push_back(face);
            // Each face adds exactly one normal, so normalIndex equals the face index 0..5.
            spec.normalFaces.push_back({normalIndex, normalIndex, normalIndex, normalIndex});
            // Faces come in the order x-, x+, y-, y+, z-, z+, so the minus sides use material 0
            // and the plus sides use material 1.
            spec.faceMaterials.push_back(side);
        }
    }
    spec.materials = {
        {"Red", {0.8f, 0.1f, 0.1f, 1.0f}, 20.0f, {1, 1, 1}, {0, 0, 0}, "checker.bmp"},
        {"Blue", {0.1f, 0.2f, 0.9f, 0.5f}, 5.0f, {0.5f, 0.5f, 0.5f}, {0.1f, 0, 0}, ""},
        {"Unused", {0, 1, 0, 1}, 0.0f, {0, 0, 0}, {0, 0, 0}, ""},
    };
    return SingleMesh(spec);
}

xfile::Document QuadModel() { return SingleMesh(Shape(mesh::CreateQuad(2.0f), "Quad")); }
xfile::Document SphereModel() { return SingleMesh(Shape(mesh::CreateSphere(1.0f, 32, 16), "Sphere")); }
xfile::Document TorusModel() { return SingleMesh(Shape(mesh::CreateTorus(0.25f, 1.0f, 16, 32), "Torus")); }

xfile::Document HierarchyModel() {
    xfile::Document doc = NewDocument();
    doc.objects.push_back(HeaderObject());

    xfile::DataObject shiny;
    shiny.templateName = "Material";
    shiny.name = "Shiny";
    // The eleven values follow the .X Material template: face colour RGBA, power, specular RGB,
    // then emissive RGB.
    for (float f : {0.9f, 0.9f, 0.2f, 1.0f, 40.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f})
        shiny.values.push_back({double(f), 0, xfile::Value::Kind::Float});
    doc.objects.push_back(shiny);

    MeshSpec rootMesh = Shape(mesh::CreateBox(1, 1, 1), "RootMesh");
    // Vertices 1 and 2 are shared by both bones. Each gets 0.5 from Body and 0.5 from Arm, which
    // sums to 1.
    rootMesh.skin = {{"Body", {0, 1, 2, 3}, {1.0f, 0.5f, 0.5f, 1.0f}, Translation(0, -1, 0)},
                     {"Arm", {1, 2}, {0.5f, 0.5f}, Translation(-3, -1, 0)}};
    MeshSpec armMesh = Shape(mesh::CreateQuad(1.0f), "ArmMesh");
    xfile::DataObject armMeshObject = MeshObject(armMesh);
    xfile::DataObject list;
    list.templateName = "MeshMaterialList";
    // In MeshMaterialList order these values mean one material and one face index, with face 0
    // using material 0.
    for (uint32_t v : {1u, 1u, 0u}) list.values.push_back({double(v), 0, xfile::Value::Kind::Integer});
    xfile::DataObject ref;
    // The reference embeds no material. It names the top-level "Shiny" object pushed above, so a
    // reader has to resolve it by name.
    ref.isReference = true;
    ref.name = "Shiny";
    list.children.push_back(ref);
    armMeshObject.children.push_back(list);

    // Frames are built from the leaves up because push_back copies each child into its parent. A
    // change to `arm` after it is pushed into `body` would not reach the document.
    xfile::DataObject arm = FrameObject("Arm", Translation(3, 0, 0));
    arm.children.push_back(armMeshObject);
    xfile::DataObject body = FrameObject("Body", Scaling(2, 2, 2));
    body.children.push_back(arm);
    body.children.push_back(FrameObject("Leg", Translation(0, -2, 0)));
    xfile::DataObject root = FrameObject("Root", Translation(0, 1, 0));
    root.children.push_back(MeshObject(rootMesh));
    root.children.push_back(body);
    doc.objects.push_back(root);
    doc.objects.push_back(FrameObject("Second", Matrix::Identity()));

    xfile::DataObject set;
    set.templateName = "AnimationSet";
    set.name = "Walk";
    const float s = std::sqrt(0.5f);
    // Key types 0, 1 and 2 are rotation, scale and position in .X terms. The rotation key {s, 0,
    // s, 0} is w x y z with w = y = √½, which is a turn of 2·acos(√½) = 90° about y.
    set.children.push_back(AnimationObject(
        "BodyAnim", "Body",
        {{0, {{0, {1, 0, 0, 0}}, {4800, {s, 0, s, 0}}}},
         {1, {{0, {1, 1, 1}}, {4800, {2, 2, 2}}}},
         {2, {{0, {0, 0, 0}}, {2400, {0, 1, 0}}, {4800, {0, 0, 0}}}}}));
    // Matrix keys (type 4) carry all 16 elements. The key at tick 0 equals Arm's own translation
    // (3, 0, 0), and the key at tick 100 lifts Arm by 1 in y.
    const Matrix m0 = Translation(3, 0, 0), m1 = Translation(3, 1, 0);
    set.children.push_back(AnimationObject("ArmAnim", "Arm",
                                           {{4, {{0, std::vector<float>(m0.Elements().begin(), m0.Elements().end())},
                                                 {100, std::vector<float>(m1.Elements().begin(), m1.Elements().end())}}}}));
    doc.objects.push_back(set);
    return doc;
}

xfile::Document CameraSymbol() {
    MeshSpec spec = Shape(mesh::CreateBox(1.0f, 1.2f, 2.0f), "Camera");
    // The lens part is named "" because Append takes only its geometry into the Camera mesh.
    Append(spec, Shape(mesh::CreateBox(0.6f, 0.6f, 0.6f), ""), {0, 0, 1.3f});
    return SingleMesh(spec);
}

xfile::Document SpotSymbol() {
    MeshSpec spec;
    spec.name = "Spot";
    constexpr uint32_t kSides = 16;
    constexpr float kPi = std::numbers::pi_v<float>;
    // The apex sits at the origin and the rim is 16 points of radius 0.5 at z = 1. Rim vertex 1 +
    // i lies at angle 2π·i/16.
    spec.positions.push_back({0, 0, 0});
    for (uint32_t i = 0; i < kSides; ++i) {
        const float a = 2 * kPi * float(i) / kSides;
        spec.positions.push_back({0.5f * std::cos(a), 0.5f * std::sin(a), 1.0f});
    }
    for (uint32_t i = 0; i < kSides; ++i) {
        // The modulo closes the fan: i = 15 gives {0, 16, 1}.
        std::vector<uint32_t> face = {0, 1 + i, 1 + (i + 1) % kSides};
        const glm::vec3 n = mesh::FaceNormal(spec.positions[face[0]], spec.positions[face[1]], spec.positions[face[2]]);
        // Both rim points have z = 1, so subtracting (0, 0, 2) cancels z. What remains is a vector
        // in the xy plane pointing out from the axis toward the triangle's edge.
        const glm::vec3 outward = spec.positions[face[1]] + spec.positions[face[2]] - glm::vec3(0, 0, 2.0f);
        if (glm::dot(n, outward) < 0) std::swap(face[1], face[2]);
        spec.faces.push_back(face);
    }
    std::vector<uint32_t> cap;
    for (uint32_t i = 0; i < kSides; ++i) cap.push_back(1 + i);
    const glm::vec3 n = mesh::FaceNormal(spec.positions[cap[0]], spec.positions[cap[1]], spec.positions[cap[2]]);
    // The cap lies on the far side from the apex, so its winding is reversed whenever its normal
    // points back toward -z.
    if (n.z < 0) std::reverse(cap.begin(), cap.end());
    spec.faces.push_back(cap);
    return SingleMesh(spec);
}

xfile::Document PointSymbol() { return SingleMesh(Shape(mesh::CreateSphere(0.5f, 12, 8), "Point")); }

xfile::Document GridModel(uint32_t side) {
    MeshSpec spec;
    spec.name = "Grid";
    // The side vertices spread over 0..1. A side of 5 gives a step of 0.25, and a side of 0 or 1
    // uses a step of 1, which avoids dividing by zero.
    const float step = 1.0f / float(side > 1 ? side - 1 : 1);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const float u = float(x) * step, v = float(y) * step;
            // x and z span -50..50, and the height waves with an amplitude of 3.
            spec.positions.push_back({u * 100.0f - 50.0f, std::sin(u * 12.0f) * std::cos(v * 9.0f) * 3.0f, v * 100.0f - 50.0f});
            spec.normals.push_back(glm::normalize(glm::vec3(-std::cos(u * 12.0f) * 0.36f, 1.0f, std::sin(v * 9.0f) * 0.27f)));
            spec.texCoords.push_back({u, v});
        }
    }
    for (uint32_t y = 0; y + 1 < side; ++y) {
        for (uint32_t x = 0; x + 1 < side; ++x) {
            // a is the cell's corner vertex. With side 3, cell (1, 0) gives a = 1 and the quad {1,
            // 4, 5, 2}.
            const uint32_t a = y * side + x;
            spec.faces.push_back({a, a + side, a + side + 1, a + 1});
        }
    }
    // There is one normal per position, so the normal faces are the position faces.
    spec.normalFaces = spec.faces;
    spec.materials = {{"Ground", {0.6f, 0.5f, 0.4f, 1.0f}, 10.0f, {0.2f, 0.2f, 0.2f}, {0, 0, 0}, "ground.png"}};
    spec.faceMaterials.assign(spec.faces.size(), 0);
    // Unlike SingleMesh, this puts the mesh at top level with no frame around it.
    xfile::Document doc = NewDocument();
    doc.objects.push_back(HeaderObject());
    doc.objects.push_back(MeshObject(spec));
    return doc;
}

namespace {

// Keys of one kind, each {tick, values}.
using Keys = std::pair<uint32_t, std::vector<KeySpec>>;

// The bar of the skinned fixtures: x from 0 to 4 in steps of 1, y from -0.25 to 0.25, facing -z;
// the vertices at x <= 1 follow "Inner", those at x >= 3 "Outer" (weight 2, which loading scales
// to 1), those at x = 2 both by halves.
MeshSpec BarMesh() {
    MeshSpec spec;
    spec.name = "Bar";
    for (uint32_t i = 0; i <= 4; ++i)
        for (float y : {-0.25f, 0.25f}) spec.positions.push_back({float(i), y, 0.0f});
    spec.normals = {{0, 0, -1}};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t a = 2 * i;
        // Each unit cell runs bottom-left, top-left, top-right, bottom-right, and all cells share
        // the single -z normal.
        spec.faces.push_back({a, a + 1, a + 3, a + 2});
        spec.normalFaces.push_back({0, 0, 0, 0});
    }
    spec.materials = {{"Bar", {1.0f, 0.6f, 0.1f, 1.0f}, 0.0f, {0, 0, 0}, {0.2f, 0.1f, 0.0f}, ""}};
    spec.faceMaterials.assign(spec.faces.size(), 0);
    // Translation(-2, 0, 0) is the inverse of Outer's place at (2, 0, 0) under the identity Inner
    // frame.
    spec.skin = {{"Inner", {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 0.5f, 0.5f}, Matrix::Identity()},
                 {"Outer", {4, 5, 6, 7, 8, 9}, {0.5f, 0.5f, 2, 2, 2, 2}, Translation(-2, 0, 0)}};
    return spec;
}

xfile::DataObject Set(const std::string& name, std::vector<xfile::DataObject> animations) {
    xfile::DataObject set;
    set.templateName = "AnimationSet";
    set.name = name;
    set.children = std::move(animations);
    return set;
}

// The bar in its bones; `bend` adds the set that turns the outer bone.
xfile::Document BarModel(bool bend) {
    xfile::Document doc = NewDocument();
    doc.objects.push_back(HeaderObject());
    xfile::DataObject outer = FrameObject("Outer", Translation(2, 0, 0));
    xfile::DataObject inner = FrameObject("Inner", Matrix::Identity());
    inner.children.push_back(outer);
    xfile::DataObject body = WithMesh(FrameObject("Body", Matrix::Identity()), BarMesh());
    body.children.push_back(inner);
    doc.objects.push_back(body);
    // This is a single rotation key at tick 0 holding the identity quaternion (w = 1), which keys
    // each bone once.
    const Keys still = {0, {{0, {1, 0, 0, 0}}}};
    doc.objects.push_back(Set("Bind", {AnimationObject("InnerKeys", "Inner", {still}), AnimationObject("OuterKeys", "Outer", {still})}));
    if (bend) {
        // A turn of 90 degrees about +z, (1, 0, 0) to (0, 1, 0), stored as files store it (w, x, y, z).
        const float h = std::sqrt(0.5f);
        doc.objects.push_back(
            Set("Bend", {AnimationObject("OuterBend", "Outer", {{0, {{0, {1, 0, 0, 0}}, {2400, {h, 0, 0, -h}}, {4800, {1, 0, 0, 0}}}}})}));
    }
    return doc;
}

}  // namespace

xfile::Document Bar2BoneModel() { return BarModel(true); }
xfile::Document OneKeyModel() { return BarModel(false); }

xfile::Document MatKeysModel() {
    xfile::Document doc = SingleMesh(Shape(mesh::CreateQuad(2.0f), "Quad"));
    const Matrix m0 = Translation(0, 0, 0), m1 = Translation(0, 1, 0);
    // The lambda copies the 16 elements of a matrix into key values.
    const auto values = [](const Matrix& m) { return std::vector<float>(m.Elements().begin(), m.Elements().end()); };
    // The target "QuadFrame" is the frame name SingleMesh built from "Quad".
    doc.objects.push_back(Set("Jump", {AnimationObject("QuadKeys", "QuadFrame", {{4, {{0, values(m0)}, {100, values(m1)}}}})}));
    return doc;
}

xfile::Document OffCentreModel() {
    MeshSpec spec = Shape(mesh::CreateBox(2, 2, 2), "Box");
    // Only the positions move up by 50; the normals are unchanged by a translation.
    for (glm::vec3& p : spec.positions) p.y += 50;
    return SingleMesh(spec);
}

bool WriteAllForms(const xfile::Document& document, const std::filesystem::path& folder, const std::string& name) {
    const std::string text = WriteText(document);
    // The text and the 32-bit binary are encoded once and reused: the text for .x and _tzip, the
    // binary for _bin and _bzip. The && chain stops at the first failed write.
    const std::vector<uint8_t> binary = WriteBinary(document, 32);
    return WriteMediaFile(folder / (name + ".x"), Bytes(text)) && WriteMediaFile(folder / (name + "_bin.x"), binary) &&
           WriteMediaFile(folder / (name + "_bin64.x"), WriteBinary(document, 64)) &&
           WriteMediaFile(folder / (name + "_tzip.x"), CompressXFile(Bytes(text))) &&
           WriteMediaFile(folder / (name + "_bzip.x"), CompressXFile(binary));
}

bool WriteModels(const std::filesystem::path& folder) {
    // Only the cube and the hierarchy get every form; the shapes and symbols below are written as
    // text only.
    if (!WriteAllForms(CubeModel(), folder, "cube") || !WriteAllForms(HierarchyModel(), folder, "hierarchy")) return false;
    const std::pair<const char*, xfile::Document> singles[] = {
        {"quad.x", QuadModel()},       {"sphere.x", SphereModel()}, {"torus.x", TorusModel()},
        {"camera.x", CameraSymbol()},  {"spot.x", SpotSymbol()},    {"point.x", PointSymbol()},
    };
    for (const auto& [file, doc] : singles)
        if (!WriteMediaFile(folder / file, Bytes(WriteText(doc)))) return false;
    return WriteSkinnedModels(folder);
}

namespace {

GltfSpec Bar2BoneGltf() {
    GltfSpec spec;
    GltfNodeSpec body{"Body", Matrix::Identity(), true, BarMesh(), {}};
    GltfNodeSpec inner{"Inner", Matrix::Identity(), false, {}, {}};
    inner.children.push_back({"Outer", Translation(2, 0, 0), false, {}, {}});
    body.children.push_back(std::move(inner));
    spec.roots.push_back(std::move(body));
    // glTF plays its first clip, so "Bend" comes first; the keys as the .X form stores them.
    const float h = std::sqrt(0.5f);
    // glTF stores quaternions x y z w, so the identity is (0, 0, 0, 1). The Bend key (0, 0, -h, h)
    // is the .X key {h, 0, 0, -h} reordered.
    const glm::vec4 still(0, 0, 0, 1);
    spec.clips.push_back({"Bend", {{"Outer", {{0, still}, {2400, {0, 0, -h, h}}, {4800, still}}}}});
    spec.clips.push_back({"Bind", {{"Inner", {{0, still}}}, {"Outer", {{0, still}}}}});
    return spec;
}

gfx::Image RedBlueImage() {
    constexpr uint32_t kSize = 16;
    // 16 × 16 pixels of 4 bytes each, in RGBA order.
    gfx::Image image{kSize, kSize, std::vector<uint8_t>(size_t(kSize) * kSize * 4)};
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            uint8_t* p = &image.rgba[(size_t(y) * kSize + x) * 4];
            // Rows 0..7 are opaque red and rows 8..15 are opaque blue.
            const bool top = y < kSize / 2;
            p[0] = top ? 255 : 0, p[1] = 0, p[2] = top ? 0 : 255, p[3] = 255;
        }
    return image;
}

MeshSpec RedBlueQuad() {
    MeshSpec spec;
    spec.name = "Quad";
    // v is 0 at the top of the image, so vertex 1 (-1, 1) takes (0, 0), and the red half maps to
    // +y. The -z normal matches BarMesh.
    spec.positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    spec.texCoords = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    spec.normals = {{0, 0, -1}};
    spec.faces = {{0, 1, 2, 3}};
    spec.normalFaces = {{0, 0, 0, 0}};
    spec.materials = {{"Quad", {1, 1, 1, 1}, 0.0f, {0, 0, 0}, {0, 0, 0}, "redblue.png"}};
    spec.faceMaterials = {0};
    return spec;
}

// The red-top quad as OBJ, written as an OBJ exporter would: right-handed, counter-clockwise
// faces seen from +z, v = 0 at the bottom of the image.
constexpr std::string_view kRedBlueObj =
    "# a quad, red on top\nmtllib quad_redblue.mtl\no Quad\n"
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
    "usemtl Quad\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";
// map_Kd names the same redblue.png that WriteSkinnedModels writes next to it.
constexpr std::string_view kRedBlueMtl = "newmtl Quad\nKd 1 1 1\nKs 0 0 0\nNs 0\nd 1\nmap_Kd redblue.png\n";

}  // namespace

bool WriteSkinnedModels(const std::filesystem::path& folder) {
    const xfile::Document bar = Bar2BoneModel();
    const std::pair<const char*, xfile::Document> singles[] = {
        {"matkeys.x", MatKeysModel()}, {"offcentre.x", OffCentreModel()}, {"onekey.x", OneKeyModel()}};
    for (const auto& [file, doc] : singles)
        if (!WriteMediaFile(folder / file, Bytes(WriteText(doc)))) return false;
    const GltfSpec barGltf = Bar2BoneGltf();
    if (!WriteMediaFile(folder / "bar2bone.x", Bytes(WriteText(bar))) ||
        !WriteMediaFile(folder / "bar2bone_bin.x", WriteBinary(bar, 32)) ||
        !WriteMediaFile(folder / "bar2bone.gltf", Bytes(WriteGltf(barGltf))) ||
        !WriteMediaFile(folder / "bar2bone.glb", WriteGlb(barGltf)))
        return false;

    // The PNG is encoded once. The same bytes are written as redblue.png and embedded as glTF
    // image 0, the image a textured material uses.
    const std::vector<uint8_t> png = image::EncodeImage(RedBlueImage());
    GltfSpec quad;
    quad.roots.push_back({"QuadFrame", Matrix::Identity(), true, RedBlueQuad(), {}});
    quad.images.push_back(png);
    // The .x form goes through SingleMesh, so its frame is also "QuadFrame", matching the glTF
    // node name.
    return WriteMediaFile(folder / "redblue.png", png) && WriteMediaFile(folder / "quad_redblue.x", Bytes(WriteText(SingleMesh(RedBlueQuad())))) &&
           WriteMediaFile(folder / "quad_redblue.gltf", Bytes(WriteGltf(quad))) &&
           WriteMediaFile(folder / "quad_redblue.obj", Bytes(std::string(kRedBlueObj))) &&
           WriteMediaFile(folder / "quad_redblue.mtl", Bytes(std::string(kRedBlueMtl)));
}

}  // namespace orv::mkmedia

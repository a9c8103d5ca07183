// platform/xfile/model.h
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/math/matrix.h"
#include "platform/mesh/mesh.h"
#include "platform/result.h"
#include "platform/xfile/document.h"

namespace orv::xfile {

// Matrices as stored: 16 floats row by row, the translation in row 3.
using math::Matrix;

// A material as a mesh subset uses it. From a file: diffuse is the face colour, ambient is zero,
// specular and emissive carry the file's colours with alpha 0. The default material (used when a
// mesh has no material list) is white: diffuse and ambient (1, 1, 1, 1), the rest zero.
struct Material {
    std::string name;
    glm::vec4 diffuse{1.0f};
    glm::vec4 ambient{1.0f};
    glm::vec4 specular{0.0f};
    glm::vec4 emissive{0.0f};
    float power = 0.0f;
    std::string textureFilename;  // as written in the file; empty for none
    bool operator==(const Material&) const = default;
};

struct SkinHeader {
    uint32_t maxWeightsPerVertex = 0;
    uint32_t maxWeightsPerFace = 0;
    uint32_t boneCount = 0;
    bool operator==(const SkinHeader&) const = default;
};

// The influence of one bone: indices into the file's vertex list (see MeshObject::sourceVertex),
// their weights, and the matrix from mesh space into the bone's space.
struct SkinWeights {
    std::string boneName;
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
    Matrix offset;
    bool operator==(const SkinWeights&) const = default;
};

// One converted mesh data object. Vertex format: position, plus normal, diffuse colour and one
// texture coordinate set when the file has them. Polygons are fan-triangulated; a vertex whose
// corners use different normals is split (the file's vertices keep their indices, copies follow
// in order of first use); faces are sorted by material, and the attribute table has one entry
// per material in material order (empty entries for unused materials).
struct MeshObject {
    std::string name;
    mesh::Mesh mesh;
    std::vector<Material> materials;       // at least one
    std::vector<uint32_t> sourceVertex;    // per mesh vertex: the file vertex it came from
    uint32_t fileVertexCount = 0;
    std::optional<SkinHeader> skinHeader;
    std::vector<SkinWeights> skinWeights;
    bool Skinned() const { return skinHeader.has_value() || !skinWeights.empty(); }
};

struct Frame {
    std::string name;
    Matrix matrix;  // the FrameTransformMatrix, identity when absent
    bool hasMatrix = false;
    std::vector<MeshObject> meshes;  // file order
    std::vector<Frame> children;     // file order
};

struct RotationKey {
    uint32_t tick = 0;
    glm::vec4 rotation{0.0f, 0.0f, 0.0f, 1.0f};  // quaternion x, y, z, w (files store w first)
    bool operator==(const RotationKey&) const = default;
};
struct VectorKey {
    uint32_t tick = 0;
    glm::vec3 value{0.0f};
    bool operator==(const VectorKey&) const = default;
};
struct MatrixKey {
    uint32_t tick = 0;
    Matrix value;
    bool operator==(const MatrixKey&) const = default;
};

// The keys of one animated frame. Key types: 0 rotation, 1 scale, 2 position, 3 and 4 matrix;
// keys of other types are skipped.
struct Animation {
    std::string name;
    std::string frameName;  // empty when the animation names no frame
    std::vector<RotationKey> rotationKeys;
    std::vector<VectorKey> scaleKeys;
    std::vector<VectorKey> positionKeys;
    std::vector<MatrixKey> matrixKeys;
    uint32_t openClosed = 1;  // AnimationOptions: 0 closed (loops), 1 open
    uint32_t positionQuality = 1;
};

struct AnimationSet {
    std::string name;
    std::vector<Animation> animations;
};

// A whole file converted: the top-level frames with their trees, meshes outside any frame, and
// animation sets (a top-level Animation becomes a set of its own with an empty name).
struct Model {
    std::vector<Frame> frames;
    std::vector<MeshObject> meshes;
    std::vector<AnimationSet> animationSets;
    uint32_t ticksPerSecond = 0;  // AnimTicksPerSecond, 0 when absent
};

// Sorts the faces by attribute and gives the mesh an attribute table of one entry per material in
// material order, an empty entry (at the end of the faces before it) for a material no face uses.
void SortIntoMaterialSubsets(mesh::Mesh& mesh, uint32_t materialCount);

// Converts one Mesh data object (whose references are resolved). `source` names the file in
// errors.
Result<MeshObject> ConvertMesh(const DataObject& mesh, const std::string& source);

// Converts a whole document.
Result<Model> ConvertModel(const Document& document, const std::string& source);

// Parses and converts a file held in memory, or read from disk.
Result<Model> LoadModel(std::span<const uint8_t> bytes, const std::string& source);
Result<Model> LoadModel(const std::filesystem::path& path);

// Every mesh of the file merged into one, each transformed by its frames' matrices (positions by
// the whole matrix, normals by its rotation part, renormalized). The format is the union of the
// meshes' formats, materials follow in file order. Skin data is dropped. An error when the file
// has no mesh.
Result<MeshObject> LoadMesh(std::span<const uint8_t> bytes, const std::string& source);

}  // namespace orv::xfile

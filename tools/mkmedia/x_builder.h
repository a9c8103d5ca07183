// tools/mkmedia/x_builder.h
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/math/matrix.h"
#include "platform/mesh/mesh.h"
#include "platform/xfile/document.h"

namespace orv::mkmedia {

struct MaterialSpec {
    std::string name;  // written as a named Material object inside the list
    glm::vec4 faceColor{1.0f};
    float power = 0.0f;
    glm::vec3 specular{0.0f};
    glm::vec3 emissive{0.0f};
    std::string texture;  // TextureFilename, empty for none
};

struct SkinSpec {
    std::string bone;
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
    math::Matrix offset;
};

// Everything a Mesh data object can carry; empty parts are left out of the file.
struct MeshSpec {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<std::vector<uint32_t>> faces;  // polygons of position indices
    std::vector<glm::vec3> normals;
    std::vector<std::vector<uint32_t>> normalFaces;  // same shapes as faces
    std::vector<glm::vec2> texCoords;                // per position
    std::vector<glm::vec4> colours;                  // per position, RGBA
    std::vector<MaterialSpec> materials;
    std::vector<uint32_t> faceMaterials;
    std::vector<SkinSpec> skin;
};

// A mesh of triangles from a toolkit mesh: positions, normals and the first texture set when the
// format has them, one face per triangle with the normal indices equal to the vertex indices.
MeshSpec SpecFromMesh(const mesh::Mesh& mesh, const std::string& name);

// Data objects of the standard templates.
xfile::DataObject HeaderObject();
xfile::DataObject MeshObject(const MeshSpec& spec);
xfile::DataObject FrameObject(const std::string& name, const math::Matrix& matrix);

struct KeySpec {
    uint32_t tick = 0;
    std::vector<float> values;
};
// An Animation of one frame with one AnimationKey per given key type (0 rotation w x y z,
// 1 scale, 2 position, 4 matrix).
xfile::DataObject AnimationObject(const std::string& name, const std::string& frame,
                                  const std::vector<std::pair<uint32_t, std::vector<KeySpec>>>& keys);

// A document with the standard templates, ready for objects.
xfile::Document NewDocument();

}  // namespace orv::mkmedia

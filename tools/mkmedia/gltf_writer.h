// tools/mkmedia/gltf_writer.h
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/matrix.h"
#include "tools/mkmedia/x_builder.h"

namespace orv::mkmedia {

// A node of a glTF fixture, described as the .X fixtures are (left-handed, row vectors): the
// writer turns it into glTF's right-handed form, so one description gives both files.
struct GltfNodeSpec {
    std::string name;
    math::Matrix matrix;
    bool hasMesh = false;
    MeshSpec mesh;  // polygons fan-triangulated; normals per position from the first corner using it
    std::vector<GltfNodeSpec> children;
};

// Rotation keys of one node, each {tick at 4800 a second, quaternion x y z w as .X stores it}.
struct GltfChannelSpec {
    std::string node;
    std::vector<std::pair<uint32_t, glm::vec4>> rotations;
};

struct GltfClipSpec {
    std::string name;
    std::vector<GltfChannelSpec> channels;
};

struct GltfSpec {
    std::vector<GltfNodeSpec> roots;
    std::vector<GltfClipSpec> clips;
    // PNG files stored in the buffer; a material whose texture is set uses image 0.
    std::vector<std::vector<uint8_t>> images;
};

// The model as a .gltf (JSON with the buffer as a data: URI) or a .glb.
std::string WriteGltf(const GltfSpec& spec);
std::vector<uint8_t> WriteGlb(const GltfSpec& spec);

}  // namespace orv::mkmedia

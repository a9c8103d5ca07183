// tools/mkmedia/models.h
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/xfile/document.h"

namespace orv::mkmedia {

// A cube of edge 2 centred on the origin as 8 positions and 6 quads, with one normal per side
// (so every position is used with three normals), texture coordinates per position and three
// materials: sides 0, 2, 4 use "Red" (textured "checker.bmp"), sides 1, 3, 5 "Blue"; "Unused"
// is used by no side.
xfile::Document CubeModel();

// Plain shapes: a quad of edge 2, a sphere of radius 1 and a torus (0.25 around 1), each one
// mesh with normals and texture coordinates, in a frame of their own.
xfile::Document QuadModel();
xfile::Document SphereModel();
xfile::Document TorusModel();

// Nested frames with meshes, a skin and animations:
//   Root (translation 0 1 0) { RootMesh (skinned to Body and Arm),
//     Body (scale 2) { Arm (translation 3 0 0) { ArmMesh, material by reference to "Shiny" },
//                      Leg (translation 0 -2 0) } }
//   Second (identity)
//   AnimationSet Walk { Animation BodyAnim {Body}: rotation, scale, position keys;
//                       Animation ArmAnim {Arm}: matrix keys }
xfile::Document HierarchyModel();

// The editor's symbol shapes: a camera (body and lens), a spot light (a cone opening along +z)
// and a point light (a small sphere).
xfile::Document CameraSymbol();
xfile::Document SpotSymbol();
xfile::Document PointSymbol();

// A wavy grid of `side` x `side` vertices in quads with normals and texture coordinates.
xfile::Document GridModel(uint32_t side);

// Skinned fixtures. bar2bone: a bar from x = 0 to 4 (y -0.25..0.25, facing -z) in "Body", skinned to
// "Inner" (at the origin) and "Outer" (its child at x = 2); set "Bind" keys each bone once, set
// "Bend" (read later, so it wins) turns Outer 90 degrees about +z, (1, 0, 0) to (0, 1, 0), by tick
// 2400 and back by 4800. onekey: the same bar with "Bind" only. matkeys: a quad whose frame has
// matrix keys at ticks 0 (identity) and 100 (translation 0 1 0). offcentre: a box of edge 2
// centred on (0, 50, 0).
xfile::Document Bar2BoneModel();
xfile::Document OneKeyModel();
xfile::Document MatKeysModel();
xfile::Document OffCentreModel();

// Writes bar2bone.x, bar2bone_bin.x, onekey.x, matkeys.x and offcentre.x into FOLDER; bar2bone
// also as bar2bone.gltf and .glb (its clip "Bend" first, as glTF plays its first clip); and a
// quad textured red on top, blue below (redblue.png) as quad_redblue.x, .gltf (the image inside)
// and .obj (with quad_redblue.mtl, written as an OBJ exporter writes).
bool WriteSkinnedModels(const std::filesystem::path& folder);

// Writes every model above as FOLDER/NAME.x (text), and for the cube and the hierarchy also the
// binary, 64-bit binary and both compressed forms (NAME_bin.x, NAME_bin64.x, NAME_tzip.x,
// NAME_bzip.x). Prints each file written; false after the first failure.
bool WriteModels(const std::filesystem::path& folder);

// Writes the text, binary and compressed forms of one document as FOLDER/NAME*.x.
bool WriteAllForms(const xfile::Document& document, const std::filesystem::path& folder, const std::string& name);

}  // namespace orv::mkmedia

// scene/object_placement.h
#pragma once

#include <cstdint>

#include "scene/frame.h"
#include "scene/object_drawer.h"

namespace orv::scene {

// How far in front of the active camera new objects appear.
inline constexpr float kMeshObjectDistance = 10;
inline constexpr float kSpecialObjectDistance = 12;
// The width a model is scaled to when it is added.
inline constexpr float kMeshObjectWidth = 10;

// Prepares a root whose model has just been loaded: frames numbered, bounds merged, scaled
// uniformly to kMeshObjectWidth units wide (a model without width by its largest extent; one
// without any extent keeps its scale), facing +z with y up, and placed in front of its scene's
// active camera (without one, at the same distance from the origin).
void PlaceMeshObject(Frame& root);

// Makes `root` (a bare frame in a free slot) a special object of kind `code`: attaches the
// kind, combines its matrices, places it in front of its scene's active camera, draws it once
// in a pass of `drawer` at scene time 0 of `frame` and runs its first update. Returns false,
// leaving the root bare, when the kind cannot be created.
bool MakeSpecialObject(Frame& root, int32_t code, ObjectDrawer& drawer, const anim::FrameTime& frame);

}  // namespace orv::scene

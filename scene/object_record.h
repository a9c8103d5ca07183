// scene/object_record.h
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "scene/frame.h"

namespace orv::scene {

// Block id of the source path in an object record; frame ids 0..998 key the frame records.
inline constexpr int32_t kSourcePathId = 1000;
inline constexpr size_t kSourcePathSize = 255;
inline constexpr size_t kFrameHeaderSize = 528;
inline constexpr size_t kOldFrameHeaderSize = 556;

// Loads the model at `path` into a bare root: its meshes and child frames. An error names the
// file and the problem; the root is then left without a model.
using MeshLoader = std::function<Status(Frame& root, const std::string& path)>;

// The record of one frame: header, shared default wrap, extension settings, transform, the
// binding's records.
std::vector<uint8_t> SaveFrameRecord(const Frame& frame);
// Restores a frame from its record. Missing or short blocks keep what the frame has; an
// unknown kind leaves it without extension. Returns false when the bytes are not a block store.
bool LoadFrameRecord(Frame& frame, std::span<const uint8_t> bytes);

// The record of a whole object: each frame's record under its frame id, the source path under
// 1000. A root whose model could not be loaded writes back the record it was read from, with
// its own frame record brought up to date.
std::vector<uint8_t> SaveObjectRecord(const Frame& root);

// Loads an object record into a fresh root: the model through `loader` (when the record names
// one), the frame numbering and bounds, then each frame's record. The object always loads;
// the returned error says what was left out (a missing model, one with too many frames, bytes
// that are not a record). A model that could not be loaded keeps the record for saving.
Status LoadObjectRecord(Frame& root, std::span<const uint8_t> bytes, const MeshLoader& loader);

// A copy of an object made through its record (the model is loaded again), with its device
// objects created. `status` receives what LoadObjectRecord reported.
std::unique_ptr<Frame> CloneObject(const Frame& root, const MeshLoader& loader, Status* status = nullptr);

}  // namespace orv::scene

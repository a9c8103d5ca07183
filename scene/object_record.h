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

// What object records share with the scene they belong to: the default texture-wrap record
// that every frame record carries (empty when the scene has none yet). Saving writes it into
// each frame record; loading replaces it with the one a record carries, so the records of an
// object before and after an edit can be saved and restored without scene-wide state.
struct RecordContext {
    std::vector<uint8_t> defaultWrap;
};

// The record of one frame: header, `context`'s default wrap, extension settings, transform, the
// binding's records.
std::vector<uint8_t> SaveFrameRecord(const Frame& frame, const RecordContext& context);
// Restores a frame from its record; a non-empty default wrap in it replaces `context`'s. Missing
// or short blocks keep what the frame has; a render order outside 0..2 becomes Middle. A kind
// that cannot be made here loads as an OpaqueExtension, so its code and settings save unchanged.
// Returns false when the bytes are not a block store.
bool LoadFrameRecord(Frame& frame, std::span<const uint8_t> bytes, RecordContext& context);

// The record of a whole object: each frame's record under its frame id, the source path under
// 1000. A root whose model could not be loaded writes back the record it was read from, with
// its own frame record brought up to date.
std::vector<uint8_t> SaveObjectRecord(const Frame& root, const RecordContext& context);

// Loads an object record into a fresh root: the model through `loader` (when the record names
// one), the frame numbering and bounds, then each frame's record (which update `context`). The
// object always loads; the returned error says what was left out (a missing model, one with too
// many frames, bytes that are not a record). A model that could not be loaded keeps the record
// for saving.
Status LoadObjectRecord(Frame& root, std::span<const uint8_t> bytes, const MeshLoader& loader, RecordContext& context);

// Loads an object record over `root` when it names the model `root` holds (loaded, not kept as a
// record) and carries a frame record for each of its frames with the root's kind: each frame
// takes its record and the meshes stay. False, changing nothing, otherwise. `held`, when given,
// is the record the object holds now: frames whose records are the same in both are left alone.
bool ApplyObjectRecord(Frame& root, std::span<const uint8_t> bytes, RecordContext& context,
                       std::span<const uint8_t> held = {});

// A copy of an object made through its record (the model is loaded again), with its device
// objects created. `status` receives what LoadObjectRecord reported.
std::unique_ptr<Frame> CloneObject(const Frame& root, const MeshLoader& loader, const RecordContext& context,
                                   Status* status = nullptr);

}  // namespace orv::scene

// scene/scene_file.h
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "persist/block_store.h"
#include "platform/result.h"
#include "scene/scene.h"
#include "scene/shader_effect.h"
#include "scene/texture_list.h"

namespace orv::scene {

// The scene file's stored filter and the older scenes' import dialog.
inline constexpr std::string_view kSceneFilter = "X2-Files (*.X2)|*.X2;*.x2||";
inline constexpr std::string_view kOldSceneTitle = "Load Old Scene";
inline constexpr std::string_view kOldSceneFilter = "VSN -Files (*.VSN)|*.VSN;*.vsn||";

// Top-level block ids of a scene file.
inline constexpr int32_t kHeaderBlock = 0;
inline constexpr int32_t kRenderTargetBlock = 1;
inline constexpr int32_t kFogBeginBlock = 10;  // then fog end, scene colour, ambient, fog colour
inline constexpr int32_t kCameraTrackBlock = 15;
inline constexpr int32_t kMediaPathsBlock = 20;
inline constexpr int32_t kOlderMaterialsBlock = 100;
inline constexpr int32_t kTextureTableBlock = 101;
inline constexpr int32_t kMaterialsBlock = 102;
inline constexpr int32_t kFirstObjectBlock = 1000;
inline constexpr int32_t kFirstCameraBlock = 1900;
inline constexpr int32_t kFirstLightBlock = 2000;

inline constexpr size_t kSceneHeaderSize = 140;
inline constexpr size_t kRenderTargetBlockSize = 12;
inline constexpr size_t kTextureRecordSize = 520;
inline constexpr size_t kTextureStringSize = 255;
// Texture table: id 0 the highest slot, 100 + s the record of texture slot s.
inline constexpr int32_t kFirstTextureRecord = 100;

// Texture ids (1..999) that the scene's materials and meshes name: the textures a drawing of the
// scene would use. Nothing is drawn and no clock moves.
std::vector<int32_t> UsedTextures(const Scene& scene);

// The texture table of `ids` (each a file texture of `textures`): id 0 the highest id in use,
// 100 + s a 520-byte record for each. Plain form.
std::vector<uint8_t> WriteTextureTable(const TextureList& textures, std::span<const int32_t> ids);
// Acquires every texture of a table, proposing its stored slot, and copies its colour key.
// Returns the (old, new) pairs of the textures that now live in another slot. A table that is
// not a block store gives nothing.
TextureRemap ReadTextureTable(TextureList& textures, std::span<const uint8_t> table);
// Merges the textures 1..999 of a table into `textures` by file name, as ReadTextureTable does,
// except that an entry that gets no id maps to 0 and is listed in `notMerged`.
TextureRemap MergeTextureTable(TextureList& textures, std::span<const uint8_t> table, std::vector<int32_t>& notMerged);

// The media path list: every model and texture the objects use, once per file name (case
// ignored), under ids 2, 4, 6, ... as NUL-terminated strings. Plain form.
std::vector<uint8_t> WriteMediaPaths(const Scene& scene);

// One top-level record of `scene` as WriteSceneStore writes it under `id` (0, 1, 10..15, 101,
// 102, 1000 + i, 1900 + i, 2000 + i); empty when the file leaves it out (an empty slot, a value
// without keys) and for any other id.
std::vector<uint8_t> WriteSceneRecord(const Scene& scene, int32_t id);

// The packed top-level store of `scene`, blocks in the file's order.
std::vector<uint8_t> WriteSceneStore(const Scene& scene);
// The same store before packing (packing it gives WriteSceneStore's bytes), for a caller that
// packs elsewhere, on another thread.
persist::BlockStore WriteSceneBlocks(const Scene& scene);

// A top-level record; empty bytes stand for one the file leaves out. `held` may give the record
// the scene holds now under the same id, so that what is the same in both is left alone.
struct SceneRecord {
    int32_t id = 0;
    std::span<const uint8_t> bytes;
    std::span<const uint8_t> held;
};

// Applies records of WriteSceneRecord's ids to a scene in use: each replaces the part it stores, and an empty one gives that part's empty state (an empty slot, a
// value without keys, no materials). An object whose record names the model and frames it holds
// keeps its meshes (ApplyObjectRecord); others are loaded from their record, with device objects
// when the scene has them. The clock's time, last application time, mode and direction stay;
// a selection whose slot is emptied is cleared.
void ApplySceneRecords(Scene& scene, std::span<const SceneRecord> records);

// Zeroes the play state in a scene header record (the clock's time, last application time, mode
// and direction), which edits neither change nor restore. Shorter bytes are left alone.
void ClearPlayState(std::span<uint8_t> header);
// Unpacks `packed` and applies its blocks to `scene`, which has just been reset. Refuses (with
// the file named by `fileName`) a record that does not unpack and one whose header is missing
// or short; the scene may then hold part of the file, so callers read into a fresh scene.
Status ReadSceneStore(Scene& scene, std::span<const uint8_t> packed, std::string_view fileName);

// Writes the scene file atomically (a failed write leaves the old file and the scene's name and
// path as they were); then the scene takes the file's name and path, and its folder becomes the
// scene folder.
Status SaveScene(Scene& scene, const std::string& path);
// Reads the file into a fresh scene and, when it loads, puts that in place of `scene`'s content
// (the device objects follow). A missing file, one that does not unpack and one without a
// scene header are refused with the file named, and `scene` stays as it was.
Status LoadScene(Scene& scene, const std::string& path);

// Reads an older uncompressed scene (.VSN): resets `scene`, then adds each stored model (looked
// for beside the file as well) at a tenth of its position and scale. 1 when read; 0 after "Scene not found" for a missing file or
// "ERR" for a file that is not an older scene.
int32_t ImportOldScene(Scene& scene, const std::string& path);

}  // namespace orv::scene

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

// The media path list: every model and texture the objects use, once per file name (case
// ignored), under ids 2, 4, 6, ... as NUL-terminated strings. Plain form.
std::vector<uint8_t> WriteMediaPaths(const Scene& scene);

// The packed top-level store of `scene`, blocks in the file's order.
std::vector<uint8_t> WriteSceneStore(const Scene& scene);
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

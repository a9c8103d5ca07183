// project/project_file.h
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "anim/key_track.h"
#include "persist/block_store.h"
#include "platform/result.h"

namespace orv::project {

inline constexpr int kSceneSlots = 50;
inline constexpr std::string_view kProjectFilter = "P3-Files (*.P3)|*.P3;*.p3||";
inline constexpr std::string_view kDefaultTitle = "Untitled Screen Saver";

// Block ids of a project file (a plain block store).
inline constexpr int32_t kOlderHeaderBlock = 0;  // read only; wins over the header when present
inline constexpr int32_t kClockBlock = 1;
inline constexpr int32_t kHeaderBlock = 2;
inline constexpr int32_t kFlashBlock = 3;
inline constexpr int32_t kTrackBlock = 10;
inline constexpr int32_t kOutputBlock = 11;
// The saver identifier: a 255-byte string in a block of its own, which readers that do not know
// it pass over. Written only when set, so projects without one keep the blocks above alone.
inline constexpr int32_t kScrIdBlock = 12;
inline constexpr int32_t kFirstSceneBlock = 100;  // + slot: the scene file's full path

inline constexpr size_t kClockBlockSize = 8;
inline constexpr size_t kHeaderBlockSize = 840;
inline constexpr size_t kOlderHeaderMinSize = 516;
inline constexpr size_t kFlashBlockSize = 675;
inline constexpr size_t kPathBlockSize = 255;

// The stored settings of a project.
struct ProjectSettings {
    std::string title{kDefaultTitle};
    std::string musicPath;
    std::string outputPath;
    std::string author;
    std::string authorUrl;
    std::string setupFlashPath;
    std::string previewFlashPath;
    std::string scrId;
    double keysPerSecond = 10.0;
    double end = 60.0;  // project clock
    int32_t mode = 3;
};

// What a project file holds: its settings, the scene track (1-byte records, the slot) and the
// stored scene path of each slot (empty for none).
struct ProjectFile {
    ProjectSettings settings;
    anim::KeyTrack sceneTrack{1};
    std::array<std::string, kSceneSlots> scenePaths;
};

// The plain store: blocks 100 + i for the non-empty scene paths, then 1, 2, 3, 10 (when the track
// has keys), 11 and the saver identifier when set.
std::vector<uint8_t> WriteProjectStore(const ProjectFile& file);

// Applies the blocks of a plain store over `file` (which holds the values blocks that are absent
// leave): block 0 or else 2, then 3, then 1, the scene paths, the track and the output path. A
// block shorter than its layout is treated as missing; texts stop at their slot's last byte;
// keys per second and the clock go through the clamps. Refuses (naming `fileName`) a store that
// is not a plain block store.
Status ReadProjectStore(ProjectFile& file, std::span<const uint8_t> plain, std::string_view fileName);

// Reads a project file from disk over `file`; a missing or unreadable file is refused by name.
Status ReadProjectFile(ProjectFile& file, const std::string& path);

}  // namespace orv::project

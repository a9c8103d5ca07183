// platform/file_io.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/result.h"

namespace orv::platform {

// Whole-file reads and writes. Writers replace the target atomically: the new content goes to a
// temporary file in the same folder, which is then renamed over the target, so the target is
// complete at every moment and never keeps stale bytes from an older, longer version.

// True when `path` is not empty and can be stat'ed.
bool FileExists(const std::filesystem::path& path);

// Length of the file in bytes, or -1 when it cannot be opened for reading.
int64_t FileSize(const std::filesystem::path& path);

// The file's whole content; an Error naming the file when it cannot be read.
Result<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// Replaces the file's content with `bytes`, creating the file if it is missing. An existing file
// keeps its permissions; a new one gets read and write permission under the umask. A symbolic link
// is followed, so the file it points to is replaced and the link stays.
Status WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Appends `bytes` to the file, creating it if it is missing.
Status AppendToFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace orv::platform

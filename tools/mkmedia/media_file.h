// tools/mkmedia/media_file.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace orv::mkmedia {

// Writes one generated file and prints its path; false, with a message naming the file on
// stderr, when it cannot be written or `bytes` is empty (an encoder that produced nothing).
bool WriteMediaFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace orv::mkmedia

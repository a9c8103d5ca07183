// platform/image/dds_writer.h
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/types.h"

namespace orv::image {

// A DDS file of `format` holding `levels` (2D) in the layout ReadDds gives back; for tests,
// tools that generate media, and fuzz seeds. Formats outside the reader's list give an empty file.
std::vector<uint8_t> WriteDds(gfx::Format format, uint32_t width, uint32_t height,
                              std::span<const std::vector<uint8_t>> levels);

}  // namespace orv::image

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

// A DDS file of an RGBA image as A8R8G8B8, X8R8G8B8 or DXT1 (blocks padded to whole 4x4 cells,
// without alpha), with the full mip chain of gfx::HalfSize when `mipmaps` is set. Other formats
// give an empty file.
std::vector<uint8_t> WriteDds(const gfx::Image& image, gfx::Format format, bool mipmaps);

}  // namespace orv::image

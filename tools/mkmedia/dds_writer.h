// tools/mkmedia/dds_writer.h
#pragma once

#include <cstdint>
#include <vector>

namespace orv::mkmedia {

// An RGBA image, 8 bits per channel, rows top to bottom.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The image halved in each direction (at least 1) by averaging 2x2 blocks.
Image HalfSize(const Image& image);

// A DDS file of the image in A8R8G8B8, with a full mipmap chain when `mipmaps` is set.
std::vector<uint8_t> WriteDdsArgb(const Image& image, bool mipmaps);

// A DDS file of the image compressed to DXT1 (sizes padded to whole 4x4 blocks), with a full
// mipmap chain when `mipmaps` is set.
std::vector<uint8_t> WriteDdsDxt1(const Image& image, bool mipmaps);

}  // namespace orv::mkmedia

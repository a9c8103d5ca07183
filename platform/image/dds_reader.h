// platform/image/dds_reader.h
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/result.h"

namespace orv::image {

// A DDS file as plain data: every face and mip level in the texture's own memory layout.
struct DdsImage {
    gfx::Format format = gfx::Format::Unknown;
    uint32_t width = 0, height = 0;
    uint32_t levelCount = 0;
    uint32_t faceCount = 0;  // 1, or 6 for a cube map (+X, -X, +Y, -Y, +Z, -Z)
    std::vector<std::vector<uint8_t>> levels;  // face * levelCount + level

    const std::vector<uint8_t>& Level(uint32_t face, uint32_t level) const { return levels[face * levelCount + level]; }
};

// Largest edge the reader accepts.
constexpr uint32_t kMaxDdsEdge = 16384;

// Reads A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4 and DXT1..5 files, 2D or cube,
// with their mip levels. Formats the device does not hold are converted on reading: R8G8B8, L8,
// X4R4G4B4 and X8B8G8R8 to X8R8G8B8; A8L8, A8 (black) and A8B8G8R8 to A8R8G8B8. A DX10 extended
// header may name BC1..BC3 (UNORM or UNORM_SRGB, read as DXT1, DXT3, DXT5), R8G8B8A8, B8G8R8A8 or
// B8G8R8X8. Every size is checked against the bytes present; `name` goes into the error messages.
Result<DdsImage> ReadDds(std::span<const uint8_t> bytes, const std::string& name);

// One level decoded to A8R8G8B8 pixels, top row first; empty for a size that does not match.
std::vector<uint32_t> DecodeToArgb(gfx::Format format, uint32_t width, uint32_t height, std::span<const uint8_t> bytes);

// A device texture (2D or cube) holding every level of `image`.
Result<std::shared_ptr<gfx::BaseTexture>> CreateTextureFromDds(gfx::Device& device, const DdsImage& image);

}  // namespace orv::image

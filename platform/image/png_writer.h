// platform/image/png_writer.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/result.h"

namespace orv::image {

// The one place images are encoded to files (PNG for rendered output; BMP, TGA and JPEG too, for
// generated media and test fixtures).

// Formats EncodeImage writes. Only PNG keeps the alpha channel; the others store 24-bit colour.
enum class EncodedFormat { Png, Bmp, Tga, Jpeg };

// The encoded file. Empty when the image is empty, its pixel buffer does not hold width x height
// RGBA pixels, or the encoder fails. JPEG is written at quality 90.
std::vector<uint8_t> EncodeImage(const gfx::Image& image, EncodedFormat format = EncodedFormat::Png);

// Writes `image` as an RGBA PNG, atomically (a failure leaves an existing file untouched).
// Errors name the file.
Status WritePng(const std::filesystem::path& path, const gfx::Image& image);

}  // namespace orv::image

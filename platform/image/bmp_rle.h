// platform/image/bmp_rle.h
#pragma once

#include <span>
#include <string>

#include "platform/image/texture_file.h"
#include "platform/result.h"

namespace orv::image {

// True when `bytes` hold a BMP file whose pixels are run-length coded (BI_RLE8 or BI_RLE4).
bool IsRleBmp(std::span<const uint8_t> bytes);

// Decodes a BI_RLE8 or BI_RLE4 BMP file. Every run is clipped to its row and stops at the last
// row; pixels the runs skip (deltas, early line or file ends) are transparent black. Data that
// ends before the end-of-bitmap code gives a warning, not an error. Errors name `name`.
Result<Picture> DecodeRleBmp(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace orv::image

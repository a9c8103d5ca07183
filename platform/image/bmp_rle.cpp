// platform/image/bmp_rle.cpp
#include "platform/image/bmp_rle.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "platform/little_endian.h"

namespace orv::image {
namespace {

using platform::LoadI32;
using platform::LoadU32;

// The file header holds the "BM" signature and, at byte 10, the offset of the pixel data; the info
// header starts right after it.
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;  // the smallest header that has a compression field
constexpr uint32_t kRle8 = 1, kRle4 = 2;

uint32_t LoadU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

// Only the signature, the info header size, the bit count at info byte 14 and the compression code
// at info byte 16 are checked; an RLE8 code with 4 bits per pixel, or the reverse, is rejected.
bool IsRleBmp(std::span<const uint8_t> bytes) {
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint8_t* info = bytes.data() + kFileHeaderSize;
    if (LoadU32(info) < kInfoHeaderSize) return false;
    const uint32_t bits = LoadU16(info + 14), compression = LoadU32(info + 16);
    return (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4);
}

Result<Picture> DecodeRleBmp(std::span<const uint8_t> bytes, const std::string& name) {
    auto fail = [&](const std::string& problem) { return Error{name + ": cannot decode the image (" + problem + ")"}; };
    if (!IsRleBmp(bytes)) return fail("not a run-length coded BMP file");
    const uint8_t* info = bytes.data() + kFileHeaderSize;
    const uint32_t infoSize = LoadU32(info);
    const int32_t width = LoadI32(info + 4), storedHeight = LoadI32(info + 8);
    const uint32_t bits = LoadU16(info + 14);
    const bool topDown = storedHeight < 0;
    // The magnitude is taken in 64 bits so that negating the most negative stored height cannot
    // overflow; the result is then checked against the edge limit.
    const int64_t height = std::abs(int64_t(storedHeight));
    if (width <= 0 || height == 0 || uint32_t(width) > kMaxPictureEdge || uint64_t(height) > kMaxPictureEdge)
        return Error{name + ": image size " + std::to_string(width) + "x" + std::to_string(height) + " out of range"};

    // The palette follows the info header, B, G, R, reserved per entry, and ends where the pixels
    // start at the latest.
    const uint64_t paletteStart = kFileHeaderSize + uint64_t(infoSize);
    const uint32_t dataOffset = LoadU32(bytes.data() + 10);
    if (dataOffset < paletteStart || dataOffset >= bytes.size()) return fail("the pixel data offset is out of range");
    uint32_t colors = LoadU32(info + 32);
    // A count of 0, or more than the bit depth can index, means all 2^bits entries, so RLE4 gives
    // 16; the count is then cut to the whole 4-byte entries that fit before the pixel data.
    if (colors == 0 || colors > (1u << bits)) colors = 1u << bits;
    colors = uint32_t(std::min<uint64_t>(colors, (dataOffset - paletteStart) / 4));
    uint32_t palette[256];
    std::fill(std::begin(palette), std::end(palette), 0xFF000000u);  // indices past the palette draw black
    for (uint32_t i = 0; i < colors; ++i)
        palette[i] = 0xFF000000u | (LoadU32(bytes.data() + paletteStart + size_t(i) * 4) & 0xFFFFFFu);

    Picture picture;
    picture.width = uint32_t(width), picture.height = uint32_t(height);
    // Every pixel starts as 0, transparent black, so pixels no run reaches stay transparent.
    picture.argb.assign(size_t(width) * size_t(height), 0u);
    const uint32_t w = picture.width, h = picture.height;
    // Rows are coded bottom row first unless the height is negative.
    auto put = [&](uint32_t x, uint32_t y, uint32_t index) {
        // For a bottom-up file (positive height) coded row 0 is the last picture row, so with h =
        // 4 coded row 0 lands in row 3.
        const uint32_t row = topDown ? y : h - 1 - y;
        picture.argb[size_t(row) * w + x] = palette[index];
    };
    const uint8_t* p = bytes.data() + dataOffset;
    const uint8_t* const end = bytes.data() + bytes.size();
    uint32_t x = 0, y = 0;
    bool finished = false;
    while (!finished && y < h) {
        if (end - p < 2) break;
        const uint32_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {  // a run of one index (RLE8) or of two alternating indices (RLE4)
            // Runs are clipped at the row end: with w = 10 and x = 8 a count of 5 draws 2 pixels,
            // and x stops at 10 so later runs on that row draw nothing.
            const uint32_t n = std::min(count, w - std::min(x, w));
            for (uint32_t i = 0; i < n; ++i)
                put(x + i, y, bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
            x = std::min(w, x + count);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0, ++y;
        } else if (value == 1) {  // end of bitmap
            finished = true;
        } else if (value == 2) {  // delta: skip right and up
            if (end - p < 2) break;
            // A delta that moves y to h or beyond ends the loop as if the image were complete,
            // with no warning.
            x = std::min(w, x + p[0]), y += p[1];
            p += 2;
        } else {  // a literal run of `value` indices, padded to a 16-bit boundary
            const uint32_t dataBytes = bits == 8 ? value : (value + 1) / 2;
            // Literal data is padded to an even byte count: 3 RLE4 indices take 2 bytes, while 5
            // take 3 bytes padded to 4.
            const uint32_t padded = (dataBytes + 1) & ~1u;
            if (uint32_t(end - p) < dataBytes) break;
            const uint32_t n = std::min(value, w - std::min(x, w));
            for (uint32_t i = 0; i < n; ++i)
                put(x + i, y, bits == 8 ? p[i] : (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15));
            x = std::min(w, x + value);
            // Only the data bytes must be present; padding cut off at the very end is tolerated by
            // this clamped advance.
            p += std::min<size_t>(padded, size_t(end - p));
        }
    }
    if (!finished && y < h) picture.warnings.push_back(name + ": the run-length coded pixels end early; the rest is transparent");
    return picture;
}

}  // namespace orv::image

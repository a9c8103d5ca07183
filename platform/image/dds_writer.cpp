// platform/image/dds_writer.cpp
#include "platform/image/dds_writer.h"

#include "platform/little_endian.h"

namespace orv::image {

using gfx::Format;
using platform::StoreU32;

std::vector<uint8_t> WriteDds(Format format, uint32_t width, uint32_t height,
                              std::span<const std::vector<uint8_t>> levels) {
    uint32_t pixelFlags = 0, fourCc = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
    switch (format) {
    case Format::A8R8G8B8: pixelFlags = 0x41; bits = 32; r = 0xFF0000; g = 0xFF00; b = 0xFF; a = 0xFF000000; break;
    case Format::X8R8G8B8: pixelFlags = 0x40; bits = 32; r = 0xFF0000; g = 0xFF00; b = 0xFF; break;
    case Format::R5G6B5: pixelFlags = 0x40; bits = 16; r = 0xF800; g = 0x7E0; b = 0x1F; break;
    case Format::X1R5G5B5: pixelFlags = 0x40; bits = 16; r = 0x7C00; g = 0x3E0; b = 0x1F; break;
    case Format::A1R5G5B5: pixelFlags = 0x41; bits = 16; r = 0x7C00; g = 0x3E0; b = 0x1F; a = 0x8000; break;
    case Format::A4R4G4B4: pixelFlags = 0x41; bits = 16; r = 0xF00; g = 0xF0; b = 0xF; a = 0xF000; break;
    default:
        if (!gfx::IsCompressed(format)) return {};
        pixelFlags = 0x4;
        fourCc = uint32_t(format);
    }
    std::vector<uint8_t> out(128, 0);
    out[0] = 'D'; out[1] = 'D'; out[2] = 'S'; out[3] = ' ';
    StoreU32(&out[4], 124);
    StoreU32(&out[8], 0x1007 | (levels.size() > 1 ? 0x20000 : 0));  // caps, height, width, pixel format
    StoreU32(&out[12], height);
    StoreU32(&out[16], width);
    StoreU32(&out[20], gfx::RowPitch(format, width));
    StoreU32(&out[28], uint32_t(levels.size()));
    StoreU32(&out[76], 32);
    StoreU32(&out[80], pixelFlags);
    StoreU32(&out[84], fourCc);
    StoreU32(&out[88], bits);
    StoreU32(&out[92], r);
    StoreU32(&out[96], g);
    StoreU32(&out[100], b);
    StoreU32(&out[104], a);
    StoreU32(&out[108], 0x1000 | (levels.size() > 1 ? 0x400008 : 0));
    for (const auto& level : levels) out.insert(out.end(), level.begin(), level.end());
    return out;
}

}  // namespace orv::image

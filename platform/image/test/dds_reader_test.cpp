// platform/image/test/dds_reader_test.cpp
#include "platform/image/dds_reader.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/gfx/mip_chain.h"
#include "platform/gfx/null_device.h"
#include "platform/image/dds_writer.h"
#include "platform/little_endian.h"

namespace orv::image {
namespace {

using gfx::Format;

// Builds a mip chain of `levels` levels for `format`, each halved with a floor of 1 and sized
// RowPitch × RowCount. The byte pattern depends on the level, so a swapped or misplaced level
// fails the comparison. Example: Dxt1 16x16 at level 4 is 1x1, one 8-byte block.
std::vector<std::vector<uint8_t>> Chain(Format format, uint32_t w, uint32_t h, uint32_t levels) {
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
        std::vector<uint8_t> bytes(size_t(gfx::RowPitch(format, lw)) * gfx::RowCount(format, lh));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + l * 31);
        out.push_back(std::move(bytes));
    }
    return out;
}

// Writes, reads and compares every level byte for byte. The cases include edges that are not
// multiples of 4 (Dxt5 6x6 is 2x2 blocks) and non-square sizes.
TEST(DdsReader, ReadsEveryFormatWithItsMipChain) {
    struct Case { Format format; uint32_t w, h, levels; };
    const Case cases[] = {
        {Format::A8R8G8B8, 16, 8, 5}, {Format::X8R8G8B8, 4, 4, 1}, {Format::R5G6B5, 8, 8, 4},
        {Format::A1R5G5B5, 2, 2, 2},  {Format::A4R4G4B4, 4, 2, 3}, {Format::Dxt1, 16, 16, 5},
        {Format::Dxt3, 8, 4, 4},      {Format::Dxt5, 6, 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(uint32_t(c.format));
        const auto levels = Chain(c.format, c.w, c.h, c.levels);
        const auto file = WriteDds(c.format, c.w, c.h, levels);
        auto image = ReadDds(file, "t.dds");
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->levelCount, c.levels);
        for (uint32_t l = 0; l < c.levels; ++l) EXPECT_EQ(image->Level(0, l), levels[l]);
    }
}

TEST(DdsReader, BadFilesGiveErrorsThatNameTheFile) {
    // The good file is 4x4 A8R8G8B8 with levels 4x4, 2x2 and 1x1: 64 + 16 + 4 = 84 data bytes
    // after the 128-byte header.
    const auto good = WriteDds(Format::A8R8G8B8, 4, 4, Chain(Format::A8R8G8B8, 4, 4, 3));
    // Returns a copy of the good file with one 32-bit header field overwritten at `offset`.
    auto with = [&](size_t offset, uint32_t value) {
        auto f = good;
        platform::StoreU32(&f[offset], value);
        return f;
    };
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // The offsets are the standard DDS fields: 0 magic, 4 header size, 12 height, 16 width, 88 bit
    // count, 112 caps2. In caps2, 0x200000 marks a volume texture and 0x200 a cube map with no
    // face bits.
    const Case cases[] = {
        {"empty", {}},
        {"header only, truncated", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"no signature", with(0, 0x12345678)},
        {"bad header size", with(4, 100)},
        {"zero width", with(16, 0)},
        {"huge height", with(12, 1u << 30)},
        {"unknown pixel format", with(88, 12)},
        {"truncated last mip", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"volume texture", with(112, 0x200000)},
        {"cube without faces", with(112, 0x200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = ReadDds(c.bytes, "broken.dds");
        ASSERT_FALSE(image.ok());
        EXPECT_NE(image.error().message.find("broken.dds"), std::string::npos);
    }
    // A mip count beyond the chain is bounded by it.
    auto many = with(28, 1000);
    many.resize(good.size());
    auto image = ReadDds(many, "many.dds");
    ASSERT_TRUE(image.ok()) << image.error().message;
    // The 4x4 chain holds only 3 levels (4, 2, 1), so the declared count of 1000 is cut to 3.
    EXPECT_EQ(image->levelCount, 3u);
}

TEST(DdsReader, DecodesDxtBlocks) {
    // DXT1 block: c0 = pure red, c1 = pure blue (c0 > c1: four colours); indices 0,1,2,3 per row.
    const std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    const auto px = DecodeToArgb(Format::Dxt1, 4, 4, dxt1);
    ASSERT_EQ(px.size(), 16u);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1], 0xFF0000FFu);
    EXPECT_EQ(px[2], 0xFFAA0055u);
    EXPECT_EQ(px[3], 0xFF5500AAu);
    // c0 <= c1: three colours and transparent black.
    const std::vector<uint8_t> punch = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(DecodeToArgb(Format::Dxt1, 4, 4, punch)[5], 0u);
    // DXT5 alpha: a0 = 255, a1 = 0, all indices 1.
    std::vector<uint8_t> dxt5 = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());
    EXPECT_EQ(DecodeToArgb(Format::Dxt5, 4, 4, dxt5)[0] >> 24, 0u);
    // DXT5 needs 16 bytes per 4x4 block, so 8 bytes is a size mismatch and decodes to nothing.
    EXPECT_TRUE(DecodeToArgb(Format::Dxt5, 4, 4, dxt1).empty());
}

// A DDS header of `w` x `h` with `levels` mip levels, the legacy pixel format
// {flags, fourCc, bits, r, g, b, a}, and `data` after it.
std::vector<uint8_t> LegacyDds(uint32_t w, uint32_t h, uint32_t levels, const std::array<uint32_t, 7>& pixelFormat,
                               const std::vector<uint8_t>& data) {
    // The empty level vectors leave only the header, with its mip count. The seven pixel-format
    // words at offsets 80..104 (flags, FourCC, bit count, r, g, b, a masks) are then overwritten.
    auto file = WriteDds(Format::A8R8G8B8, w, h, std::vector<std::vector<uint8_t>>(levels));
    for (size_t i = 0; i < pixelFormat.size(); ++i) platform::StoreU32(&file[80 + 4 * i], pixelFormat[i]);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

TEST(DdsReader, ConvertsFormatsTheDeviceDoesNotHold) {
    // Every case: 2x2 and its 1x1 mip level, all five pixels `stored`; each becomes `bgra`.
    constexpr uint32_t kRgb = 0x40, kAlpha = 0x1, kAlphaOnly = 0x2, kLum = 0x20000, kFourCc = 0x4;
    struct Case {
        const char* what;
        std::array<uint32_t, 7> pixelFormat;
        std::vector<uint8_t> stored;
        Format format;
        std::array<uint8_t, 4> bgra;
    };
    // X4R4G4B4 example: bytes 0x21, 0x03 read as 0x0321, giving r = 3, g = 2, b = 1. Each 4-bit
    // value times 17 gives b 17, g 34, r 51.
    const Case cases[] = {
        {"R8G8B8", {kRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3}, Format::X8R8G8B8, {1, 2, 3, 255}},
        {"R8G8B8 by number", {kFourCc, 20, 0, 0, 0, 0, 0}, {1, 2, 3}, Format::X8R8G8B8, {1, 2, 3, 255}},
        {"L8", {kLum, 0, 8, 0xFF, 0, 0, 0}, {77}, Format::X8R8G8B8, {77, 77, 77, 255}},
        {"A8L8", {kLum | kAlpha, 0, 16, 0xFF, 0, 0, 0xFF00}, {77, 9}, Format::A8R8G8B8, {77, 77, 77, 9}},
        {"A8", {kAlphaOnly, 0, 8, 0, 0, 0, 0xFF}, {9}, Format::A8R8G8B8, {0, 0, 0, 9}},
        {"X4R4G4B4", {kRgb, 0, 16, 0xF00, 0xF0, 0xF, 0}, {0x21, 0x03}, Format::X8R8G8B8, {17, 34, 51, 255}},
        {"A8B8G8R8", {kRgb | kAlpha, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {1, 2, 3, 4}, Format::A8R8G8B8,
         {3, 2, 1, 4}},
        {"X8B8G8R8", {kRgb, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, {1, 2, 3, 4}, Format::X8R8G8B8, {3, 2, 1, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data;
        // Five copies fill the 2x2 top level (4 pixels) and the 1x1 level (1 pixel).
        for (int i = 0; i < 5; ++i) data.insert(data.end(), c.stored.begin(), c.stored.end());
        const auto file = LegacyDds(2, 2, 2, c.pixelFormat, data);
        auto image = ReadDds(file, "t.dds");
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->format, c.format);
        ASSERT_EQ(image->levelCount, 2u);
        std::vector<uint8_t> top;
        for (int i = 0; i < 4; ++i) top.insert(top.end(), c.bgra.begin(), c.bgra.end());
        EXPECT_EQ(image->Level(0, 0), top);
        EXPECT_EQ(image->Level(0, 1), std::vector<uint8_t>(c.bgra.begin(), c.bgra.end()));
        // Dropping the final byte leaves the 1x1 level short, which must fail.
        EXPECT_FALSE(ReadDds(std::vector<uint8_t>(file.begin(), file.end() - 1), "t.dds").ok());
        // One level alone, without the mip flag.
        auto one = LegacyDds(2, 2, 1, c.pixelFormat, std::vector<uint8_t>(data.begin(), data.end() - c.stored.size()));
        auto single = ReadDds(one, "one.dds");
        ASSERT_TRUE(single.ok()) << single.error().message;
        EXPECT_EQ(single->levelCount, 1u);
        gfx::NullDevice device;
        EXPECT_TRUE(CreateTextureFromDds(device, *single).ok());
    }
}

// A DDS file with a DX10 header naming `dxgi`, `misc` flags and `arraySize`, then `data`.
std::vector<uint8_t> Dx10Dds(uint32_t w, uint32_t h, uint32_t levels, uint32_t dxgi, const std::vector<uint8_t>& data,
                             uint32_t dimension = 3, uint32_t misc = 0, uint32_t arraySize = 1) {
    // The FourCC announces the DX10 extended header. The five words that follow are the 20-byte
    // extension: format, resource dimension, misc flags, array size and a second misc word.
    auto file = LegacyDds(w, h, levels, {0x4, 0x30315844, 0, 0, 0, 0, 0}, {});
    for (uint32_t v : {dxgi, dimension, misc, arraySize, 0u})
        file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

TEST(DdsReader, ReadsTheDx10Header) {
    struct Case { uint32_t dxgi; Format format; };
    // Each pair is the UNORM and UNORM_SRGB code of BC1, BC2 and BC3. Both codes in a pair must
    // read as the same DXT format.
    const Case cases[] = {{71, Format::Dxt1}, {72, Format::Dxt1}, {74, Format::Dxt3},
                          {75, Format::Dxt3}, {77, Format::Dxt5}, {78, Format::Dxt5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dxgi);
        const auto levels = Chain(c.format, 8, 4, 4);
        std::vector<uint8_t> data;
        for (const auto& l : levels) data.insert(data.end(), l.begin(), l.end());
        const auto file = Dx10Dds(8, 4, 4, c.dxgi, data);
        auto image = ReadDds(file, "dx10.dds");
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->format, c.format);
        ASSERT_EQ(image->levelCount, 4u);
        for (uint32_t l = 0; l < 4; ++l) EXPECT_EQ(image->Level(0, l), levels[l]);
        EXPECT_FALSE(ReadDds(std::vector<uint8_t>(file.begin(), file.end() - 1), "dx10.dds").ok());
    }
    // 8-bit RGBA in byte order R, G, B, A.
    auto rgba = ReadDds(Dx10Dds(1, 1, 1, 28, {1, 2, 3, 4}), "rgba.dds");
    ASSERT_TRUE(rgba.ok()) << rgba.error().message;
    EXPECT_EQ(rgba->Level(0, 0), (std::vector<uint8_t>{3, 2, 1, 4}));
    // A cube map is flagged in the DX10 header: six faces of one level.
    const auto face = Chain(Format::Dxt1, 4, 4, 1)[0];
    std::vector<uint8_t> faces;
    for (int f = 0; f < 6; ++f) faces.insert(faces.end(), face.begin(), face.end());
    // Misc flag 0x4 marks a cube, so the data must hold six faces of the single level.
    auto cube = ReadDds(Dx10Dds(4, 4, 1, 71, faces, 3, 0x4), "cube.dds");
    ASSERT_TRUE(cube.ok()) << cube.error().message;
    EXPECT_EQ(cube->faceCount, 6u);

    const auto block = Chain(Format::Dxt1, 4, 4, 1)[0];
    struct Bad { const char* what; std::vector<uint8_t> bytes; };
    const auto whole = Dx10Dds(4, 4, 1, 71, block);
    const Bad bad[] = {
        {"extended header cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 140)},
        {"unknown DXGI format", Dx10Dds(4, 4, 1, 98, block)},
        {"volume texture", Dx10Dds(4, 4, 1, 71, block, 4)},
        {"texture array", Dx10Dds(4, 4, 1, 71, block, 3, 0, 2)},
        {"cube map short of a byte", Dx10Dds(4, 4, 1, 71, std::vector<uint8_t>(faces.begin(), faces.end() - 1), 3, 0x4)},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        auto image = ReadDds(b.bytes, "bad.dds");
        ASSERT_FALSE(image.ok());
        EXPECT_NE(image.error().message.find("bad.dds"), std::string::npos);
    }
}

// 0xFE00 is the cube bit 0x200 plus all six face bits, 0x400 through 0x8000.
TEST(DdsReader, ReadsCubeMapsFaceByFace) {
    const auto face = Chain(Format::A8R8G8B8, 4, 4, 3);
    auto file = WriteDds(Format::A8R8G8B8, 4, 4, face);
    platform::StoreU32(&file[112], 0xFE00);  // cube map with all six faces
    for (int f = 1; f < 6; ++f)
        for (const auto& level : face) {
            file.insert(file.end(), level.begin(), level.end());
            // The last byte of each face's levels is set to its face number. Level(5, 2).back() ==
            // 5 then shows that faces follow each other and are indexed face × levelCount + level.
            file.back() = uint8_t(f);
        }
    auto image = ReadDds(file, "cube.dds");
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->faceCount, 6u);
    EXPECT_EQ(image->Level(5, 2).back(), 5);
    gfx::NullDevice device;
    auto texture = CreateTextureFromDds(device, *image);
    ASSERT_TRUE(texture.ok());
    EXPECT_TRUE((*texture)->IsCube());
    // The last face's smallest level is now one byte short.
    file.pop_back();
    EXPECT_FALSE(ReadDds(file, "cube.dds").ok());
}

TEST(DdsReader, MakesDeviceTextures) {
    gfx::NullDevice device;
    const auto file = WriteDds(Format::Dxt1, 8, 8, Chain(Format::Dxt1, 8, 8, 4));
    auto image = ReadDds(file, "t.dds");
    ASSERT_TRUE(image.ok());
    auto texture = CreateTextureFromDds(device, *image);
    ASSERT_TRUE(texture.ok()) << texture.error().message;
    // 8x8 halves to 4, 2 and 1, so the device texture holds all 4 levels.
    EXPECT_EQ((*texture)->LevelCount(), 4u);
    EXPECT_EQ((*texture)->GetFormat(), Format::Dxt1);
}

TEST(DdsWriter, ImagesWriteWithTheHalvedMipChainAndTheirPitch) {
    // 3 x 2 pixels, each byte numbered; the chain is 3x2, 1x1.
    gfx::Image image{3, 2, {}};
    for (uint8_t i = 0; i < 24; ++i) image.rgba.push_back(uint8_t(i * 10));
    const gfx::Image half = gfx::HalfSize(image);
    ASSERT_EQ(half.width, 1u);
    ASSERT_EQ(half.height, 1u);
    // Pixels 0, 1, 3, 4 averaged with rounding: red (0 + 40 + 120 + 160) / 4 = 80.
    EXPECT_EQ(half.rgba, (std::vector<uint8_t>{80, 90, 100, 110}));

    const auto argb = ReadDds(WriteDds(image, Format::A8R8G8B8, true), "argb.dds");
    ASSERT_TRUE(argb) << argb.error().message;
    ASSERT_EQ(argb->levelCount, 2u);
    EXPECT_EQ(std::vector<uint8_t>(argb->Level(0, 0).begin(), argb->Level(0, 0).begin() + 4),
              (std::vector<uint8_t>{20, 10, 0, 30}));  // blue, green, red, alpha
    EXPECT_EQ(argb->Level(0, 1), (std::vector<uint8_t>{100, 90, 80, 110}));

    struct Case { Format format; uint32_t flag, pitch; };
    // A8R8G8B8 at width 3 has a 12-byte pitch. Dxt1 at 3x2 fills one 8-byte block and sets the
    // linear-size flag.
    const Case cases[] = {{Format::A8R8G8B8, 0x8, 12}, {Format::Dxt1, 0x80000, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(uint32_t(c.format));
        const auto file = WriteDds(image, c.format, false);
        ASSERT_GE(file.size(), 128u);
        // 0x80008 keeps only the pitch bit (0x8) and the linear-size bit (0x80000).
        EXPECT_EQ(platform::LoadU32(&file[8]) & 0x80008, c.flag);  // pitch or linear size
        EXPECT_EQ(platform::LoadU32(&file[20]), c.pitch);
        EXPECT_EQ(platform::LoadU32(&file[28]), 1u);
    }
    // The image overload accepts only A8R8G8B8, X8R8G8B8 and Dxt1.
    EXPECT_TRUE(WriteDds(image, Format::R5G6B5, true).empty());
}

}  // namespace
}  // namespace orv::image

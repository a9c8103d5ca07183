// platform/image/test/dds_reader_test.cpp
#include "platform/image/dds_reader.h"

#include <gtest/gtest.h>

#include "platform/gfx/mip_chain.h"
#include "platform/gfx/null_device.h"
#include "platform/image/dds_writer.h"
#include "platform/little_endian.h"

namespace orv::image {
namespace {

using gfx::Format;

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
    const auto good = WriteDds(Format::A8R8G8B8, 4, 4, Chain(Format::A8R8G8B8, 4, 4, 3));
    auto with = [&](size_t offset, uint32_t value) {
        auto f = good;
        platform::StoreU32(&f[offset], value);
        return f;
    };
    struct Case { const char* what; std::vector<uint8_t> bytes; };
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
    EXPECT_TRUE(DecodeToArgb(Format::Dxt5, 4, 4, dxt1).empty());
}

TEST(DdsReader, ReadsCubeMapsFaceByFace) {
    const auto face = Chain(Format::A8R8G8B8, 4, 4, 3);
    auto file = WriteDds(Format::A8R8G8B8, 4, 4, face);
    platform::StoreU32(&file[112], 0xFE00);  // cube map with all six faces
    for (int f = 1; f < 6; ++f)
        for (const auto& level : face) {
            file.insert(file.end(), level.begin(), level.end());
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
    const Case cases[] = {{Format::A8R8G8B8, 0x8, 12}, {Format::Dxt1, 0x80000, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(uint32_t(c.format));
        const auto file = WriteDds(image, c.format, false);
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(platform::LoadU32(&file[8]) & 0x80008, c.flag);  // pitch or linear size
        EXPECT_EQ(platform::LoadU32(&file[20]), c.pitch);
        EXPECT_EQ(platform::LoadU32(&file[28]), 1u);
    }
    EXPECT_TRUE(WriteDds(image, Format::R5G6B5, true).empty());
}

}  // namespace
}  // namespace orv::image

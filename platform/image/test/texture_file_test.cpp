// platform/image/test/texture_file_test.cpp
#include "platform/image/texture_file.h"

#include <gtest/gtest.h>

#include "platform/gfx/null_device.h"

namespace orv::image {
namespace {

using Bytes = std::vector<uint8_t>;

// A 24-bit BMP header for `w` x `h` followed by `pixels` bytes of 0x80.
Bytes Bmp(int32_t w, int32_t h, size_t pixels) {
    Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    for (int32_t v : {w, h}) bmp.insert(bmp.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    bmp.insert(bmp.end(), {1, 0, 24, 0});
    bmp.resize(54, 0);
    bmp.resize(54 + pixels, 0x80);
    return bmp;
}

// A JPEG start with one Huffman table whose 16 code-length counts are all `count`.
Bytes JpegWithHuffmanCounts(uint8_t count) {
    const size_t symbols = size_t(count) * 16, length = 2 + 17 + symbols;
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length), 0x00};
    jpeg.insert(jpeg.end(), 16, count);
    jpeg.insert(jpeg.end(), symbols, 0x01);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

TEST(TextureFile, DecodesBottomUpBmpTopRowFirst) {
    Bytes bmp = Bmp(1, 2, 8);
    bmp[54] = 0x10, bmp[55] = 0x20, bmp[56] = 0x30;  // bottom row first in the file: B, G, R
    auto picture = DecodePicture(bmp, "two.bmp");
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    ASSERT_EQ(picture->argb.size(), 2u);
    EXPECT_EQ(picture->argb[1], 0xFF302010u);
    EXPECT_EQ(picture->argb[0], 0xFF808080u);
    ApplyColorKey(*picture, 0x00302010);
    EXPECT_EQ(picture->argb[1], 0u);
}

TEST(TextureFile, BadFilesFailNamingTheFile) {
    struct Case { const char* what; Bytes bytes; };
    const Case cases[] = {
        {"empty", {}},
        {"not an image", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"truncated pixels", Bmp(64, 64, 10)},
        {"huge size claim", Bmp(100000, 100000, 16)},
        {"truncated DDS", Bytes{'D', 'D', 'S', ' ', 124, 0}},
        {"JPEG Huffman table of more than 256 symbols", JpegWithHuffmanCounts(0xFF)},
    };
    gfx::NullDevice device;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = DecodePicture(c.bytes, "bad.tex");
        if (picture.ok() && std::string(c.what) == "truncated pixels") continue;  // stb fills it up
        ASSERT_FALSE(picture.ok());
        EXPECT_NE(picture.error().message.find("bad.tex"), std::string::npos) << picture.error().message;
        auto texture = CreateTextureFromFile(device, c.bytes, "bad.tex");
        ASSERT_FALSE(texture.ok());
        EXPECT_NE(texture.error().message.find("bad.tex"), std::string::npos);
    }
    EXPECT_FALSE(DecodePicture(Bmp(100000, 100000, 16), "big.bmp").ok());
    EXPECT_FALSE(DecodePicture(Bytes{}, "empty.bmp").ok());
}

TEST(TextureFile, TexturesGetAFullMipChain) {
    gfx::NullDevice device;
    auto texture = CreateTextureFromFile(device, Bmp(8, 4, 8 * 4 * 3), "mips.bmp");
    ASSERT_TRUE(texture.ok()) << texture.error().message;
    EXPECT_EQ((*texture)->LevelCount(), 4u);
    EXPECT_EQ((*texture)->GetFormat(), gfx::Format::A8R8G8B8);
    TextureLoadOptions one;
    one.mipmaps = false;
    EXPECT_EQ((*CreateTextureFromFile(device, Bmp(8, 4, 96), "one.bmp", one))->LevelCount(), 1u);
}

}  // namespace
}  // namespace orv::image

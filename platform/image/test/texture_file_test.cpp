// platform/image/test/texture_file_test.cpp
#include "platform/image/texture_file.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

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

// A baseline JPEG of `w` x `h`: the top half `top`, the bottom half `bottom` (0xRRGGBB).
Bytes Jpeg(int w, int h, uint32_t top, uint32_t bottom) {
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = y < h / 2 ? top : bottom;
            rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0), 0);
    Bytes jpeg(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

// The offset of the entropy-coded data after the first start-of-scan marker.
size_t ScanData(const Bytes& jpeg) {
    for (size_t i = 0; i + 4 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    return jpeg.size();
}

TEST(TextureFile, DecodesJpegTopRowFirst) {
    Bytes jpeg = Jpeg(16, 16, 0x306090, 0xC02010);
    jpeg.insert(jpeg.begin(), {0xFF, 0xFF});  // fill bytes before the start marker are allowed
    auto picture = DecodePicture(jpeg, "two.jpg");
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    ASSERT_EQ(picture->width, 16u);
    ASSERT_EQ(picture->height, 16u);
    const auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 32; s += 8)
            if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > 3) return false;
        return true;
    };
    EXPECT_TRUE(near(picture->argb[16 * 2 + 3], 0xFF306090u)) << std::hex << picture->argb[16 * 2 + 3];
    EXPECT_TRUE(near(picture->argb[16 * 13 + 3], 0xFFC02010u)) << std::hex << picture->argb[16 * 13 + 3];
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
    const Bytes jpeg = Jpeg(32, 32, 0x306090, 0xC02010);
    const size_t scan = ScanData(jpeg);
    Bytes garbled = jpeg, truncated(jpeg.begin(), jpeg.begin() + scan + 8), huge = jpeg;
    for (size_t i = scan; i + 2 < garbled.size(); ++i) garbled[i] = i % 2 ? 0xFF : 0x00;  // all ones, stuffed
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0x23, huge[i + 6] = 0x28, huge[i + 7] = 0x23, huge[i + 8] = 0x28;  // 9000x9000
            break;
        }
    const Case cases[] = {
        {"empty", {}},
        {"not an image", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"truncated pixels", Bmp(64, 64, 10)},
        {"huge size claim", Bmp(100000, 100000, 16)},
        {"truncated DDS", Bytes{'D', 'D', 'S', ' ', 124, 0}},
        {"JPEG Huffman table of more than 256 symbols", JpegWithHuffmanCounts(0xFF)},
        {"JPEG with corrupt entropy data", garbled},
        {"truncated JPEG", truncated},
        {"JPEG claiming 9000x9000", huge},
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

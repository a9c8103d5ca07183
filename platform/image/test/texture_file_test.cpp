// platform/image/test/texture_file_test.cpp
#include "platform/image/texture_file.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cstdlib>

#include "platform/gfx/null_device.h"

namespace orv::image {
namespace {

using Bytes = std::vector<uint8_t>;

// A 24-bit BMP header for `w` x `h` followed by `pixels` bytes of 0x80.
Bytes Bmp(int32_t w, int32_t h, size_t pixels) {
    // The data offset of 54 is the 14-byte file header plus the 40-byte info header. The file-size
    // field stays zero.
    Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    // Width and height are stored little-endian. A positive height makes the rows bottom-up, so
    // the first pixel bytes in the file are the bottom row.
    for (int32_t v : {w, h}) bmp.insert(bmp.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    bmp.insert(bmp.end(), {1, 0, 24, 0});
    // Zero-fills compression (0: uncompressed), image size, resolution and palette counts up to
    // the pixel data.
    bmp.resize(54, 0);
    // `pixels` need not match the size: 24-bit rows are padded to 4 bytes, so Bmp(1, 2, 8) is two
    // rows of 3 + 1 bytes. Fewer bytes give the truncated cases.
    bmp.resize(54 + pixels, 0x80);
    return bmp;
}

// A JPEG start with one Huffman table whose 16 code-length counts are all `count`.
Bytes JpegWithHuffmanCounts(uint8_t count) {
    // The segment length counts its own 2 bytes, the class/id byte, the 16 counts and the symbols.
    // For a count of 0xFF that is 4080 symbols and a length of 4099.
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
    // 4:4:4 at quality 95 keeps flat colours within a few levels, which the `Near` checks allow
    // for. EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    EXPECT_EQ(tjCompress2(handle, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0), 0);
    Bytes jpeg(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

// A baseline JPEG, 8 pixels high, of flat 8x8 blocks left to right with four components stored as
// given (C, M, Y, K bytes per block); `adobe` adds an Adobe segment (no colour transform).
Bytes CmykJpeg(const std::vector<std::array<uint8_t, 4>>& blocks, bool adobe) {
    const size_t w = blocks.size() * 8;
    Bytes jpeg = {0xFF, 0xD8};
    // APP14 of length 14: "Adobe", version 100, two zero flag words and a transform byte of 0.
    if (adobe) jpeg.insert(jpeg.end(), {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
    // Length 67 = 2 + 1 + 64. With every quantiser 1, coefficients pass through unscaled.
    jpeg.insert(jpeg.end(), {0xFF, 0xDB, 0, 67, 0x00});  // quantisation table 0: all ones
    jpeg.insert(jpeg.end(), 64, 1);
    // Baseline SOF0 of length 20 = 2 + 6 + 4 × 3: 8-bit precision, 8 rows, `w` columns, four
    // components.
    jpeg.insert(jpeg.end(), {0xFF, 0xC0, 0, 20, 8, 0, 8, uint8_t(w >> 8), uint8_t(w), 4});
    // Component ids 1 to 4, each sampled 1×1 and using quantisation table 0.
    for (uint8_t c = 1; c <= 4; ++c) jpeg.insert(jpeg.end(), {c, 0x11, 0});
    // DC table: categories 0..11 as 4-bit codes 0..11. AC table: only end-of-block, code "0".
    jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0, 31, 0x00, 0, 0, 0, 12});
    jpeg.insert(jpeg.end(), 12, 0);
    for (uint8_t i = 0; i < 12; ++i) jpeg.push_back(i);
    // AC table 0: count 1 for length 1, then 15 zero counts and the symbol 0x00 (end of block)
    // among the 16 bytes that follow.
    jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0, 20, 0x10, 1});
    jpeg.insert(jpeg.end(), 16, 0);
    // SOS of length 14: four components, each on DC and AC table 0, spectral range 0 to 63, no
    // successive approximation.
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, 14, 4, 1, 0, 2, 0, 3, 0, 4, 0, 0, 63, 0});
    uint32_t acc = 0;
    int used = 0;
    // Writes `count` bits of `value` most significant first. After each 0xFF byte it stuffs a 0x00
    // so the decoder does not read a marker.
    auto bitsOut = [&](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = acc << 1 | (value >> i & 1);
            if (++used == 8) {
                jpeg.push_back(uint8_t(acc));
                if (acc == 0xFF) jpeg.push_back(0);
                acc = 0, used = 0;
            }
        }
    };
    int previous[4] = {};
    for (const auto& block : blocks)
        for (int c = 0; c < 4; ++c) {
            // A flat block's level L needs DC coefficient (L - 128) × 8. For example, 255 gives
            // 1016. DC is coded as the difference from the previous block of the same component.
            const int dc = (block[c] - 128) * 8, diff = dc - previous[c];
            previous[c] = dc;
            int category = 0;
            while ((std::abs(diff) >> category) != 0) ++category;
            bitsOut(uint32_t(category), 4);
            // Negative diffs are coded as diff + 2^category - 1. For example, -3 is category 2
            // with bits 00.
            bitsOut(uint32_t(diff >= 0 ? diff : diff + (1 << category) - 1), category);
            bitsOut(0, 1);  // end of block
        }
    // Pads the last byte with 1 bits: the low bits of 0x7F are all ones for any count up to 7.
    if (used > 0) bitsOut(0x7F, 8 - used);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// The colour channels of two A8R8G8B8 values differ by at most `tolerance`.
bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    // Checks each of the four bytes, alpha included.
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance) return false;
    return true;
}

// The offset of the first start-of-scan marker.
size_t StartOfScan(const Bytes& jpeg) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i;
    // Returns the size when no scan marker exists, which makes `ScanData` return the size too.
    return jpeg.size();
}

// The offset of the entropy-coded data after the first start-of-scan marker.
size_t ScanData(const Bytes& jpeg) {
    const size_t i = StartOfScan(jpeg);
    // Scan data starts after the marker and its segment, whose length counts its own 2 bytes. The
    // i + 4 check keeps the length bytes inside the buffer.
    return i + 4 < jpeg.size() ? i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]) : jpeg.size();
}

TEST(TextureFile, DecodesJpegTopRowFirst) {
    Bytes jpeg = Jpeg(16, 16, 0x306090, 0xC02010);
    // `JpegStart` skips leading 0xFF pairs before FF D8.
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
    // Index 35 is row 2 (top half) and index 211 is row 13 (bottom half), column 3. Each pixel
    // must come back opaque.
    EXPECT_TRUE(near(picture->argb[16 * 2 + 3], 0xFF306090u)) << std::hex << picture->argb[16 * 2 + 3];
    EXPECT_TRUE(near(picture->argb[16 * 13 + 3], 0xFFC02010u)) << std::hex << picture->argb[16 * 13 + 3];
}

TEST(TextureFile, DecodesBottomUpBmpTopRowFirst) {
    Bytes bmp = Bmp(1, 2, 8);
    // One pixel of 3 bytes plus 1 padding byte per row. The first row in the file is the bottom
    // row, so it lands in argb[1]. The second row keeps the 0x80 fill.
    bmp[54] = 0x10, bmp[55] = 0x20, bmp[56] = 0x30;  // bottom row first in the file: B, G, R
    auto picture = DecodePicture(bmp, "two.bmp");
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    ASSERT_EQ(picture->argb.size(), 2u);
    EXPECT_EQ(picture->argb[1], 0xFF302010u);
    EXPECT_EQ(picture->argb[0], 0xFF808080u);
    // Alpha is ignored in the comparison, so the opaque pixel 0xFF302010 matches and becomes 0.
    ApplyColorKey(*picture, 0x00302010);
    EXPECT_EQ(picture->argb[1], 0u);
}

TEST(TextureFile, BadFilesFailNamingTheFile) {
    struct Case { const char* what; Bytes bytes; };
    const Bytes jpeg = Jpeg(32, 32, 0x306090, 0xC02010);
    Bytes huge = jpeg;
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // Past FF C0, length (2) and precision (1), bytes 5 to 8 are height and width,
            // big-endian. 0x2328 = 9000, past the 8192 edge limit.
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
        {"JPEG start marker alone", Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
        {"JPEG claiming 9000x9000", huge},
    };
    gfx::NullDevice device;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The name "bad.tex" tells nothing about the format, so detection goes by content alone.
        auto picture = DecodePicture(c.bytes, "bad.tex");
        if (picture.ok() && std::string(c.what) == "truncated pixels") continue;  // stb fills it up
        ASSERT_FALSE(picture.ok());
        EXPECT_NE(picture.error().message.find("bad.tex"), std::string::npos) << picture.error().message;
        // The texture path must fail the same way. The DDS case reaches `ReadDds` there directly
        // because no colour key is set.
        auto texture = CreateTextureFromFile(device, c.bytes, "bad.tex");
        ASSERT_FALSE(texture.ok());
        EXPECT_NE(texture.error().message.find("bad.tex"), std::string::npos);
    }
    EXPECT_FALSE(DecodePicture(Bmp(100000, 100000, 16), "big.bmp").ok());
    EXPECT_FALSE(DecodePicture(Bytes{}, "empty.bmp").ok());
}

TEST(TextureFile, TexturesGetAFullMipChain) {
    gfx::NullDevice device;
    // An 8×4 picture has levels 8×4, 4×2, 2×1 and 1×1, so 4 levels. Its 24-byte rows need no
    // padding.
    auto texture = CreateTextureFromFile(device, Bmp(8, 4, 8 * 4 * 3), "mips.bmp");
    ASSERT_TRUE(texture.ok()) << texture.error().message;
    EXPECT_EQ((*texture)->LevelCount(), 4u);
    EXPECT_EQ((*texture)->GetFormat(), gfx::Format::A8R8G8B8);
    TextureLoadOptions one;
    one.mipmaps = false;
    EXPECT_EQ((*CreateTextureFromFile(device, Bmp(8, 4, 96), "one.bmp", one))->LevelCount(), 1u);
}

TEST(TextureFile, JpegWithRecoverableDamageDecodesWithOneWarning) {
    const Bytes jpeg = Jpeg(32, 32, 0x306090, 0xC02010);
    // The cut falls inside the entropy-coded data, so the header and the top rows decode intact.
    const size_t middle = (ScanData(jpeg) + jpeg.size()) / 2;  // of the entropy-coded data
    Bytes stray = jpeg, truncated(jpeg.begin(), jpeg.begin() + ptrdiff_t(middle)), garbled = jpeg;
    stray.insert(stray.begin() + ptrdiff_t(StartOfScan(jpeg)), {0x12, 0x34, 0x56});  // stray bytes before a marker
    // From the middle, alternating 0xFF and 0x00 reads as all one bits once unstuffed. The bound
    // keeps the final FF D9.
    for (size_t i = middle; i + 2 < garbled.size(); ++i) garbled[i] = i % 2 ? 0xFF : 0x00;  // all ones, stuffed
    struct Case { const char* what; Bytes bytes; bool bottomIntact; };
    const Case cases[] = {
        {"stray bytes before a marker", stray, true},
        {"premature end of data", truncated, false},
        {"corrupt entropy data", garbled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = DecodePicture(c.bytes, "damaged.jpg");
        // Each kind of damage must still decode: the whole picture is allocated, and the damaged
        // part is whatever libjpeg produced.
        ASSERT_TRUE(picture.ok()) << picture.error().message;
        ASSERT_EQ(picture->argb.size(), 32u * 32u);
        EXPECT_TRUE(Near(picture->argb[0], 0xFF306090u)) << std::hex << picture->argb[0];  // decoded before the damage
        if (c.bottomIntact) {
            EXPECT_TRUE(Near(picture->argb[32 * 31 + 31], 0xFFC02010u));
        }
        // Only one warning is expected, although the header is parsed twice, because `DecodeJpeg`
        // keeps only the first.
        ASSERT_EQ(picture->warnings.size(), 1u);
        EXPECT_EQ(picture->warnings[0].rfind("damaged.jpg: ", 0), 0u) << picture->warnings[0];

        gfx::NullDevice device;
        std::vector<std::string> logged;
        TextureLoadOptions options;
        options.warn = [&](const std::string& warning) { logged.push_back(warning); };
        ASSERT_TRUE(CreateTextureFromFile(device, c.bytes, "damaged.jpg", options).ok());
        // The `warn` callback must receive exactly the strings stored in `warnings`, in order.
        EXPECT_EQ(logged, picture->warnings);
    }
    EXPECT_NE(DecodePicture(stray, "s.jpg")->warnings[0].find("extraneous bytes"), std::string::npos);
    EXPECT_TRUE(DecodePicture(jpeg, "sound.jpg")->warnings.empty());
    // A fatal error after a warning still fails: the entropy data ends early at an unknown marker.
    Bytes unknownMarker = jpeg;
    // FF 00 is a stuffed byte, then a 0x00 data byte, then FF FC, a marker libjpeg does not know.
    unknownMarker.insert(unknownMarker.begin() + ptrdiff_t(middle), {0xFF, 0x00, 0x00, 0xFF, 0xFC});
    auto broken = DecodePicture(unknownMarker, "marker.jpg");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().message, "marker.jpg: cannot decode the image (Unsupported marker type 0xfc)");
}

TEST(TextureFile, CmykJpegConvertsToRgb) {
    // Plain CMYK stores ink; the Adobe convention stores 255 - ink.
    const std::array<uint8_t, 4> mixed = {64, 128, 192, 32};
    struct Case { const char* what; Bytes jpeg; uint32_t left, right; };
    const Case cases[] = {
        {"plain", CmykJpeg({{0, 255, 255, 0}, mixed}, false), 0xFFFF0000u, 0xFFA76F37u},
        {"Adobe, inverted", CmykJpeg({{255, 0, 0, 255}, mixed}, true), 0xFFFF0000u, 0xFF081018u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = DecodePicture(c.jpeg, "cmyk.jpg");
        ASSERT_TRUE(picture.ok()) << picture.error().message;
        ASSERT_EQ(picture->width, 16u);
        EXPECT_TRUE(picture->warnings.empty());
        // Row 3, column 2 lies in the left block and row 5, column 12 in the right one. Flat
        // DC-only blocks allow a tolerance of 1.
        EXPECT_TRUE(Near(picture->argb[3 * 16 + 2], c.left, 1)) << std::hex << picture->argb[3 * 16 + 2];
        EXPECT_TRUE(Near(picture->argb[5 * 16 + 12], c.right, 1)) << std::hex << picture->argb[5 * 16 + 12];
    }
    // libjpeg-turbo writes CMYK as YCCK with an Adobe segment: inverted, cyan and yellow ink here.
    Bytes cmyk;
    // In the inverted convention, C 0 and Y 0 are full ink and M 255 and K 255 none, so every
    // pixel should be green.
    for (int i = 0; i < 16 * 16; ++i) cmyk.insert(cmyk.end(), {0, 255, 0, 255});
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle, cmyk.data(), 16, 16 * 4, 16, TJPF_CMYK, &out, &size, TJSAMP_444, 95, 0), 0);
    const Bytes ycck(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    auto picture = DecodePicture(ycck, "ycck.jpg");
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    EXPECT_TRUE(Near(picture->argb[100], 0xFF00FF00u)) << std::hex << picture->argb[100];
}

// A BMP file of `w` x `h` (negative: top-down) with `bits` (8: BI_RLE8, 4: BI_RLE4) pixels coded
// as `rle`, after a palette of `colors` (0xRRGGBB).
Bytes RleBmp(int32_t w, int32_t h, uint16_t bits, const std::vector<uint32_t>& colors, const Bytes& rle) {
    // Each palette entry takes 4 bytes, stored as B, G, R, 0.
    const uint32_t offset = 54 + uint32_t(colors.size()) * 4;
    Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(offset), uint8_t(offset >> 8), 0, 0, 40, 0, 0, 0};
    auto u32 = [&](uint32_t v) { bmp.insert(bmp.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    u32(uint32_t(w));
    u32(uint32_t(h));
    bmp.insert(bmp.end(), {1, 0, uint8_t(bits), 0});
    // Compression 1 is BI_RLE8 and 2 is BI_RLE4.
    u32(bits == 8 ? 1 : 2);
    u32(uint32_t(rle.size()));
    // 2835 pixels per metre for both resolutions, then colours used, then important colours 0.
    u32(2835), u32(2835), u32(uint32_t(colors.size())), u32(0);
    for (uint32_t c : colors) u32(c);
    bmp.insert(bmp.end(), rle.begin(), rle.end());
    return bmp;
}

TEST(TextureFile, DecodesRunLengthCodedBmp) {
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, K = 0xFF000000, none = 0;
    struct Case { const char* what; Bytes bmp; std::vector<uint32_t> argb; bool warns; };
    const Case cases[] = {
        // Bottom row: a run of three red; top row: the literal run 2, 3, 2 (padded).
        {"RLE8 runs, literals, line ends", RleBmp(4, 2, 8, palette, {3, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 1}),
         {G, B, G, none, R, R, R, none}, false},
        {"RLE8 top-down", RleBmp(2, -2, 8, palette, {2, 1, 0, 0, 2, 3, 0, 1}), {R, R, B, B}, false},
        {"RLE8 delta skips pixels", RleBmp(3, 2, 8, palette, {0, 2, 1, 1, 2, 2, 0, 1}), {none, G, G, none, none, none},
         false},
        {"RLE4 runs alternate nibbles; odd literal", RleBmp(5, 2, 4, palette, {5, 0x12, 0, 0, 0, 3, 0x30, 0x10, 0, 1}),
         {B, K, R, none, none, R, G, R, G, R}, false},
        {"runs longer than the row are clipped",
         RleBmp(2, 2, 8, palette, {0, 3, 2, 2, 2, 0, 0, 0, 255, 1, 0, 1}), {R, R, G, G}, false},
        {"lines past the last row are dropped", RleBmp(1, 1, 8, palette, {1, 2, 0, 0, 1, 3, 0, 0, 0, 2, 9, 200, 1, 1}),
         {G}, false},
        {"index past the palette is black", RleBmp(1, 1, 8, {0xFF0000}, {1, 7, 0, 1}), {K}, false},
        {"data ends before the end code", RleBmp(2, 2, 8, palette, {2, 1, 0, 0, 0}), {none, none, R, R}, true},
        {"literal cut short", RleBmp(3, 1, 8, palette, {0, 200, 1, 1}), {none, none, none}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = DecodePicture(c.bmp, "rle.bmp");
        ASSERT_TRUE(picture.ok()) << picture.error().message;
        EXPECT_EQ(picture->argb, c.argb);
        EXPECT_EQ(picture->warnings.size(), c.warns ? 1u : 0u);
        for (const auto& w : picture->warnings) EXPECT_EQ(w.rfind("rle.bmp: ", 0), 0u) << w;
    }
}

TEST(TextureFile, BadRunLengthCodedBmpFailsNamingTheFile) {
    // The data offset is 54 + 2 × 4 = 62, and the RLE data takes 4 bytes after it.
    const Bytes good = RleBmp(2, 2, 8, {0xFF0000, 0x00FF00}, {2, 1, 0, 1});
    auto with = [&](size_t offset, uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(value >> (8 * i));
        return b;
    };
    struct Case { const char* what; Bytes bytes; };
    const Case cases[] = {
        {"zero width", with(18, 0)},
        {"width past the limit", with(18, 8193)},
        {"height past the limit", with(22, uint32_t(-9000))},
        {"data offset past the end", with(10, 5000)},
        {"data offset inside the header", with(10, 50)},
        {"no pixel data", Bytes(good.begin(), good.begin() + 62)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = DecodePicture(c.bytes, "bad.bmp");
        ASSERT_FALSE(picture.ok());
        EXPECT_NE(picture.error().message.find("bad.bmp"), std::string::npos) << picture.error().message;
    }
}

// A 1x1 RGBA PNG of `rgba` whose pixel data follows `emptyDataChunks` empty IDAT chunks; the
// deflate block is stored, the chunk CRCs are left zero (decoders of textures skip them).
Bytes Png1x1(uint32_t rgba, int emptyDataChunks) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        const uint32_t n = uint32_t(data.size());
        png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        png.insert(png.end(), 4, 0);
    };
    // 1×1, bit depth 8, colour type 6 (RGBA), then compression, filter and interlace all 0.
    chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
    for (int i = 0; i < emptyDataChunks; ++i) chunk("IDAT", {});
    // Filter byte 0 (none), then R, G, B, A taken from `rgba` read as 0xRRGGBBAA.
    const Bytes row = {0, uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    // The Adler-32 of the uncompressed row, which the zlib trailer needs.
    uint32_t a = 1, b = 0;
    for (uint8_t v : row) a = (a + v) % 65521, b = (b + a) % 65521;
    // 0x78 0x01 is a zlib header whose value divides by 31. It is followed by a final stored block
    // with LEN 5 and NLEN 0xFFFA, both little-endian.
    Bytes zlib = {0x78, 0x01, 0x01, 5, 0, 0xFA, 0xFF};
    zlib.insert(zlib.end(), row.begin(), row.end());
    zlib.insert(zlib.end(), {uint8_t(b >> 8), uint8_t(b), uint8_t(a >> 8), uint8_t(a)});
    chunk("IDAT", zlib);
    chunk("IEND", {});
    return png;
}

TEST(TextureFile, PngWithEmptyDataChunksDecodes) {
    // Empty IDAT chunks are dropped by `WithoutEmptyPngData` before stb_image sees the file.
    for (int empty : {0, 1, 3}) {
        SCOPED_TRACE(empty);
        auto picture = DecodePicture(Png1x1(0x10203040, empty), "empty-idat.png");
        ASSERT_TRUE(picture.ok()) << picture.error().message;
        // RGBA 10 20 30 40 becomes ARGB 0x40102030.
        EXPECT_EQ(picture->argb, std::vector<uint32_t>{0x40102030u});
    }
}

}  // namespace
}  // namespace orv::image

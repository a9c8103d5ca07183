// platform/image/test/png_writer_test.cpp
#include "platform/image/png_writer.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/image/texture_file.h"
#include "platform/testing/temp_dir.h"

namespace orv::image {
namespace {

// 3x2 with distinct colours and alpha values, so a swapped channel, row or column shows.
gfx::Image Sample() {
    // Row-major RGBA bytes. Each pixel differs in every channel, and the alpha values run 255,
    // 128, 0, 40, 80, 255.
    return {3, 2, {255, 0, 0, 255,    0, 255, 0, 128,  0, 0, 255, 0,
                   10, 20, 30, 40,    50, 60, 70, 80,  90, 100, 110, 255}};
}

TEST(PngWriter, WrittenFileDecodesToTheSamePixels) {
    testing::TempDir dir;
    const gfx::Image image = Sample();
    ASSERT_TRUE(WritePng(dir / "out.png", image).ok());
    const auto bytes = platform::ReadWholeFile(dir / "out.png");
    ASSERT_TRUE(bytes.ok());
    const auto picture = DecodePicture(*bytes, "out.png");
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    ASSERT_EQ(picture->width, 3u);
    ASSERT_EQ(picture->height, 2u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(picture->argb[y * 3 + x], image.At(x, y)) << x << "," << y;
}

TEST(PngWriter, OtherFormatsKeepTheColours) {
    for (EncodedFormat format : {EncodedFormat::Bmp, EncodedFormat::Tga, EncodedFormat::Jpeg}) {
        SCOPED_TRACE(int(format));
        const gfx::Image grey{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0x80)};
        const auto picture = DecodePicture(EncodeImage(grey, format), "grey");
        ASSERT_TRUE(picture.ok()) << picture.error().message;
        EXPECT_EQ(picture->width, 16u);
        // ORing 0x01 into each colour byte accepts 0x80 or 0x81. Alpha must come back 0xFF, since
        // these formats store no alpha.
        EXPECT_EQ(picture->argb[5 * 16 + 7] | 0x00010101, 0xFF818181u);  // JPEG may be one step off
    }
}

TEST(PngWriter, FailuresNameTheFileAndLeaveNoneBehind) {
    testing::TempDir dir;
    // The "missing" directory is never created, so the write fails in file I/O, not in encoding.
    const std::filesystem::path missing = dir / "missing" / "out.png";
    const Status unwritable = WritePng(missing, Sample());
    ASSERT_FALSE(unwritable.ok());
    EXPECT_NE(unwritable.error().message.find(missing.string()), std::string::npos) << unwritable.error().message;

    gfx::Image truncated = Sample();
    truncated.rgba.pop_back();
    // Both images are refused by EncodeImage before any file is opened: one has no pixels and the
    // other is one byte short.
    for (const gfx::Image& bad : {gfx::Image{}, truncated}) {
        const Status refused = WritePng(dir / "bad.png", bad);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message.find("bad.png"), std::string::npos) << refused.error().message;
    }
    // Neither failure may leave a file, partial or empty, in the directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace orv::image

// tools/test/mkmedia_test.cpp
// The generated media: textures decode to what was drawn, DDS headers describe their data, and
// the .X writer's forms read back the same.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/image/dds_writer.h"
#include "platform/little_endian.h"
#include "platform/xfile/document.h"
#include "tools/mkmedia/models.h"
#include "tools/mkmedia/x_writer.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;
using orv::platform::LoadU32;
using Bytes = std::vector<uint8_t>;

// ORV_MEDIA_DIR is a path defined by the build, pointing at the generated media.
const fs::path kMedia = ORV_MEDIA_DIR;

// On a failed read this records a test failure and returns no bytes, so later size checks fail
// instead of reading past the end.
Bytes Read(const fs::path& path) {
    auto bytes = orv::platform::ReadWholeFile(path);
    EXPECT_TRUE(bytes) << path;
    return bytes ? *bytes : Bytes{};
}

TEST(MkMedia, TexturesDecodeInEveryFormat) {
    for (const char* name : {"checker.bmp", "checker.tga", "checker.png", "checker.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = Read(kMedia / name);
        int w = 0, h = 0, channels = 0;
        // A desired channel count of 4 makes every format decode to RGBA, whatever the file
        // stores.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 64);
        // JPEG is lossy, so only the lossless formats are held to the exact first-cell colour 230,
        // 128, 0.
        if (std::string(name) != "checker.jpg") {  // lossless: the first light cell exactly
            EXPECT_EQ(pixels[0], 230);
            EXPECT_EQ(pixels[1], 128);
            EXPECT_EQ(pixels[2], 0);
        }
        stbi_image_free(pixels);
    }
    // The fire animation is exactly 13 frames, fire00.bmp through fire12.bmp, and no fire13.bmp
    // exists.
    for (int i = 0; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "fire%02d.bmp", i);
        EXPECT_TRUE(fs::exists(kMedia / name)) << name;
    }
    EXPECT_FALSE(fs::exists(kMedia / "fire13.bmp"));
}

TEST(MkMedia, DdsHeadersDescribeTheirMipChains) {
    struct Case { const char* name; size_t size; uint32_t pixelFlags; uint32_t fourCc; };
    // 64x64 with 7 levels: 5461 pixels; DXT1 blocks of 8 bytes: 256 + 64 + 16 + 4 + 1 + 1 + 1.
    const Case cases[] = {
        {"checker.dds", 128 + 5461 * 4, 0x41, 0},
        {"checker_dxt1.dds", 128 + 343 * 8, 0x4, 0x31545844},
    };
    // Each file is a 128-byte header followed by its data. The checks read the fixed DDS header
    // fields: header size at 4, height at 12, width at 16, mip count at 28, pixel format flags at
    // 80 and the fourCC at 84.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes dds = Read(kMedia / c.name);
        ASSERT_EQ(dds.size(), c.size);
        EXPECT_EQ(LoadU32(&dds[0]), 0x20534444u);  // "DDS "
        EXPECT_EQ(LoadU32(&dds[4]), 124u);
        EXPECT_EQ(LoadU32(&dds[12]), 64u);
        EXPECT_EQ(LoadU32(&dds[16]), 64u);
        EXPECT_EQ(LoadU32(&dds[28]), 7u);
        EXPECT_EQ(LoadU32(&dds[80]), c.pixelFlags);
        EXPECT_EQ(LoadU32(&dds[84]), c.fourCc);
    }
    // A8R8G8B8 holds blue, green, red, alpha in memory.
    const Bytes argb = Read(kMedia / "checker.dds");
    // The first pixel of the uncompressed DDS is the same colour as the other checker files,
    // stored in B, G, R, A order.
    EXPECT_EQ(argb[128], 0);
    EXPECT_EQ(argb[129], 128);
    EXPECT_EQ(argb[130], 230);
    EXPECT_EQ(argb[131], 255);
    // Odd sizes pad DXT1 to whole blocks and stop the chain at 1x1.
    const orv::gfx::Image odd{5, 3, Bytes(5 * 3 * 4, 200)};
    const Bytes small = orv::image::WriteDds(odd, orv::gfx::Format::Dxt1, true);
    EXPECT_EQ(LoadU32(&small[28]), 3u);  // 5x3, 2x1, 1x1
    // DXT1 covers 4x4 blocks of 8 bytes, rounded up: 5x3 needs 2 blocks, 2x1 needs 1, and 1x1
    // needs 1.
    EXPECT_EQ(small.size(), 128u + (2 + 1 + 1) * 8);
}

// Gives a byte view over the string's own storage, so the string must outlive the span.
std::span<const uint8_t> AsBytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Compares two object trees recursively by template, name, reference flag and values. Numbers are
// compared after conversion to float, because the data is float, and strings are compared through
// each object's String.
void ExpectSameObjects(const std::vector<orv::xfile::DataObject>& a, const std::vector<orv::xfile::DataObject>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].templateName, b[i].templateName);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].isReference, b[i].isReference);
        ASSERT_EQ(a[i].values.size(), b[i].values.size());
        for (size_t k = 0; k < a[i].values.size(); ++k) {
            EXPECT_EQ(float(a[i].values[k].number), float(b[i].values[k].number));  // float data
            EXPECT_EQ(a[i].String(a[i].values[k]), b[i].String(b[i].values[k]));
        }
        ExpectSameObjects(a[i].children, b[i].children);
    }
}

TEST(MkMedia, WriterFormsReadBackAlike) {
    // The sphere's text is longer than one 32 KiB chunk, so its compressed form chains chunks
    // through their dictionaries.
    const orv::xfile::Document sphere = orv::mkmedia::SphereModel();
    const std::string text = orv::mkmedia::WriteText(sphere);
    // More than two 32 KiB chunks means the compressed form holds at least three chunks.
    ASSERT_GT(text.size(), 2u * 32768);
    auto fromText = orv::xfile::ParseDocument(AsBytes(text), "sphere.x");
    ASSERT_TRUE(fromText) << fromText.error().message;
    const Bytes compressed = orv::mkmedia::CompressXFile(AsBytes(text));
    auto fromCompressed = orv::xfile::ParseDocument(compressed, "sphere_tzip.x");
    ASSERT_TRUE(fromCompressed) << fromCompressed.error().message;
    EXPECT_LT(compressed.size(), text.size() / 2);
    ExpectSameObjects(fromText->objects, fromCompressed->objects);
    ExpectSameObjects(fromText->objects, sphere.objects);

    // Writing what was read gives the same text again.
    EXPECT_EQ(orv::mkmedia::WriteText(*fromText), text);

    for (uint32_t bits : {32u, 64u}) {
        // Both the 32-bit and 64-bit binary forms must read back to the same objects as the text
        // form.
        auto fromBinary = orv::xfile::ParseDocument(orv::mkmedia::WriteBinary(sphere, bits), "sphere_bin.x");
        ASSERT_TRUE(fromBinary) << fromBinary.error().message;
        ExpectSameObjects(fromText->objects, fromBinary->objects);
    }
    // Compressing data that is already compressed returns empty bytes.
    EXPECT_TRUE(orv::mkmedia::CompressXFile(compressed).empty());  // already compressed
}

}  // namespace

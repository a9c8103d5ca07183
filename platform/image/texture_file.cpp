// platform/image/texture_file.cpp
#include "platform/image/texture_file.h"

#include <bit>
#include <climits>
#include <cstring>

#include <turbojpeg.h>

#include "platform/gfx/mip_chain.h"
#include "platform/image/dds_reader.h"

#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace orv::image {
namespace {

bool IsDds(std::span<const uint8_t> bytes) { return bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0; }

uint32_t LevelCountFor(uint32_t w, uint32_t h) {
    uint32_t levels = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2), h = std::max(1u, h / 2);
        ++levels;
    }
    return levels;
}

// Where the JPEG stream starts when `bytes` hold one: fill bytes (0xFF) may come before the start
// marker. None for any other file.
std::optional<size_t> JpegStart(std::span<const uint8_t> bytes) {
    size_t i = 0;
    while (i + 1 < bytes.size() && bytes[i] == 0xFF && bytes[i + 1] == 0xFF) ++i;
    if (i + 1 < bytes.size() && bytes[i] == 0xFF && bytes[i + 1] == 0xD8) return i;
    return std::nullopt;
}

// Decodes a JPEG file through libjpeg-turbo; any warning (corrupt entropy data, a truncated file)
// fails the decode rather than yielding a partly grey picture.
Result<Picture> DecodeJpeg(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() > ULONG_MAX) return Error{name + ": not an image file"};
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    if (!handle) return Error{name + ": cannot decode the image (out of memory)"};
    const auto failure = [&] { return Error{name + ": cannot decode the image (" + tjGetErrorStr2(handle.get()) + ")"}; };
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    // The size first, so a header that claims a huge picture costs nothing.
    if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &subsampling,
                            &colorspace) != 0)
        return failure();
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxPictureEdge || uint32_t(h) > kMaxPictureEdge)
        return Error{name + ": image size " + std::to_string(w) + "x" + std::to_string(h) + " out of range"};
    Picture picture;
    picture.width = uint32_t(w), picture.height = uint32_t(h);
    picture.argb.resize(size_t(w) * h);
    // BGRA bytes are A8R8G8B8 words on this little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                      reinterpret_cast<unsigned char*>(picture.argb.data()), w, w * 4, h, TJPF_BGRA,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
        return failure();
    return picture;
}

// stb_image sets no reason for some failures (a PNG whose data chunk is empty).
std::string StbFailure(const std::string& name) {
    const char* reason = stbi_failure_reason();
    return name + ": cannot decode the image (" + (reason != nullptr ? reason : "corrupt data") + ")";
}

}  // namespace

Result<Picture> DecodePicture(std::span<const uint8_t> bytes, const std::string& name) {
    if (IsDds(bytes)) {
        auto dds = ReadDds(bytes, name);
        if (!dds.ok()) return dds.error();
        if (dds->width > kMaxPictureEdge || dds->height > kMaxPictureEdge)
            return Error{name + ": image size out of range"};
        Picture picture{dds->width, dds->height, DecodeToArgb(dds->format, dds->width, dds->height, dds->Level(0, 0))};
        if (picture.argb.size() != size_t(picture.width) * picture.height)
            return Error{name + ": the DDS format cannot be decoded"};
        return picture;
    }
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return Error{name + ": not an image file"};
    if (auto jpeg = JpegStart(bytes)) return DecodeJpeg(bytes.subspan(*jpeg), name);
    int w = 0, h = 0, channels = 0;
    // The size first, so a header that claims a huge picture costs nothing.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels))
        return Error{StbFailure(name)};
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxPictureEdge || uint32_t(h) > kMaxPictureEdge)
        return Error{name + ": image size " + std::to_string(w) + "x" + std::to_string(h) + " out of range"};
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) return Error{StbFailure(name)};
    Picture picture;
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxPictureEdge || uint32_t(h) > kMaxPictureEdge) {
        stbi_image_free(pixels);
        return Error{name + ": image size out of range"};
    }
    picture.width = uint32_t(w), picture.height = uint32_t(h);
    picture.argb.resize(size_t(w) * h);
    for (size_t i = 0; i < picture.argb.size(); ++i) {
        const stbi_uc* p = pixels + i * 4;
        picture.argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    stbi_image_free(pixels);
    return picture;
}

void ApplyColorKey(Picture& picture, uint32_t colorKey) {
    for (uint32_t& pixel : picture.argb)
        if ((pixel & 0x00FFFFFFu) == (colorKey & 0x00FFFFFFu)) pixel = 0;
}

Result<std::shared_ptr<gfx::BaseTexture>> CreateTextureFromFile(gfx::Device& device, std::span<const uint8_t> bytes,
                                                                const std::string& name,
                                                                const TextureLoadOptions& options) {
    if (IsDds(bytes) && !options.colorKey) {
        auto dds = ReadDds(bytes, name);
        if (!dds.ok()) return dds.error();
        auto texture = CreateTextureFromDds(device, *dds);
        if (!texture.ok()) return Error{name + ": " + texture.error().message};
        return texture;
    }
    auto picture = DecodePicture(bytes, name);
    if (!picture.ok()) return picture.error();
    if (options.colorKey) ApplyColorKey(*picture, *options.colorKey);
    if (picture->width > device.Caps().maxTextureWidth || picture->height > device.Caps().maxTextureHeight)
        return Error{name + ": the image is larger than the device's textures"};
    const uint32_t levels = options.mipmaps ? LevelCountFor(picture->width, picture->height) : 1;
    auto texture = device.CreateTexture(picture->width, picture->height, levels, 0, gfx::Format::A8R8G8B8);
    if (!texture.ok()) return Error{name + ": " + texture.error().message};
    const auto* raw = reinterpret_cast<const uint8_t*>(picture->argb.data());
    if (!(*texture)->Update(0, std::span<const uint8_t>(raw, picture->argb.size() * 4)))
        return Error{name + ": cannot fill the texture"};
    if (levels > 1) (void)gfx::FillMipLevels(**texture);
    return std::shared_ptr<gfx::BaseTexture>(*texture);
}

}  // namespace orv::image

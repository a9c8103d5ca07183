// platform/image/texture_file.cpp
#include "platform/image/texture_file.h"

#include <bit>
#include <climits>
#include <cstring>

#include <turbojpeg.h>

#include "platform/gfx/mip_chain.h"
#include "platform/image/bmp_rle.h"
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

// Whether the markers before the first scan of a JPEG stream (from its start marker) hold an Adobe
// APP14 segment: its writers store CMYK inverted (0 is full ink).
bool HasAdobeMarker(std::span<const uint8_t> jpeg) {
    size_t i = 2;
    while (i + 1 < jpeg.size()) {
        if (jpeg[i] != 0xFF) return false;
        const uint8_t marker = jpeg[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // start of scan, end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a segment
            i += 2;
            continue;
        }
        if (i + 4 > jpeg.size()) return false;
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (length < 2) return false;
        if (marker == 0xEE && length >= 7 && i + 9 <= jpeg.size() && std::memcmp(&jpeg[i + 4], "Adobe", 5) == 0)
            return true;
        i += 2 + length;
    }
    return false;
}

// CMYK bytes (C, M, Y, K per pixel) to opaque A8R8G8B8 in place: each channel is the paper less
// its ink and the black ink. `inverted` for the Adobe convention, where the bytes are 255 - ink.
void CmykToArgb(std::vector<uint32_t>& pixels, bool inverted) {
    for (uint32_t& pixel : pixels) {
        uint8_t cmyk[4];
        std::memcpy(cmyk, &pixel, 4);
        uint32_t rgb = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const uint32_t paper = inverted ? cmyk[c] : 255u - cmyk[c];
            const uint32_t black = inverted ? cmyk[3] : 255u - cmyk[3];
            rgb |= ((paper * black + 127) / 255) << (16 - 8 * c);
        }
        pixel = rgb;
    }
}

// Whether `message` is one of libjpeg's warnings (damage it worked around) rather than an error.
bool IsJpegWarning(const std::string& message) {
    static constexpr const char* kWarnings[] = {
        "Corrupt JPEG data",                 // stray bytes, bad entropy codes, lost restart markers
        "Premature end of JPEG file",        // truncated
        "Warning: unknown JFIF revision",
        "Unknown Adobe color transform code",
        "Invalid SOS parameters for sequential JPEG",
        "Inconsistent progression sequence",
    };
    for (const char* warning : kWarnings)
        if (message.rfind(warning, 0) == 0) return true;
    return false;
}

// Decodes a JPEG file through libjpeg-turbo. Damage it can work around (corrupt entropy data, a
// truncated file, stray bytes before a marker) decodes as far as the data goes, with a warning;
// a file it cannot decode at all fails.
Result<Picture> DecodeJpeg(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() > ULONG_MAX) return Error{name + ": not an image file"};
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    if (!handle) return Error{name + ": cannot decode the image (out of memory)"};
    // Whether a call that returned `rc` may go on: it succeeded or only warned. The first warning is
    // kept: the pixels are read after the header again, which repeats its warnings.
    std::string damage, error;
    const auto usable = [&](int rc) {
        if (rc == 0) return true;
        const std::string message = tjGetErrorStr2(handle.get());  // reading it clears it
        // The code stays "warning" when a fatal error follows a warning; the message then is the
        // fatal one, which no warning text starts like.
        if (tjGetErrorCode(handle.get()) == TJERR_WARNING && IsJpegWarning(message)) {
            if (damage.empty()) damage = message;
            return true;
        }
        error = name + ": cannot decode the image (" + message + ")";
        return false;
    };
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    // The size first, so a header that claims a huge picture costs nothing.
    if (!usable(tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h,
                                    &subsampling, &colorspace)))
        return Error{error};
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxPictureEdge || uint32_t(h) > kMaxPictureEdge)
        return Error{name + ": image size " + std::to_string(w) + "x" + std::to_string(h) + " out of range"};
    Picture picture;
    picture.width = uint32_t(w), picture.height = uint32_t(h);
    picture.argb.resize(size_t(w) * h);
    // BGRA bytes are A8R8G8B8 words on this little-endian machine; CMYK is converted afterwards.
    static_assert(std::endian::native == std::endian::little);
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    if (!usable(tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                              reinterpret_cast<unsigned char*>(picture.argb.data()), w, w * 4, h,
                              cmyk ? TJPF_CMYK : TJPF_BGRA, TJFLAG_LIMITSCANS)))
        return Error{error};
    if (!damage.empty())
        picture.warnings.push_back(name + ": the image is damaged and shows as far as it could be decoded (" + damage + ")");
    if (cmyk) CmykToArgb(picture.argb, HasAdobeMarker(bytes));
    return picture;
}

// A copy of a PNG file without its empty data (IDAT) chunks, which are valid but make stb_image
// copy from a null buffer; none when the file is not a PNG file or has no such chunk.
std::optional<std::vector<uint8_t>> WithoutEmptyPngData(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return std::nullopt;
    std::vector<uint8_t> out;
    size_t kept = 0;  // bytes before `i` already copied or to copy
    for (size_t i = 8; bytes.size() - i >= 12;) {
        const uint64_t length = uint64_t(bytes[i]) << 24 | bytes[i + 1] << 16 | bytes[i + 2] << 8 | bytes[i + 3];
        const uint64_t chunk = 12 + length;
        if (chunk > bytes.size() - i) break;
        if (length == 0 && std::memcmp(&bytes[i + 4], "IDAT", 4) == 0) {
            out.insert(out.end(), bytes.begin() + ptrdiff_t(kept), bytes.begin() + ptrdiff_t(i));
            kept = i + 12;
        }
        i += size_t(chunk);
    }
    if (kept == 0) return std::nullopt;
    out.insert(out.end(), bytes.begin() + ptrdiff_t(kept), bytes.end());
    return out;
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
        Picture picture{dds->width, dds->height, DecodeToArgb(dds->format, dds->width, dds->height, dds->Level(0, 0)), {}};
        if (picture.argb.size() != size_t(picture.width) * picture.height)
            return Error{name + ": the DDS format cannot be decoded"};
        return picture;
    }
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return Error{name + ": not an image file"};
    if (auto jpeg = JpegStart(bytes)) return DecodeJpeg(bytes.subspan(*jpeg), name);
    if (IsRleBmp(bytes)) return DecodeRleBmp(bytes, name);  // stb_image reads no run-length coding
    if (auto png = WithoutEmptyPngData(bytes)) return DecodePicture(*png, name);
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
    if (options.warn)
        for (const std::string& warning : picture->warnings) options.warn(warning);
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

// tools/mkmedia/aquarium_textures.cpp
#include "tools/mkmedia/aquarium_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "aquarium/fish_species.h"
#include "platform/gfx/mip_chain.h"
#include "platform/image/dds_writer.h"
#include "platform/image/png_writer.h"
#include "tools/mkmedia/media_file.h"

namespace orv::mkmedia {
namespace {

using gfx::Image;
// kPi is a float so the angle arithmetic below stays in float without casts.
constexpr float kPi = std::numbers::pi_v<float>;

// Every channel of every pixel starts at zero, so any pixel not written stays transparent black.
// The size is widened to size_t before multiplying.
Image Blank(uint32_t w, uint32_t h) { return Image{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)}; }

// Each channel is clamped to 0..1 and rounded to the nearest of 256 levels, so 0.5 gives 128
// (127.5 + 0.5, truncated). x and y are not checked against the image size, so callers must keep
// them inside it.
void Put(Image& image, uint32_t x, uint32_t y, float r, float g, float b, float a) {
    uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
    const auto c = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    p[0] = c(r), p[1] = c(g), p[2] = c(b), p[3] = c(a);
}

// Converts a hue in degrees, with saturation and value in 0..1, to RGB in 0..1 by the six-sector
// formula: the integer part of h picks the sector and f is the position within it. For example,
// hue 149.27 gives h = 2.49, which is sector 2, so the result is {p, v, t} with green at full
// value. A negative hue makes fmod negative and falls to the default sector.
std::array<float, 3> Hsv(float hue, float s, float v) {
    const float h = std::fmod(hue, 360.0f) / 60.0f;
    const int i = int(h) % 6;
    const float f = h - float(int(h)), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

// The species picture: the body with stripes (their count by index), an eye, and the index as a
// row of bits; the fins on the right quarter, fading out toward their edge.
Image SpeciesImage(int32_t index) {
    Image image = Blank(256, 128);
    const auto body = SpeciesColour(index);
    const float r = body[0] / 255.0f, g = body[1] / 255.0f, b = body[2] / 255.0f;
    // This gives one to five stripes. The sine runs through `stripes` full periods over the 192
    // body columns and exceeds 0.85 once per period, so each period yields one darker band; index
    // 7, for example, gives three bands.
    const int stripes = 1 + index % 5;
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            if (x < 192) {
                const float u = float(x) / 192.0f;
                const bool stripe = std::sin(u * kPi * float(stripes * 2)) > 0.85f;
                const float shade = stripe ? 0.75f : 1.0f;
                // The belly factor darkens the top rows: it goes from 0.85 at row 0 to just under
                // 1 at the last row.
                const float belly = 0.85f + 0.15f * float(y) / 128.0f;
                Put(image, x, y, r * shade * belly, g * shade * belly, b * shade * belly, 1);
            } else {
                // The fins take columns 192..255. Here edge runs from 0 to 1, so alpha falls from
                // 1 at the fin root to 0 at the last column, while the colour is lifted 30% of the
                // way toward white.
                const float edge = float(x - 192) / 63.0f;
                Put(image, x, y, r + (1 - r) * 0.3f, g + (1 - g) * 0.3f, b + (1 - b) * 0.3f, 1 - edge);
            }
        }
    // The eye near the head, over the body colour.
    for (int y = -6; y <= 6; ++y)
        for (int x = -6; x <= 6; ++x)
            if (x * x + y * y <= 36) {
                // The eye is a disc of radius 6 centred on (24, 44), white with a black pupil of
                // radius 3.
                const bool pupil = x * x + y * y <= 9;
                Put(image, uint32_t(24 + x), uint32_t(44 + y), pupil ? 0 : 1, pupil ? 0 : 1, pupil ? 0 : 1, 1);
            }
    // The index: six bits as dark or light squares along the belly.
    for (int bit = 0; bit < 6; ++bit) {
        // Bit 0 is the leftmost square; each square is 6x6 pixels, and they sit 10 pixels apart.
        // Six bits cover 0..63, which holds every index from 2 to 42. For example, 42 (binary
        // 101010) lights the second, fourth and sixth squares.
        const bool on = (index >> bit) & 1;
        for (uint32_t y = 112; y < 118; ++y)
            for (uint32_t x = uint32_t(60 + bit * 10); x < uint32_t(66 + bit * 10); ++x)
                Put(image, x, y, on ? 1 : 0.1f, on ? 1 : 0.1f, on ? 1 : 0.1f, 1);
    }
    return image;
}

// Packs 8-bit RGB into 5:6:5 by dropping the low bits, with red in the top five bits.
uint16_t To565(const std::array<int, 3>& c) {
    return uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
}
// Widens 5:6:5 back to 8 bits by copying the top bits into the low bits, so full scale maps to
// 255: red 31 gives 248 | 7 = 255.
std::array<int, 3> From565(uint16_t v) {
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

// Appends the 16 DXT5 bytes for the 4x4 block whose top-left pixel is (bx, by): 8 bytes of alpha,
// then 8 of colour. Pixels past the right or bottom edge repeat the last column or row, so 1x1 and
// 2x2 mip levels still fill a whole block.
void Dxt5Block(const Image& image, uint32_t bx, uint32_t by, std::vector<uint8_t>& out) {
    std::array<std::array<int, 4>, 16> px{};
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = std::min(bx + i % 4, image.width - 1), y = std::min(by + i / 4, image.height - 1);
        const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
        px[i] = {p[0], p[1], p[2], p[3]};
    }
    // Alpha: the block's extremes and six values between.
    int a0 = 0, a1 = 255;
    // a0 ends as the largest alpha in the block and a1 as the smallest, so a0 >= a1 always holds
    // and the six interpolated values lie between them.
    for (const auto& p : px) a0 = std::max(a0, p[3]), a1 = std::min(a1, p[3]);
    std::array<int, 8> alphas{a0, a1};
    // For example, a0 = 255 and a1 = 0 give alphas[2] = 218 and alphas[7] = 36.
    for (int k = 1; k <= 6; ++k) alphas[size_t(k + 1)] = ((7 - k) * a0 + k * a1) / 7;
    uint64_t alphaBits = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        int best = 0;
        for (int k = 1; k < 8; ++k)
            if (std::abs(alphas[size_t(k)] - px[i][3]) < std::abs(alphas[size_t(best)] - px[i][3])) best = k;
        // When the block's alpha is flat, every index is 0, which decodes to a0 exactly.
        if (a0 == a1) best = 0;
        // Each pixel takes 3 bits, pixel 0 in the lowest bits. The 16 pixels fill 48 bits, which
        // are written below as six bytes, low byte first.
        alphaBits |= uint64_t(best) << (3 * i);
    }
    out.push_back(uint8_t(a0));
    out.push_back(uint8_t(a1));
    for (int k = 0; k < 6; ++k) out.push_back(uint8_t(alphaBits >> (8 * k)));
    // Colour: the brightest and darkest pixels as endpoints, four levels between.
    const auto luma = [](const std::array<int, 4>& p) { return p[0] * 2 + p[1] * 4 + p[2]; };
    auto hi = px[0], lo = px[0];
    for (const auto& p : px) {
        if (luma(p) > luma(hi)) hi = p;
        if (luma(p) < luma(lo)) lo = p;
    }
    uint16_t c0 = To565({hi[0], hi[1], hi[2]}), c1 = To565({lo[0], lo[1], lo[2]});
    // This orders the two endpoint words so that c0 >= c1. When they are equal, every colour index
    // is later forced to 0.
    if (c0 < c1) std::swap(c0, c1);
    const auto e0 = From565(c0), e1 = From565(c1);
    std::array<std::array<int, 3>, 4> palette{e0, e1};
    // The two middle palette entries sit one third and two thirds of the way from e0 to e1. They
    // are computed from the widened endpoints, so they match what a decoder rebuilds from the
    // stored words.
    for (int k = 0; k < 3; ++k) {
        palette[2][size_t(k)] = (2 * e0[size_t(k)] + e1[size_t(k)]) / 3;
        palette[3][size_t(k)] = (e0[size_t(k)] + 2 * e1[size_t(k)]) / 3;
    }
    uint32_t colourBits = 0;
    // Each pixel takes the palette entry nearest in squared RGB distance, and a tie keeps the
    // lower index. At 2 bits per pixel, the 16 pixels fill 32 bits.
    for (uint32_t i = 0; i < 16; ++i) {
        int best = 0, bestDistance = INT32_MAX;
        for (int k = 0; k < 4; ++k) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d += (palette[size_t(k)][size_t(c)] - px[i][size_t(c)]) * (palette[size_t(k)][size_t(c)] - px[i][size_t(c)]);
            if (d < bestDistance) bestDistance = d, best = k;
        }
        if (c0 == c1) best = 0;
        colourBits |= uint32_t(best) << (2 * i);
    }
    // Both endpoints are stored low byte first.
    out.push_back(uint8_t(c0)), out.push_back(uint8_t(c0 >> 8));
    out.push_back(uint8_t(c1)), out.push_back(uint8_t(c1 >> 8));
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(colourBits >> (8 * k)));
}

// Caustic light: bright wavy lines that loop over the 16 frames.
Image Caustic(uint32_t frame) {
    Image image = Blank(128, 128);
    // The phase advances by 1/16 of a full turn per frame, so a frame 16 would repeat frame 0 and
    // the sequence loops.
    const float phase = 2 * kPi * float(frame) / 16.0f;
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            const float u = 2 * kPi * float(x) / 128.0f, v = 2 * kPi * float(y) / 128.0f;
            // u and v each span exactly one period across the image, so the pattern also wraps at
            // the edges.
            const float w = std::sin(2 * u + std::sin(v + phase)) + std::sin(3 * v + std::cos(u - phase));
            // Light peaks where w is near zero: |w| = 0 gives 1, |w| = 0.5 gives 0.6^3 = 0.216,
            // and any |w| of 1.25 or more gives 0.
            const float light = std::pow(std::max(0.0f, 1.0f - std::abs(w) * 0.8f), 3.0f);
            Put(image, x, y, light, light, light, 1);
        }
    return image;
}

Image Tileable(uint32_t size, float r, float g, float b, int waves) {
    Image image = Blank(size, size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float u = 2 * kPi * float(x) / float(size), v = 2 * kPi * float(y) / float(size);
            // Only whole multiples of u and v appear, so the texture tiles without seams. The
            // factor k stays between 0.6 and 1.0 of the given colour.
            const float k = 0.8f + 0.1f * std::sin(float(waves) * u) * std::cos(float(waves + 1) * v) + 0.1f * std::sin(u + 2 * v);
            Put(image, x, y, r * k, g * k, b * k, 1);
        }
    return image;
}

Image Bubble() {
    Image image = Blank(64, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // dx and dy map the 64 pixel centres to -1..1, so d reaches 1 at the circle's edge.
            const float dx = (float(x) - 31.5f) / 31.5f, dy = (float(y) - 31.5f) / 31.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Alpha along the radius is 0.1 at the centre and rises to 1 at the rim, and is 0
            // outside the circle, so the middle of the bubble stays see-through.
            const float rim = d > 1 ? 0 : std::pow(d, 4.0f) * 0.9f + 0.1f;
            // The glint is a highlight of radius 1/8 around (-0.4, -0.4), toward the top-left. It
            // adds to alpha and pushes red and green toward white.
            const float glint = std::max(0.0f, 1 - 8 * std::hypot(dx + 0.4f, dy + 0.4f));
            Put(image, x, y, 0.8f + 0.2f * glint, 0.9f + 0.1f * glint, 1, std::min(1.0f, rim + glint));
        }
    return image;
}

// A help panel: key caps (light squares) in rows on a dark blue card.
Image HelpPanel(int variant) {
    Image image = Blank(512, 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            // Caps fill columns 9..39 of every 64 and rows 9..31 of every 40, giving eight caps
            // across and six rows down. The y > 20 test trims the first row of caps to rows
            // 21..31.
            const bool cap = (x % 64) > 8 && (x % 64) < 40 && (y % 40) > 8 && (y % 40) < 32 && y > 20;
            // Variant 1 gets a darker blue (0.25) than any other variant (0.35). The card's alpha
            // is 0.85, while the caps are opaque.
            const float tint = variant == 1 ? 0.25f : 0.35f;
            if (cap) Put(image, x, y, 0.9f, 0.9f, 0.8f, 1);
            else Put(image, x, y, 0.05f, 0.1f, tint, 0.85f);
        }
    return image;
}

bool WritePng(const std::filesystem::path& path, const Image& image) {
    return WriteMediaFile(path, image::EncodeImage(image, image::EncodedFormat::Png));
}

}  // namespace

// Because 17 and 41 share no factor, indexes 2..42 map to the 41 distinct steps 0..40 of 360/41
// degrees. Index 2 is step 0, index 3 is step 17 (about 149.3 degrees) and index 4 is step 34
// (about 298.5 degrees).
float SpeciesHue(int32_t index) {
    // Spread the 41 species around the circle, neighbours in the table far apart.
    return std::fmod(float((index - 2) * 17 % 41) * 360.0f / 41.0f, 360.0f);
}

std::array<uint8_t, 3> SpeciesColour(int32_t index) {
    // Saturation 0.85 and value 0.95 keep every body colour vivid. Each channel is then rounded to
    // 0..255.
    const auto c = Hsv(SpeciesHue(index), 0.85f, 0.95f);
    return {uint8_t(c[0] * 255 + 0.5f), uint8_t(c[1] * 255 + 0.5f), uint8_t(c[2] * 255 + 0.5f)};
}

// Each level is block-encoded from the top image down, halving after each one, and the loop stops
// right after a 1x1 level has been encoded. The levels go to WriteDds together with the top
// level's size.
std::vector<uint8_t> Dxt5File(const Image& top) {
    std::vector<std::vector<uint8_t>> levels;
    Image level = top;
    for (;;) {
        std::vector<uint8_t> blocks;
        for (uint32_t y = 0; y < level.height; y += 4)
            for (uint32_t x = 0; x < level.width; x += 4) Dxt5Block(level, x, y, blocks);
        levels.push_back(std::move(blocks));
        if (level.width == 1 && level.height == 1) break;
        level = gfx::HalfSize(level);
    }
    return image::WriteDds(gfx::Format::Dxt5, top.width, top.height, levels);
}

std::vector<uint8_t> Tga32(const Image& image) {
    // This is the 18-byte header, with width and height stored as 16-bit values, low byte first.
    // Every field left at zero keeps its default meaning.
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    out[12] = uint8_t(image.width), out[13] = uint8_t(image.width >> 8);
    out[14] = uint8_t(image.height), out[15] = uint8_t(image.height >> 8);
    out[16] = 32;
    out[17] = 8 | 0x20;  // 8 alpha bits, top-left origin
    // TGA stores pixels as B, G, R, A, so red and blue swap places relative to the RGBA source.
    // With the top-left origin flag set, rows keep the source order.
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        out.push_back(image.rgba[i + 2]);
        out.push_back(image.rgba[i + 1]);
        out.push_back(image.rgba[i]);
        out.push_back(image.rgba[i + 3]);
    }
    return out;
}

bool WriteAquariumTextures(const std::filesystem::path& folder) {
    std::string json = "{\n  \"species\": [\n";
    // Species run from index 2 to kLastSpecies. Each index in this range needs a species entry,
    // because the lookup result is dereferenced directly.
    for (int32_t index = 2; index <= aquarium::kLastSpecies; ++index) {
        const aquarium::FishSpecies& s = *aquarium::FindSpecies(index);
        const std::string file(s.textureFile);
        const Image image = SpeciesImage(index);
        std::vector<uint8_t> bytes;
        // The file name's prefix picks the encoding: names starting with Triggerfish get DXT1,
        // names starting with tang_ get DXT5 with their fin alpha kept, and all others get
        // uncompressed A8R8G8B8. rfind(prefix, 0) == 0 is a starts-with test.
        if (file.rfind("Triggerfish", 0) == 0) bytes = image::WriteDds(image, gfx::Format::Dxt1, true);
        else if (file.rfind("tang_", 0) == 0) bytes = Dxt5File(image);
        else bytes = image::WriteDds(image, gfx::Format::A8R8G8B8, true);
        if (!WriteMediaFile(folder / file, bytes)) return false;
        const auto c = SpeciesColour(index);
        char line[256];
        // Each species becomes one JSON object on its own line. Every line except the last ends in
        // a comma, so the array stays valid.
        std::snprintf(line, sizeof line, "    {\"index\": %d, \"name\": \"%s\", \"texture\": \"%s\", \"colour\": [%d, %d, %d], \"hue\": %.3f}%s\n",
                      index, std::string(s.name).c_str(), file.c_str(), c[0], c[1], c[2], double(SpeciesHue(index)),
                      index == aquarium::kLastSpecies ? "" : ",");
        json += line;
    }
    json += "  ]\n}\n";
    if (!WriteMediaFile(folder / "species.json", std::vector<uint8_t>(json.begin(), json.end()))) return false;
    for (uint32_t frame = 0; frame < 16; ++frame) {
        char name[32];
        // Two-digit frame numbers produce caust00.png through caust15.png.
        std::snprintf(name, sizeof name, "caust%02u.png", frame);
        if (!WritePng(folder / name, Caustic(frame))) return false;
    }
    // The && chain stops at the first failed write, leaving the files after it unwritten.
    return WritePng(folder / "water.png", Tileable(256, 0.2f, 0.45f, 0.7f, 3)) &&
           WritePng(folder / "sand.png", Tileable(256, 0.85f, 0.78f, 0.6f, 5)) &&
           WriteMediaFile(folder / "bubble.tga", Tga32(Bubble())) &&
           WritePng(folder / "help1.png", HelpPanel(1)) && WritePng(folder / "help2.png", HelpPanel(2));
}

}  // namespace orv::mkmedia

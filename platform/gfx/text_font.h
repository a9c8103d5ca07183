// platform/gfx/text_font.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/device.h"
#include "platform/result.h"

namespace orv::gfx {

// Screen-space text: the printable ASCII characters 32..126 of one font, rendered into a texture
// atlas and drawn as textured quads. The family name goes through fontconfig, so a family that
// is not installed ("Arial") resolves to the closest installed one.
class TextFont {
public:
    static constexpr uint32_t kBold = 1;
    static constexpr uint32_t kItalic = 2;
    static constexpr uint32_t kFiltered = 4;  // DrawString flag: linear filtering

    // `height` in points at 96 dots per inch; `styleFlags` is kBold | kItalic.
    TextFont(std::string family, uint32_t height, uint32_t styleFlags = 0);

    // Finds the font file and renders the atlas into a texture of `device`; the error names the
    // family and the step that failed.
    Status CreateDeviceObjects(Device& device);
    void DeleteDeviceObjects();
    bool Ready() const { return texture_ != nullptr; }

    // Draws `text` with its top-left corner at (x, y) pixels in `argb`. "\n" starts a new row at
    // x; other characters outside 32..126 are skipped. The device's states are restored after.
    void DrawString(float x, float y, uint32_t argb, std::string_view text, uint32_t flags = 0);
    // Width and height in pixels that DrawString covers for `text`.
    std::array<float, 2> TextExtent(std::string_view text) const;

    // The file fontconfig chose; empty before CreateDeviceObjects.
    const std::string& FontFile() const { return file_; }
    uint32_t TextureSize() const { return textureSize_; }

private:
    struct Glyph {
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };

    std::string family_;
    uint32_t height_, style_;
    std::string file_;
    Device* device_ = nullptr;
    std::shared_ptr<Texture> texture_;
    uint32_t textureSize_ = 0;
    std::array<Glyph, 95> glyphs_{};
};

}  // namespace orv::gfx

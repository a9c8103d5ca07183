// platform/gfx/text_font.cpp
#include "platform/gfx/text_font.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/glyphs/font_match.h"

namespace orv::gfx {

namespace {

// Float bits are copied into a uint32 so that positions, texture coordinates and the packed colour
// fit in one word array.
uint32_t Vertex(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// Heights are clamped to 1 to 200 pixels.
TextFont::TextFont(std::string family, uint32_t height, uint32_t styleFlags)
    : family_(std::move(family)), height_(std::clamp(height, 1u, 200u)), style_(styleFlags) {}

Status TextFont::CreateDeviceObjects(Device& device) {
    // Old objects are dropped first, so any failure below leaves the font without a texture and
    // DrawString does nothing.
    DeleteDeviceObjects();
    const glyphs::FontFile match =
        glyphs::MatchFont({family_, (style_ & kBold) ? 700 : 400, (style_ & kItalic) != 0});
    file_ = match.path;
    if (file_.empty()) return Error{"no installed font matches \"" + family_ + "\""};
    glyphs::FreeTypeFace ft;
    if (Status opened = ft.Open(match); !opened.ok())
        return Error{opened.error().message + " for \"" + family_ + "\""};
    // FreeType takes the size in 26.6 fixed point, so the height is scaled by 64, at 96 dpi on
    // both axes; a nonzero result is an error.
    if (FT_Set_Char_Size(ft.face(), 0, FT_F26Dot6(height_ * 64), 96, 96))
        return Error{"the font \"" + family_ + "\" has no size " + std::to_string(height_)};
    // Cells are one advance wide and one line high, placed left to right with a pixel between.
    const int ascender = int(ft.face()->size->metrics.ascender >> 6);
    // The descender is negative, so the row height is the full ascender-to-descender span, shifted
    // from 26.6 to whole pixels and kept at least 1.
    const int rowHeight = std::max(1, int((ft.face()->size->metrics.ascender - ft.face()->size->metrics.descender) >> 6));
    // Heights over 40 get 1024, heights from 21 to 40 get 512, and anything smaller gets 256, each
    // capped by the device's widest texture. For example, 11 gives 256.
    uint32_t size = height_ > 40 ? 1024 : height_ > 20 ? 512 : 256;
    size = std::min(size, device.Caps().maxTextureWidth);
    std::vector<uint8_t> coverage(size_t(size) * size, 0);
    int x = 0, y = 0;
    // Printable ASCII from 32 to 126 goes into glyphs_ at c - 32. A glyph that fails to load is
    // skipped and its entry left as it was.
    for (int c = 32; c < 127; ++c) {
        if (FT_Load_Char(ft.face(), FT_ULong(c), FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot g = ft.face()->glyph;
        const int advance = std::max(1, int(g->advance.x >> 6));
        // A glyph that would reach the right edge moves to the start of the next row, rowHeight +
        // 1 lower.
        if (x + advance >= int(size)) {
            x = 0;
            y += rowHeight + 1;
        }
        if (y + rowHeight >= int(size)) break;  // the atlas is full: later glyphs stay empty
        const FT_Bitmap& bm = g->bitmap;
        for (int row = 0; row < int(bm.rows); ++row)
            for (int col = 0; col < int(bm.width); ++col) {
                // The baseline sits at y + ascender and bitmap_top rises above it. Bitmap pixels
                // that fall outside the advance-wide cell are dropped, so neighbouring cells are
                // never overwritten.
                const int px = x + g->bitmap_left + col, py = y + ascender - g->bitmap_top + row;
                if (px < x || px >= x + advance || py < y || py >= y + rowHeight) continue;
                coverage[size_t(py) * size + size_t(px)] = bm.buffer[row * bm.pitch + col];
            }
        // Cell corners are stored as fractions of the atlas. For example, a cell at x = 10 with an
        // advance of 7 in a 256 atlas has u0 = 10/256 and u1 = 17/256.
        glyphs_[size_t(c - 32)] = {float(x) / float(size), float(y) / float(size), float(x + advance) / float(size),
                                   float(y + rowHeight) / float(size)};
        x += advance + 1;
    }
    auto texture = device.CreateTexture(size, size, 1, 0, Format::A4R4G4B4);
    if (!texture.ok()) return texture.error();
    // White everywhere; alpha is the top four bits of the coverage.
    std::vector<uint8_t> texels(size_t(size) * size * 2);
    for (size_t i = 0; i < coverage.size(); ++i) {
        // The top nibble of coverage becomes alpha and RGB is all 0xF. For example, coverage 0xB7
        // gives 0xBFFF, written low byte first.
        const uint16_t v = uint16_t((coverage[i] >> 4) << 12 | 0x0FFF);
        texels[i * 2] = uint8_t(v);
        texels[i * 2 + 1] = uint8_t(v >> 8);
    }
    if (!(*texture)->Update(0, texels)) return Error{"the font texture could not be filled"};
    // The texture, size and device are recorded only after the upload succeeds.
    texture_ = *texture;
    textureSize_ = size;
    device_ = &device;
    return Status::Ok();
}

// glyphs_ is kept; only the device-side objects and the device pointer go, so DrawString returns
// at once until the next CreateDeviceObjects.
void TextFont::DeleteDeviceObjects() {
    texture_.reset();
    device_ = nullptr;
    textureSize_ = 0;
}

// Every cell is one row high, so 'A' supplies the row height. The width is the widest line's sum
// of advances, and the height counts lines, so even empty text is one row tall.
std::array<float, 2> TextFont::TextExtent(std::string_view text) const {
    float width = 0, rowWidth = 0;
    const float rowHeight = (glyphs_['A' - 32].v1 - glyphs_['A' - 32].v0) * float(textureSize_);
    float height = rowHeight;
    for (char ch : text) {
        if (ch == '\n') {
            rowWidth = 0;
            height += rowHeight;
            continue;
        }
        const unsigned c = static_cast<unsigned char>(ch);
        // Bytes outside 32 to 126 add nothing here, matching DrawString.
        if (c < 32 || c > 126) continue;
        const Glyph& g = glyphs_[c - 32];
        rowWidth += (g.u1 - g.u0) * float(textureSize_);
        width = std::max(width, rowWidth);
    }
    return {width, height};
}

void TextFont::DrawString(float x, float y, uint32_t argb, std::string_view text, uint32_t flags) {
    if (!texture_ || !device_) return;
    Device& d = *device_;
    // Save what the text states change, set them, and put everything back afterwards.
    const RenderState states[] = {RenderState::AlphaBlendEnable, RenderState::SrcBlend, RenderState::DestBlend,
                                  RenderState::AlphaTestEnable, RenderState::AlphaRef, RenderState::AlphaFunc,
                                  RenderState::FillMode, RenderState::CullMode, RenderState::ZEnable,
                                  RenderState::StencilEnable, RenderState::Clipping, RenderState::VertexBlend,
                                  RenderState::FogEnable};
    // Values pair with states by index. Blending uses source alpha over inverse source alpha, and
    // the alpha test drops fragments below 8. Fill is solid with Ccw culling, and depth, stencil,
    // vertex blend and fog are off, with clipping on.
    const uint32_t values[] = {1, uint32_t(Blend::SrcAlpha), uint32_t(Blend::InvSrcAlpha), 1, 8,
                               uint32_t(Cmp::GreaterEqual), uint32_t(Fill::Solid), uint32_t(Cull::Ccw), 0, 0, 1, 0, 0};
    uint32_t saved[std::size(states)];
    for (size_t i = 0; i < std::size(states); ++i) {
        saved[i] = d.GetRenderState(states[i]);
        d.SetRenderState(states[i], values[i]);
    }
    // This snapshot is taken after the render states change but before any stage state does, so it
    // is used for stages, texture, shader and stream. The render states come back from saved.
    const DeviceState before = d.State();
    const uint32_t filter = uint32_t((flags & kFiltered) ? TextureFilter::Linear : TextureFilter::Point);
    d.SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::Modulate));
    d.SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d.SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
    d.SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(TextureOp::Modulate));
    d.SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
    d.SetTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
    d.SetTextureStageState(0, TextureStageState::MinFilter, filter);
    d.SetTextureStageState(0, TextureStageState::MagFilter, filter);
    // The atlas has one level, so mipmapping is off.
    d.SetTextureStageState(0, TextureStageState::MipFilter, uint32_t(TextureFilter::None));
    d.SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    d.SetTextureStageState(0, TextureStageState::TextureTransformFlags, 0);
    // Stage 1 is disabled so that a caller's later stages cannot alter the text colour.
    d.SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(TextureOp::Disable));
    d.SetTextureStageState(1, TextureStageState::AlphaOp, uint32_t(TextureOp::Disable));
    d.SetTexture(0, texture_);
    d.SetVertexShader(Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1);

    // Seven words a vertex: x, y, z, rhw, colour, u, v; 100 triangles a batch.
    std::vector<uint32_t> vertices;
    // The buffer is reserved for 300 vertices, which is 100 triangles.
    vertices.reserve(300 * 7);
    // Each triangle takes 21 words, three vertices of seven, and the stride is 28 bytes.
    auto flush = [&] {
        if (vertices.empty()) return;
        d.DrawPrimitiveUP(PrimitiveType::TriangleList, uint32_t(vertices.size() / 21), vertices.data(), 28);
        vertices.clear();
    };
    auto push = [&](float px, float py, float u, float v) {
        // z is fixed at 0.9 and rhw at 1; with ZEnable off, z does not decide visibility.
        const uint32_t w[7] = {Vertex(px), Vertex(py), Vertex(0.9f), Vertex(1.0f), argb, Vertex(u), Vertex(v)};
        vertices.insert(vertices.end(), w, w + 7);
    };
    const float size = float(textureSize_);
    const float rowHeight = (glyphs_['A' - 32].v1 - glyphs_['A' - 32].v0) * size;
    float sx = x, sy = y;
    for (char ch : text) {
        if (ch == '\n') {
            sx = x;
            sy += rowHeight;
            continue;
        }
        const unsigned c = static_cast<unsigned char>(ch);
        if (c < 32 || c > 126) continue;
        const Glyph& g = glyphs_[c - 32];
        const float w = (g.u1 - g.u0) * size, h = (g.v1 - g.v0) * size;
        // A space only advances the pen.
        if (c != ' ') {
            // The half-pixel shift lines the quad edges up with pixel edges. The two triangles
            // (bottom-left, top-left, bottom-right) and (top-right, bottom-right, top-left) have
            // the same winding, so one cull mode treats both alike.
            const float x0 = sx - 0.5f, y0 = sy - 0.5f, x1 = sx + w - 0.5f, y1 = sy + h - 0.5f;
            push(x0, y1, g.u0, g.v1);
            push(x0, y0, g.u0, g.v0);
            push(x1, y1, g.u1, g.v1);
            push(x1, y0, g.u1, g.v0);
            push(x1, y1, g.u1, g.v1);
            push(x0, y0, g.u0, g.v0);
            // A flush happens every 300 vertices, which is 50 glyphs.
            if (vertices.size() >= 300 * 7) flush();
        }
        sx += w;
    }
    flush();

    // Render states come back from saved, stage states for stages 0 and 1 from the snapshot, then
    // texture 0, the vertex shader and stream 0, which the user-pointer draws may have changed.
    for (size_t i = 0; i < std::size(states); ++i) d.SetRenderState(states[i], saved[i]);
    for (uint32_t s = 0; s < 2; ++s)
        for (uint32_t st = 0; st < kTextureStageStateCount; ++st)
            d.SetTextureStageState(s, st, before.stageStates[s][st]);
    d.SetTexture(0, before.textures[0]);
    d.SetVertexShader(before.vertexShader);
    d.SetStreamSource(0, before.stream, before.streamStride);
}

}  // namespace orv::gfx

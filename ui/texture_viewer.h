// ui/texture_viewer.h
#pragma once

#include <QImage>
#include <cstdint>

#include "platform/gfx/types.h"

class QWidget;

namespace orv::gfx {
class Texture;
}

namespace orv::ui {

// What the texture viewer shows of one texture level: its pixels converted from `format` (rows of
// `pitch` bytes, top row first) to a 32-bit image; a null image for compressed formats, levels
// under 32 pixels on either edge, and memory it cannot read.
QImage TextureViewerImage(gfx::Format format, uint32_t width, uint32_t height, const uint8_t* bits, uint32_t pitch);

// Shows level 0 of `texture` in the frame's "View Texture" window, sized to the texture; what
// cannot be shown shrinks the window to 64 x 64 and hides it. Releasing the left button over the
// window hides it.
void ShowTexture(QWidget& viewer, gfx::Texture& texture);

}  // namespace orv::ui

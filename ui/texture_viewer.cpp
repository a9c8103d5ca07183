// ui/texture_viewer.cpp
#include "ui/texture_viewer.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <cstring>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/image/dds_reader.h"

namespace orv::ui {

namespace {

// Levels under 32 pixels on either edge are not shown.
constexpr uint32_t kSmallestShown = 32;
// The edge length of the window when there is nothing to show.
constexpr int kHiddenEdge = 64;

// Hides the viewer when the left button is released over it.
class HideOnRelease : public QObject {
public:
    using QObject::QObject;
    // Only a left-button release is consumed, and it hides the top-level window of the watched
    // widget; every other event passes on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (auto* widget = qobject_cast<QWidget*>(watched)) widget->window()->hide();
            return true;
        }
        return false;
    }
};

}  // namespace

QImage TextureViewerImage(gfx::Format format, uint32_t width, uint32_t height, const uint8_t* bits, uint32_t pitch) {
    // Null bits, small levels and compressed formats give a null image before any row is read.
    if (!bits || width < kSmallestShown || height < kSmallestShown || gfx::IsCompressed(format)) return {};
    const uint32_t row = gfx::RowPitch(format, width);
    // A pitch shorter than one row of pixels would read past each source row.
    if (row == 0 || pitch < row) return {};
    // The level's rows without the padding the pitch adds.
    std::vector<uint8_t> packed(size_t(row) * height);
    // Copies row bytes from each pitch-wide source row, so with a row of 128 and a pitch of 256,
    // the 128 padding bytes per row are left behind.
    for (uint32_t y = 0; y < height; ++y) std::memcpy(packed.data() + size_t(y) * row, bits + size_t(y) * pitch, row);
    const std::vector<uint32_t> argb = image::DecodeToArgb(format, width, height, packed);
    // A decode returning the wrong pixel count gives a null image rather than a partial one.
    if (argb.size() != size_t(width) * height) return {};
    // Format_RGB32 holds one 32-bit value per pixel, so each decoded row goes over in one block of
    // width × 4 bytes.
    QImage out(int(width), int(height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(out.scanLine(int(y)), argb.data() + size_t(y) * width, size_t(width) * 4);
    return out;
}

void ShowTexture(QWidget& viewer, gfx::Texture& texture) {
    const uint32_t width = texture.Width(0), height = texture.Height(0);
    QImage image;
    // The same checks are made here so that compressed or small textures are never locked.
    if (!gfx::IsCompressed(texture.GetFormat()) && width >= kSmallestShown && height >= kSmallestShown) {
        const gfx::LockedRect locked = texture.Lock(0);
        image = TextureViewerImage(texture.GetFormat(), width, height, locked.bits, locked.pitch);
        // Unlock runs only when the lock returned bits.
        if (locked.bits) texture.Unlock(0);
    }
    // The label and both filters are made on the first call only and found by object name
    // afterwards, so repeated calls do not stack filters.
    auto* label = viewer.findChild<QLabel*>("TextureViewerImage");
    if (!label) {
        label = new QLabel(&viewer);
        label->setObjectName("TextureViewerImage");
        label->installEventFilter(new HideOnRelease(label));
        viewer.installEventFilter(new HideOnRelease(&viewer));
    }
    // Clearing the label keeps an earlier picture from showing when the window is shown next.
    if (image.isNull()) {
        label->clear();
        viewer.resize(kHiddenEdge, kHiddenEdge);
        viewer.hide();
        return;
    }
    label->setPixmap(QPixmap::fromImage(image));
    label->setGeometry(0, 0, image.width(), image.height());
    viewer.resize(image.size());
    viewer.show();
}

}  // namespace orv::ui

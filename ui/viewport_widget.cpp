// ui/viewport_widget.cpp
#include "ui/viewport_widget.h"

#include <QPainter>

namespace orv::ui {

ViewportWidget::ViewportWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("Viewport");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Paint events always cover the whole rect (black fill or image), so Qt may skip erasing the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Logical size times devicePixelRatio, truncated: 800 wide at ratio 1.5 gives 1200.
uint32_t ViewportWidget::PixelWidth() const { return uint32_t(width() * devicePixelRatio()); }
uint32_t ViewportWidget::PixelHeight() const { return uint32_t(height() * devicePixelRatio()); }

void ViewportWidget::ShowImage(const gfx::Image& image) {
    // Empty images or buffers shorter than width*height*4 bytes are ignored, so the previous image
    // stays shown.
    if (image.width == 0 || image.height == 0 || image.rgba.size() < size_t(image.width) * image.height * 4) return;
    // Reallocates only when the size changes, so repeated presents reuse the same QImage.
    if (image_.width() != int(image.width) || image_.height() != int(image.height))
        image_ = QImage(int(image.width), int(image.height), QImage::Format_RGBA8888);
    // Copies row by row through scanLine, which addresses each row by QImage's own stride.
    for (uint32_t y = 0; y < image.height; ++y)
        std::copy_n(&image.rgba[size_t(y) * image.width * 4], size_t(image.width) * 4, image_.scanLine(int(y)));
    image_.setDevicePixelRatio(devicePixelRatio());
    update();
}

void ViewportWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), image_);
}

}  // namespace orv::ui

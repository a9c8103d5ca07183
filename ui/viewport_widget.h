// ui/viewport_widget.h
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

#include "platform/gfx/types.h"

namespace orv::ui {

// The editor's viewport: shows the device's presented image, copied after every present. The
// device draws into its own back buffer at the viewport's size, so the copy is shown 1:1.
class ViewportWidget : public QWidget {
public:
    explicit ViewportWidget(QWidget* parent = nullptr);

    // Shows `image` (RGBA, top row first) from the next paint on.
    void ShowImage(const gfx::Image& image);
    const QImage& image() const { return image_; }
    // The drawable size in device pixels.
    uint32_t PixelWidth() const;
    uint32_t PixelHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

}  // namespace orv::ui

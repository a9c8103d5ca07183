// ui/viewport_widget.h
#pragma once

#include <QOpenGLWidget>

#include "platform/gfx/device.h"

namespace orv::ui {

// The editor's viewport: a GL widget the device presents its image into. Its context shares the
// device context's objects through the application's global share context, so the application
// must set Qt::AA_ShareOpenGLContexts (and the device's surface format as the default) before
// it starts. The image stays in the widget's framebuffer between presents.
class ViewportWidget : public QOpenGLWidget, public gfx::PresentTarget {
public:
    explicit ViewportWidget(QWidget* parent = nullptr);

    bool MakeCurrent() override;
    uint32_t Framebuffer() const override;
    uint32_t Width() const override;
    uint32_t Height() const override;
    // Shows what was presented: the widget is composed again.
    void SwapBuffers() override;

protected:
    void paintGL() override {}
};

}  // namespace orv::ui

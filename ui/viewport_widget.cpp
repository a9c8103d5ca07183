// ui/viewport_widget.cpp
#include "ui/viewport_widget.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace orv::ui {

ViewportWidget::ViewportWidget(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName("Viewport");
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

bool ViewportWidget::MakeCurrent() {
    if (!isValid()) return false;
    makeCurrent();
    return context() != nullptr;
}

uint32_t ViewportWidget::Framebuffer() const { return defaultFramebufferObject(); }
uint32_t ViewportWidget::Width() const { return uint32_t(width() * devicePixelRatio()); }
uint32_t ViewportWidget::Height() const { return uint32_t(height() * devicePixelRatio()); }

void ViewportWidget::SwapBuffers() {
    // The widget composes its framebuffer from the GUI's own context: finish the blit first.
    context()->functions()->glFlush();
    doneCurrent();
    update();
}

}  // namespace orv::ui

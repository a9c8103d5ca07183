// ui/main_frame.cpp
#include "ui/main_frame.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QEvent>
#include <QIODevice>
#include <QString>
#include <algorithm>

namespace orv::ui {

namespace {

// A fitted size below either minimum is replaced by exactly 40 x 30, so a view smaller than that
// leaves the viewport partly outside it, at negative offsets.
constexpr int kMinWidth = 40, kMinHeight = 30;
constexpr int kBorderWidth = 13, kBorderHeight = 10;
constexpr int kContentMargin = 7;
// The saved layout: a magic, this version, the window geometry and the dock state.
constexpr quint32 kLayoutMagic = 0x4F525642;  // "ORVB"

// Qt::Tool makes the window float above the frame rather than sit in its layout; it starts hidden
// and is only resized here, so the size is what it has when first shown.
QWidget* MakeToolWindow(QWidget* owner, const char* title, const char* name, QSize size) {
    auto* window = new QWidget(owner, Qt::Tool);
    window->setObjectName(name);
    window->setWindowTitle(title);
    window->resize(size);
    window->hide();
    return window;
}

}  // namespace

// Example: a 1000 x 600 view is wider than 4:3, so w becomes 800; that gives 787 x 590 at (106,
// 5). A 600 x 600 view is taller, so h becomes 450, giving 587 x 440 at (6, 80).
QRect FitViewport(QSize view) {
    double w = view.width(), h = view.height();
    // A view of zero height skips both corrections, and the subtraction below then drops it to the
    // 40 x 30 minimum.
    if (h > 0 && w / h > 4.0 / 3.0) w = h * 4.0 / 3.0;
    if (h > 0 && w / h < 4.0 / 3.0) h = w * 0.75;
    int width = int(w) - kBorderWidth, height = int(h) - kBorderHeight;
    // Both sides are reset together, so the result keeps 4:3 even when only one side fell short. A
    // 30 x 20 view gives 40 x 30 at (-5, -5).
    if (width < kMinWidth || height < kMinHeight) width = kMinWidth, height = kMinHeight;
    return QRect((view.width() - width) / 2, (view.height() - height) / 2, width, height);
}

MainFrame::MainFrame(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainFrame");
    view_ = new QWidget(this);
    view_->setObjectName("View");
    // The filter lets eventFilter refit the viewport on every resize of the view, whatever caused
    // it.
    view_->installEventFilter(this);
    setCentralWidget(view_);
    viewport_ = new QWidget(view_);
    viewport_->setObjectName("Viewport");

    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    sceneBar_ = MakeBar(BarId::Scene, kSceneTitle, {80, 150}, Qt::LeftDockWidgetArea);
    propertiesBar_ = MakeBar(BarId::Properties, kPropertiesTitle, {192, 200}, Qt::RightDockWidgetArea);
    transformationsBar_ = MakeBar(BarId::Transformations, kTransformationsTitle, {80, 80}, Qt::TopDockWidgetArea);
    timelineBar_ = MakeBar(BarId::Timeline, kTimelineTitle, {80, 80}, Qt::BottomDockWidgetArea);
    // The timeline may be dragged only between the top and bottom areas; the other bars keep the
    // default of every area.
    timelineBar_->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);

    palette_ = MakeToolWindow(this, kPaletteTitle, "Palette", {200, 200});
    materialEditor_ = MakeToolWindow(this, kMaterialEditorTitle, "MaterialEditor", {kMaterialEditorWidth, 400});
    textureViewer_ = MakeToolWindow(this, kTextureViewerTitle, "TextureViewer", {64, 64});

    animationToolbar_ = new QToolBar(this);
    animationToolbar_->setObjectName("AnimationToolbar");
    addToolBar(Qt::TopToolBarArea, animationToolbar_);
    animationToolbar_->hide();

    // Taken after every bar and the toolbar exist, so this is the layout RestoreLayout falls back
    // to when a saved one is rejected.
    firstRunState_ = saveState(kLayoutVersion);
}

void MainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Only window-state changes are reported, with the state they end in, so un-minimising reports
    // false.
    if (event->type() == QEvent::WindowStateChange && onMinimized) onMinimized(isMinimized());
}

void MainFrame::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Any hide is reported as minimised, whatever the window state.
    if (onMinimized) onMinimized(true);
}

void MainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (onMinimized) onMinimized(isMinimized());
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // With no mayClose set, the close always goes ahead.
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // onClose runs only when the base class accepted the close, never after a refusal.
    if (event->isAccepted() && onClose) onClose();
}

QDockWidget* MainFrame::MakeBar(BarId id, const char* title, QSize defaultSize, Qt::DockWidgetArea area) {
    auto* bar = new QDockWidget(QString::fromLatin1(title), this);
    // The Scene bar is named "SCBar-12355". saveState and restoreState match docks by object name,
    // so changing a BarId value makes saved layouts miss that bar.
    bar->setObjectName(QString("SCBar-%1").arg(int(id)));
    auto* placeholder = new QWidget(bar);
    // The placeholder's minimum size holds the bar at its default size until SetContent replaces
    // it.
    placeholder->setMinimumSize(defaultSize);
    bar->setWidget(placeholder);
    addDockWidget(area, bar);
    return bar;
}

QDockWidget* MainFrame::bar(BarId id) const {
    switch (id) {
    case BarId::Scene: return sceneBar_;
    case BarId::Properties: return propertiesBar_;
    case BarId::Transformations: return transformationsBar_;
    case BarId::Timeline: return timelineBar_;
    }
    // Reached only for a value outside the four enumerators, such as an int cast to BarId.
    return nullptr;
}

void MainFrame::SetViewport(QWidget* viewport) {
    // Setting the current viewport again would delete the widget being installed, so that call and
    // null are ignored.
    if (!viewport || viewport == viewport_) return;
    // The new widget is reparented before the old one is deleted. It keeps its own size until the
    // fit below, which also reports the size through onViewportResized.
    viewport->setParent(view_);
    delete viewport_;
    viewport_ = viewport;
    viewport_->show();
    FitViewportToView();
}

void MainFrame::SetContent(BarId id, QWidget* content, int height) {
    QDockWidget* target = bar(id);
    if (!target || !content) return;
    const QSize own = content->sizeHint().isValid() ? content->sizeHint() : content->size();
    // Example: a size hint of 180 x 300 with height 0 gives a minimum of 187 x 307; with height
    // 120 it gives 187 x 120.
    const QSize size(own.width() + kContentMargin, height > 0 ? height : own.height() + kContentMargin);
    content->setMinimumSize(size);
    // The old widget, at first the MakeBar placeholder, is deleted later from the event loop, so
    // it is not destroyed while one of its own events is still being handled.
    if (QWidget* old = target->widget()) old->deleteLater();
    target->setWidget(content);
}

QByteArray MainFrame::SaveLayout() const {
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // RestoreLayout reads the fields back in this exact order: magic, version, geometry, dock
    // state.
    stream << kLayoutMagic << quint32(kLayoutVersion) << saveGeometry() << saveState(kLayoutVersion);
    return out;
}

bool MainFrame::RestoreLayout(const QByteArray& layout) {
    QDataStream stream(layout);
    quint32 magic = 0, version = 0;
    QByteArray geometry, state;
    stream >> magic >> version >> geometry >> state;
    // Truncated data leaves the stream status not Ok. restoreState is attempted only when magic
    // and version match, and its failure also falls back.
    if (stream.status() != QDataStream::Ok || magic != kLayoutMagic || version != quint32(kLayoutVersion) ||
        !restoreState(state, kLayoutVersion)) {
        restoreState(firstRunState_, kLayoutVersion);
        return false;
    }
    // Geometry is applied only after the dock state was accepted, so a rejected layout changes
    // neither.
    restoreGeometry(geometry);
    return true;
}

void MainFrame::FitViewportToView() {
    const QRect fitted = FitViewport(view_->size());
    // An unchanged fit returns early, so onViewportResized fires only when the viewport actually
    // moves or resizes.
    if (viewport_->geometry() == fitted) return;
    viewport_->setGeometry(fitted);
    if (onViewportResized) onViewportResized(fitted.size());
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The event is always passed on, so the view still handles its own resize.
    if (watched == view_ && event->type() == QEvent::Resize) FitViewportToView();
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace orv::ui

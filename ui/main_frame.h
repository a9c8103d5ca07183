// ui/main_frame.h
#pragma once

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QToolBar>
#include <functional>

namespace orv::ui {

// Where the viewport sits in a view of `view` pixels: the largest 4:3 area that fits, less 13 x 10
// (the view's border and margin), at least 40 x 30, centred in the view.
QRect FitViewport(QSize view);

// Control ids of the docked bars; their object names are "SCBar-<id>" (the layout is saved by
// object name).
enum class BarId : int { Scene = 12355, Properties = 12356, Transformations = 12357, Timeline = 12359 };

// The editor's top-level window: a central view holding the 4:3 viewport, four docked bars
// around it (scene objects, properties, transformations, timeline), a hidden animation toolbar and
// the hidden tool windows that float above it (palette, material editor, texture viewer). The
// bars' contents come from their own windows; the frame only lays them out and keeps the layout.
class MainFrame : public QMainWindow {
public:
    static constexpr int kLayoutVersion = 1;
    static constexpr const char* kSceneTitle = "Scene Objects Window";
    static constexpr const char* kPropertiesTitle = "Properties Window";
    static constexpr const char* kTransformationsTitle = "T R A N S F O R M A T I O N S     [ x,y,z ]";
    static constexpr const char* kTimelineTitle = "Timeline Window";
    static constexpr const char* kPaletteTitle = "Palette   ";
    static constexpr const char* kMaterialEditorTitle = "M A T E R I A L    E D I T O R       ";
    static constexpr const char* kTextureViewerTitle = "View Texture";
    static constexpr int kMaterialEditorWidth = 225;
    static constexpr int kRecordButton = 6;

    explicit MainFrame(QWidget* parent = nullptr);

    QDockWidget* bar(BarId id) const;
    QToolBar* animationToolbar() const { return animationToolbar_; }
    QWidget* view() const { return view_; }
    // The widget the renderer draws into; it is kept at FitViewport of the view.
    QWidget* viewport() const { return viewport_; }
    QWidget* palette() const { return palette_; }
    QWidget* materialEditor() const { return materialEditor_; }
    QWidget* textureViewer() const { return textureViewer_; }

    // Replaces the viewport widget (the renderer's surface); the frame owns it from now on.
    void SetViewport(QWidget* viewport);
    // Called with the viewport's new size whenever it is fitted again.
    std::function<void(QSize)> onViewportResized;
    // Asked before the window closes; false keeps it open.
    std::function<bool()> mayClose;
    // The window is closed (the program ends), or minimised or hidden (true) and shown again.
    std::function<void()> onClose;
    std::function<void(bool)> onMinimized;

    // Puts `content` into a bar and sizes the bar to the content's width + 7 by `height` (0: the
    // content's height + 7).
    void SetContent(BarId id, QWidget* content, int height);

    // The dock layout and the window's geometry, for the "BarState" setting.
    QByteArray SaveLayout() const;
    // Restores a saved layout; anything that is not one of this version's (garbage, another
    // version) leaves the first-run layout and returns false.
    bool RestoreLayout(const QByteArray& layout);

    // Fits the viewport into the view again.
    void FitViewportToView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QDockWidget* MakeBar(BarId id, const char* title, QSize defaultSize, Qt::DockWidgetArea area);

    QWidget* view_ = nullptr;
    QWidget* viewport_ = nullptr;
    QDockWidget* sceneBar_ = nullptr;
    QDockWidget* propertiesBar_ = nullptr;
    QDockWidget* transformationsBar_ = nullptr;
    QDockWidget* timelineBar_ = nullptr;
    QToolBar* animationToolbar_ = nullptr;
    QWidget* palette_ = nullptr;
    QWidget* materialEditor_ = nullptr;
    QWidget* textureViewer_ = nullptr;
    QByteArray firstRunState_;
};

}  // namespace orv::ui

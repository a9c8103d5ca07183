// ui/panels/panel_host.cpp
#include "ui/panels/panel_host.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include "project/project.h"
#include "scene/scene.h"

namespace orv::ui {

// Keeps one hidden panel per dialog id in a scrolling column and shows the one that matches the
// selected tree item. The transformations panel is kept apart for the frame to place. Select picks
// the panel by item kind, ShowPanel swaps which panel is visible and sets the scroll range, and
// Refill fills both the shown panel and the transformations panel. Two timers, or Tick when frame
// driven, refresh with Fill(true), but each first calls SceneSwitched, which refills everything
// and tells the tree when the project's current scene has changed. The camera, light and object
// accessors look their slot up in the current scene at every call.
PanelHost::PanelHost(project::Project& project, PanelContext context, QWidget* parent)
    : QScrollArea(parent), project_(project), context_(std::move(context)) {
    setObjectName("d143");
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack_ = new QWidget(this);
    stack_->setObjectName("d143.panels");
    auto* layout = new QVBoxLayout(stack_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    setWidget(stack_);
    timer100_.setInterval(100);
    timer102_.setInterval(102);
    for (QTimer* timer : {&timer100_, &timer102_}) {
        // A panel refreshes only on the timer whose interval equals its refreshMs: one with
        // refreshMs 102 updates every 102 ms, and one with 0 updates on neither timer. The
        // transformations panel follows only the 100 ms timer.
        QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
            if (SceneSwitched()) return;
            if (current_ && current_->refreshMs == timer->interval()) current_->Fill(true);
            if (transformations_ && timer == &timer100_) transformations_->Fill(true);
        });
    }
    BuildItemPanels(*this);
    // This is taken after the panels are built, so the first SceneSwitched check sees no change.
    seenScene_ = &scene();
    SetFrameDriven(false);
}

PanelHost::~PanelHost() = default;

ui::Panel* PanelHost::Add(std::unique_ptr<ui::Panel> panel) {
    ui::Panel* raw = panel.release();
    if (raw->dialogId() == panel::kTransform) {
        transformations_ = raw;
        return raw;
    }
    raw->setParent(stack_);
    // The panel is inserted before the last layout entry, the stretch added in the constructor, so
    // the stretch stays below every panel and keeps them at the top.
    static_cast<QVBoxLayout*>(stack_->layout())->insertWidget(stack_->layout()->count() - 1, raw);
    raw->hide();
    panels_[raw->dialogId()] = raw;
    return raw;
}

ui::Panel* PanelHost::panel(int32_t dialogId) const {
    if (dialogId == panel::kTransform) return transformations_;
    const auto found = panels_.find(dialogId);
    return found == panels_.end() ? nullptr : found->second;
}

void PanelHost::ShowPanel(ui::Panel* panel) {
    if (current_ && current_ != panel) current_->hide();
    current_ = panel;
    if (panel) {
        panel->show();
        // The range is how far the panel's hinted height exceeds the viewport. A hint of 600 in a
        // viewport 420 high gives 0 to 180, and a shorter panel gives 0.
        verticalScrollBar()->setRange(0, std::max(0, panel->sizeHint().height() - viewport()->height()));
    } else {
        verticalScrollBar()->setRange(0, 0);
    }
    stack_->update();
}

void PanelHost::Select(ItemRef item) {
    item_ = item;
    ui::Panel* shown = nullptr;
    switch (item.kind) {
    case ItemKind::Camera:
        shown = panel(panel::kCamera);
        scene().Select(int32_t(scene::SelectionKind::Camera), item.slot);
        // transformed_ changes only for cameras, lights and objects, so other kinds leave the
        // transformations panel on its previous item.
        transformed_ = item;
        break;
    case ItemKind::Light:
        shown = panel(panel::kLight);
        transformed_ = item;
        break;
    case ItemKind::Object:
        shown = panel(panel::kFrame);
        transformed_ = item;
        break;
    case ItemKind::SceneRoot: shown = panel(panel::kScene); break;
    case ItemKind::ProjectRoot: shown = panel(panel::kProject); break;
    case ItemKind::CubeTexture: shown = panel(panel::kRenderTexture); break;
    default: break;
    }
    ShowPanel(shown);
    Refill();
}

void PanelHost::Refill() {
    if (current_) current_->Fill();
    if (transformations_) transformations_->Fill();
}

bool PanelHost::SceneSwitched() {
    if (&scene() == seenScene_) return false;
    seenScene_ = &scene();
    if (context_.treeChanged) context_.treeChanged();
    Refill();
    return true;
}

void PanelHost::Tick() {
    if (SceneSwitched()) return;
    if (current_ && current_->refreshMs) current_->Fill(true);
    if (transformations_) transformations_->Fill(true);
}

void PanelHost::SetFrameDriven(bool on) {
    frameDriven_ = on;
    for (QTimer* timer : {&timer100_, &timer102_}) on ? timer->stop() : timer->start();
}

scene::Scene& PanelHost::scene() const { return project_.current(); }

scene::Camera* PanelHost::camera() const {
    return item_.kind == ItemKind::Camera ? scene().camera(item_.slot) : nullptr;
}

scene::Light* PanelHost::light() const { return item_.kind == ItemKind::Light ? scene().light(item_.slot) : nullptr; }

scene::Frame* PanelHost::object() const {
    return item_.kind == ItemKind::Object ? scene().object(item_.slot) : nullptr;
}

}  // namespace orv::ui

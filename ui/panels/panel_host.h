// ui/panels/panel_host.h
#pragma once

#include <QScrollArea>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "ui/panels/panel.h"

namespace orv::project {
class Project;
}
namespace orv::scene {
class Camera;
class Frame;
class Light;
class Scene;
}  // namespace orv::scene

namespace orv::ui {

class ColorPicker;

// What a tree item stands for; the numbers are the item kinds of the panels' handlers.
enum class ItemKind : int32_t {
    None = -1,
    MeshPart = 1,
    Object = 2,
    Light = 4,
    Camera = 6,
    Texture = 8,
    CubeTexture = 9,
    ProjectScene = 10,
    ProjectRoot = 300,
    SceneRoot = 301,
    LightsRoot = 302,
    CamerasRoot = 303,
    TexturesRoot = 304,
};

// An item as the tree and the panels hold it: its kind and slot (or id), never a pointer; it is
// looked up in the model whenever it is used.
struct ItemRef {
    ItemKind kind = ItemKind::None;
    int32_t slot = -1;
    bool operator==(const ItemRef&) const = default;
};

// Dialog ids of the panels.
namespace panel {
inline constexpr int32_t kCamera = 14400, kLight = 145, kScene = 152, kFrame = 154, kRenderTexture = 159,
                         kTexture = 146, kProject = 176, kTransform = 14406;
}

// The "Properties Window" content: a scroll area holding one panel per kind of item, showing
// the panel of the selected item (hiding the one before), plus the transformations panel that the
// "Transformations" bar holds. Panels resolve their item through the host at every use.
class PanelHost : public QScrollArea {
public:
    PanelHost(project::Project& project, PanelContext context, QWidget* parent = nullptr);
    ~PanelHost() override;
    // Wide enough for a panel's labels and edits.
    QSize sizeHint() const override { return {250, 420}; }

    // Shows the panel of `item` filled from it; an item without a panel hides the current one.
    void Select(ItemRef item);
    // Hides the panel shown before (when it is another) and shows `panel`; null shows none.
    void ShowPanel(ui::Panel* panel);
    ui::Panel* current() const { return current_; }
    ui::Panel* panel(int32_t dialogId) const;
    // The transformations bar's panel (14406), for the frame to place.
    ui::Panel* transformations() const { return transformations_; }
    ItemRef item() const { return item_; }
    // The item the transformations panel shows (the last camera, light or object selected).
    ItemRef transformedItem() const { return transformed_; }
    // Fills the shown panel and the transformations panel again (after undo, a structural change).
    void Refill();
    // One refresh tick: the shown panel's animated values (the timers call it; tests step it).
    // When playback made another scene current, the tree is told and the panels refilled.
    void Tick();
    // Timers off: a script or a test calls Tick itself.
    void SetFrameDriven(bool on);

    // The item looked up now; null when it is gone.
    scene::Scene& scene() const;
    scene::Camera* camera() const;
    scene::Light* light() const;
    scene::Frame* object() const;
    project::Project& project() const { return project_; }
    PanelContext& context() { return context_; }
    void SetPicker(ColorPicker* picker) { picker_ = picker; }
    ColorPicker* picker() const { return picker_; }

private:
    ui::Panel* Add(std::unique_ptr<ui::Panel> panel);
    // Whether another scene is current than at the last look (then the tree and panels follow).
    bool SceneSwitched();

    project::Project& project_;
    PanelContext context_;
    QWidget* stack_ = nullptr;
    std::map<int32_t, ui::Panel*> panels_;
    ui::Panel* current_ = nullptr;
    ui::Panel* transformations_ = nullptr;
    ItemRef item_;
    ItemRef transformed_;
    ColorPicker* picker_ = nullptr;
    QTimer timer100_, timer102_;
    bool frameDriven_ = false;
    const void* seenScene_ = nullptr;  // compared only, never followed

    friend void BuildItemPanels(PanelHost& host);
};

// Makes the host's panels: camera, light, scene, frame, render texture, project and
// transformations, each from its binding table.
void BuildItemPanels(PanelHost& host);

}  // namespace orv::ui

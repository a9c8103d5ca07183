// ui/scene_tree.h
#pragma once

#include <QTreeWidget>
#include <array>
#include <functional>
#include <string>

#include "ui/panels/panel_host.h"

namespace orv::app {
class CommandDispatcher;
class EditHistory;
}  // namespace orv::app

namespace orv::ui {

// The "Scene Objects Window" tree: roots "Project", "Scene", "Lights", "Cameras", "Textures" and
// below them the project's scenes and the current scene's objects (with their frames), lights,
// cameras and textures. Items carry (kind, slot or id) and are made again from the model after
// every change; right clicks offer the item's context menu, a double click activates it, Up and
// Down exchange an object's slot with its neighbour's.
class SceneTree : public QTreeWidget {
public:
    SceneTree(project::Project& project, app::CommandDispatcher& dispatcher, QWidget* parent = nullptr);
    ~SceneTree() override;

    // Makes every item again from the model, keeping the selected item when it still exists.
    void Rebuild();
    // The item's (kind, slot); kind None for null.
    static ItemRef Ref(const QTreeWidgetItem* item);
    QTreeWidgetItem* Find(ItemRef ref) const;
    // The item at "Root/Child/..." by texts ("Cameras/Camera 0") or "#N" for the Nth child
    // ("Cameras/#0"); null when there is none.
    QTreeWidgetItem* FindPath(const std::string& path) const;
    // The item selected; kind None without one.
    ItemRef selected() const;
    // Runs the item's context menu as a right click would (for scripts and tests).
    void RunContextMenu(QTreeWidgetItem* item, QPoint global);
    // Activates the item as a double click would.
    void Activate(QTreeWidgetItem* item);
    // Moves the selected object up (-1) or down (+1) among the object items: one history step.
    void MoveObject(int direction);

    // ItemSelected: the selection changed to `ref` (None: nothing selected).
    std::function<void(ItemRef ref)> onItemSelected;
    // Shows context menu `menuId` and gives the chosen command (0 none); ContextMenu by default.
    std::function<int32_t(int32_t menuId, QPoint global)> showMenu;
    // Shows texture `id` in the texture viewer.
    std::function<void(int32_t id)> showTexture;
    // The history edits are recorded in; null: none.
    app::EditHistory* history = nullptr;
    // After the tree changed the model itself (a swap, an active camera or scene).
    std::function<void()> changed;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, ItemRef ref, int image);
    void AddFrames(QTreeWidgetItem* parent, const class scene::Frame* first, int32_t slot);
    // Runs `apply` as one history step named `text` over `target`.
    void Edit(const char* text, const app::EditTarget& target, const std::function<void()>& apply);
    void RunCommand(int32_t id);
    // Selects the item's thing in the scene and runs Delete.
    void DeleteItem(ItemRef ref);

    project::Project& project_;
    app::CommandDispatcher& dispatcher_;
    bool rebuilding_ = false;
    std::array<QIcon, 10> icons_;  // drawn once
};

// The tree's 16 x 16 icons 0..9, drawn here.
QIcon TreeIcon(int index);

}  // namespace orv::ui

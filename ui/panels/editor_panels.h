// ui/panels/editor_panels.h
#pragma once

#include <functional>
#include <memory>


namespace orv::app {
class CommandDispatcher;
class EditHistory;
}  // namespace orv::app
namespace orv::project {
class Project;
}

namespace orv::ui {

class ColorPicker;
class MainFrame;
class PanelHost;
class SceneTree;

// The editor's tree, panels and picker, placed in the frame's bars and palette window and wired
// to each other: selecting an item shows its panel, every change is a history step, and the
// windows refresh after commands, undo and redo.
struct EditorPanels {
    SceneTree* tree = nullptr;
    PanelHost* host = nullptr;
    ColorPicker* picker = nullptr;
    // The model changed (a command, undo, redo): the tree is made again and the panels refilled.
    void Refresh();
};

// Puts the scene tree, the panel host with its transformations panel and the colour picker into
// `frame`; `changed` is called after every change they make (the title's "*").
std::unique_ptr<EditorPanels> InstallPanels(MainFrame& frame, project::Project& project,
                                            app::CommandDispatcher& dispatcher, app::EditHistory& history,
                                            std::function<void()> changed);

}  // namespace orv::ui

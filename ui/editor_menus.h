// ui/editor_menus.h
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <span>
#include <string>

#include "app/editor_commands.h"

namespace orv::ui {
class MainFrame;
}

namespace orv::ui {

// Fills `window`'s menu bar from the command table: one QAction "cmd<id>" per command with the
// table's text and keys, enabled while the table does not gray it and its handler is enabled,
// checked as the handler says (both asked again whenever a menu opens), running the command
// through `dispatcher` when chosen. Commands the menus do not show but keys send (F11, ...) get
// actions of their own on the window. Builds the bar again from scratch when called again (the
// recent files changed).
void BuildMenuBar(QMainWindow& window, app::CommandDispatcher& dispatcher,
                  std::span<const std::string> recentFiles = {});

// Fills the frame's animation toolbar: key stepping, play, stop and (button 6) record, each
// running its command. Each button's "image" property is its index in the toolbar's image strip;
// the record button shows image 8 while recording and 6 otherwise, brought up to date whenever a
// button runs and twice a second (record mode also changes by key).
void BuildAnimationToolbar(MainFrame& frame, app::CommandDispatcher& dispatcher);
// Brings the toolbar's buttons up to date with the commands' state.
void RefreshAnimationToolbar(MainFrame& frame, app::CommandDispatcher& dispatcher);
// Asks every command action of `window` again whether it is enabled and checked, and takes the
// texts that change with the state (Undo and Redo name their step). The C-form text of each
// action is kept in its "menuText" property.
void RefreshMenus(QMainWindow& window, const app::CommandDispatcher& dispatcher);

// Shows context menu `menuId` (139..153) at `globalPosition` and waits for the choice: the chosen
// item's command id, or 0 when the menu is dismissed or there is no such menu. Each item is an
// action "ctx<id>", enabled unless the table grays it or `dispatcher` (when given) disables it.
int32_t ContextMenu(int32_t menuId, QPoint globalPosition, const app::CommandDispatcher* dispatcher = nullptr);

// Registers the frame's own commands: the bars and tool windows shown and hidden (checked while
// visible) and Exit (closes the window).
void RegisterFrameCommands(app::CommandDispatcher& dispatcher, class MainFrame& frame);

}  // namespace orv::ui

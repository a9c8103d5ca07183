// ui/panels/panel_script.h
#pragma once

#include <QJsonObject>
#include <deque>
#include <string>

#include "platform/result.h"

namespace orv::ui {

class ColorPicker;
class PanelHost;
class SceneTree;

// What a script does with the scene tree, the panels and the colour picker, and their part of a
// dump. Controls are named by their objectName ("d14400.c1021"); "d133.c1000" is the tree.
class PanelDriver {
public:
    // Answers the tree's context menus from the queued `menu` lines from now on (0 when none is
    // queued: a script never waits on a menu).
    PanelDriver(SceneTree& tree, PanelHost& host, ColorPicker& picker);

    Status SelectItem(const std::string& path);
    Status SetText(const std::string& control, const std::string& text);
    Status Press(const std::string& control, const std::string& arrow);
    Status Choose(const std::string& control, const std::string& text);
    Status Slide(const std::string& control, int32_t position);
    Status AnswerMenu(const std::string& text);
    Status Pick(int32_t x, int32_t y, bool ctrl, bool shift);

    // "tree" (texts, nesting, the selected item), "panel" (the shown panel's controls with value,
    // enabled and visible) and "picker" (target kind, which, RGBA, visible).
    void AddState(QJsonObject& dump) const;

private:
    SceneTree& tree_;
    PanelHost& host_;
    ColorPicker& picker_;
    std::deque<std::string> menuAnswers_;
};

}  // namespace orv::ui

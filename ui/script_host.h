// ui/script_host.h
#pragma once

#include <QJsonObject>
#include <functional>

#include "app/script.h"

namespace orv::render {
class EditorApp;
}

namespace orv::ui {

class MainFrame;
class PanelDriver;
class ViewportWidget;

// What an editor script drives in the main frame: keys and clicks as QTest sends them, the
// window's and the view's size, the docked bars, pictures and the dump of the windows' state.
class FrameScriptHost final : public app::ScriptHost {
public:
    // `drawFrame` advances the clock by one fixed step and draws a frame (false: it failed);
    // `addModel` adds the model's part of a dump (app::AddModelState).
    FrameScriptHost(MainFrame& frame, ViewportWidget& viewport, render::EditorApp& app,
                    const app::CommandDispatcher& dispatcher, std::function<bool()> drawFrame,
                    std::function<void(QJsonObject&)> addModel);

    // The tree, panels and picker the panel verbs drive (null: none).
    void SetPanels(PanelDriver* panels) { panels_ = panels; }

    // The window closed: the program ends.
    void MarkEnding() { ending_ = true; }

    Status Key(const std::string& sequence) override;
    Status Frames(int32_t count) override;
    Status Click(int32_t x, int32_t y, bool ctrl) override;
    Status Resize(int32_t width, int32_t height, bool view) override;
    Status Dock(const std::string& title, app::DockPlace place) override;
    Status Grab(app::GrabTarget target, const std::string& path) override;
    std::string Dump() override;
    Status SelectItem(const std::string& path) override;
    Status SetText(const std::string& control, const std::string& text) override;
    Status Press(const std::string& control, const std::string& arrow) override;
    Status Choose(const std::string& control, const std::string& text) override;
    Status Slide(const std::string& control, int32_t position) override;
    Status AnswerMenu(const std::string& text) override;
    Status Pick(int32_t x, int32_t y, bool ctrl, bool shift) override;
    void Settle() override;
    bool Ending() const override { return ending_; }

    // The windows' part of a dump: "title", "menus", "docks", "windows" and "viewport".
    QJsonObject WindowState() const;

private:
    MainFrame& frame_;
    ViewportWidget& viewport_;
    render::EditorApp& app_;
    const app::CommandDispatcher& dispatcher_;
    std::function<bool()> drawFrame_;
    std::function<void(QJsonObject&)> addModel_;
    Status WithPanels(const std::function<Status(PanelDriver&)>& verb);

    PanelDriver* panels_ = nullptr;
    bool ending_ = false;
};

}  // namespace orv::ui

// ui/panels/panel.h
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/edit_history.h"

class QLabel;

namespace orv::ui {

// What a control of a panel is.
enum class ControlKind : uint8_t { Edit, Text, Check, Radio, Combo, Slider, Button, Swatch, Label, Spin };

// One row of a panel's binding table: the control, how its value is read and written, and the
// history step a change makes. Numbers go through `get`/`set`, texts through `getText`/`setText`.
// A getter giving nothing shows "-" (no item).
struct Binding {
    int32_t id = 0;
    ControlKind kind = ControlKind::Edit;
    const char* label = "";
    std::function<std::optional<double>()> get{};
    std::function<void(double)> set{};
    const char* undo = "";          // the history step's text
    double step = 0;                // the spin's step (Edit with spinId)
    int32_t spinId = 0;             // 0: no spin
    const char* format = "%.4f";    // how an Edit shows its number
    double lo = 0, hi = 0;          // Slider: the value range of positions 0..100
    std::vector<std::pair<QString, int32_t>> items{};  // Combo: text and item data
    // Combo: items listed again at every fill (the scene's materials); unset: `items` only.
    std::function<std::vector<std::pair<QString, int32_t>>()> listItems{};
    std::function<std::optional<std::string>()> getText{};
    std::function<void(const std::string&)> setText{};
    std::function<void()> press{};  // Button; Swatch: opens the picker
    std::function<void(int direction)> stepBy{};  // Spin without an edit: +1 up, -1 down, then a refill
    std::function<std::optional<uint32_t>()> color{};  // Swatch: its colour
    bool animated = false;          // refilled on the panel's timer
};

// The text an edit shows for `value` with `format` ("%.4f", "%d", "%.2f"), always in the C locale.
QString FormatNumber(const char* format, double value);
// Reads an edit's text as a number in the C locale: the whole leading number ("1234567890"
// stays), 0 for a text holding "*" or no number.
double ParseNumber(const QString& text);

// Where panels make their changes: the history (each edit of a control one step) and whoever shows
// what changed.
struct PanelContext {
    app::EditHistory* history = nullptr;
    std::function<void()> changed{};        // a value changed (the title's "*", the viewport)
    std::function<void()> treeChanged{};    // what the scene tree shows changed
    std::function<void()> buildSaver{};     // the screen saver panel's "Build"
};

// A property panel: child widgets built from a binding table (objectName "d<dialog>.c<id>",
// each with its label), filled from the item and writing every change through its setter as a
// history step. Spins are two buttons that never take the focus; sliders have positions 0..100
// and write when released or stepped by keys.
class Panel : public QWidget {
public:
    Panel(int32_t dialogId, QString title, PanelContext& context, QWidget* parent = nullptr);

    int32_t dialogId() const { return dialogId_; }
    // Builds the controls; called once with the table.
    void Build(std::vector<Binding> bindings);
    // Sets every control from its getter, but the one with the keyboard focus; with `animatedOnly`
    // only the animated ones. Changes made while filling write nothing.
    void Fill(bool animatedOnly = false);
    // The history edit a change makes: `target` names what it changes.
    std::function<app::EditTarget()> target = [] { return app::EditTarget::Everything(); };
    // Controls per row of the layout (the transformations bar lays x, y and z side by side).
    int columns = 1;
    // The refresh period (100 or 102 ms; 0 none); the host runs it while the panel shows.
    int32_t refreshMs = 0;
    // The control's widget by id; null when the panel has none.
    QWidget* control(int32_t id) const;
    const std::vector<Binding>& bindings() const { return bindings_; }
    // Writes `apply` as one step of control `id`'s edit session.
    void Change(int32_t id, const char* undo, const std::function<void()>& apply);
    // Ends control `id`'s edit session: its next change is a new step.
    void EndSession(int32_t id);

private:
    void Apply(const Binding& binding, double value);
    void ApplyText(const Binding& binding, const std::string& text);
    void Spin(const Binding& binding, int direction);
    void FillOne(const Binding& binding);
    // Two arrow buttons "up" and "down" that never take the focus, calling `step` with +1 or -1.
    QWidget* MakeSpin(const QString& name, const std::function<void(int)>& step);

    int32_t dialogId_;
    PanelContext& context_;
    std::vector<Binding> bindings_;
    std::vector<QWidget*> controls_;
    std::vector<int32_t> sessions_;
    bool filling_ = false;
    int32_t sessionCounter_ = 0;
};

}  // namespace orv::ui

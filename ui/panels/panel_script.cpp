// ui/panels/panel_script.cpp
#include "ui/panels/panel_script.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/editor_commands.h"
#include "ui/color_picker.h"
#include "ui/scene_tree.h"

namespace orv::ui {
namespace {

// Drives the scene tree, the property panels and the colour picker as a user would, for scripts
// and tests, and writes their state into a JSON dump. Controls are found by objectName among all
// application widgets. Each action then uses the widget calls or synthetic input a user's action
// would cause, so the panels' own handlers run. Tree context menus are answered from a queue that
// AnswerMenu fills and the constructor plugs into the tree's showMenu hook, and each menu shown
// uses up one answer. Each action that cannot be done returns an Error naming the control.
QWidget* FindControl(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() != wanted) continue;
        // Of several widgets sharing the name, the first one found wins unless a later one is
        // visible and the first is not. With no match the result is null.
        if (!found || (widget->isVisible() && !found->isVisible())) found = widget;
    }
    return found;
}

// A menu text as scripts name it: without "&", the tab and the key.
QString MenuName(const std::string& text) { return QString::fromStdString(app::CommandName(text)).trimmed(); }

QJsonArray TreeItems(const QTreeWidgetItem* parent, const QTreeWidget& tree) {
    QJsonArray items;
    // A null parent walks the top-level items, and each entry recurses into its children, so the
    // dump mirrors the tree's nesting.
    const int count = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = parent ? parent->child(i) : tree.topLevelItem(i);
        QJsonObject entry{{"text", item->text(0)}};
        if (item == tree.currentItem()) entry["selected"] = true;
        if (item->childCount()) entry["children"] = TreeItems(item, tree);
        items.append(entry);
    }
    return items;
}

QJsonValue ControlValue(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    // Order matters here: any checkable button, push buttons included, reports its checked state
    // as a bool. Only a push button that is not checkable reaches the text branch below, and an
    // unknown widget gives null.
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable()) return button->isChecked();
    if (auto* box = qobject_cast<QComboBox*>(widget)) return box->currentText();
    if (auto* slider = qobject_cast<QSlider*>(widget)) return slider->value();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    return QJsonValue();
}

}  // namespace

PanelDriver::PanelDriver(SceneTree& tree, PanelHost& host, ColorPicker& picker)
    : tree_(tree), host_(host), picker_(picker) {
    tree_.showMenu = [this](int32_t menuId, QPoint) -> int32_t {
        // With no queued answer the menu counts as dismissed and returns 0. An answer that matches
        // no item is still used up and also gives 0.
        if (menuAnswers_.empty()) return 0;
        const QString wanted = QString::fromStdString(menuAnswers_.front());
        menuAnswers_.pop_front();
        if (const app::Menu* menu = app::FindContextMenu(menuId)) {
            for (const app::MenuItem& item : menu->items)
                if (MenuName(item.text) == wanted.trimmed()) return item.id;
        }
        return 0;
    };
}

Status PanelDriver::SelectItem(const std::string& path) {
    QTreeWidgetItem* item = tree_.FindPath(path);
    if (!item) return Error{"no tree item '" + path + "'"};
    // Setting the current item fires the tree's currentItemChanged, so the panels follow as they
    // do on a click.
    tree_.setCurrentItem(item);
    return {};
}

Status PanelDriver::SetText(const std::string& control, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(control));
    if (!edit) return Error{"no edit '" + control + "'"};
    if (!edit->isEnabled()) return Error{"the edit '" + control + "' is disabled"};
    // Typing goes to the focused edit of the active window, as the user's does.
    QWidget* window = edit->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    edit->setFocus();
    edit->selectAll();
    // Select-all followed by Delete empties the edit before typing, so the new text replaces the
    // old instead of being appended. editingFinished is then emitted directly, so its handlers run
    // without a Return key.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
    emit edit->editingFinished();
    edit->clearFocus();
    return {};
}

Status PanelDriver::Press(const std::string& control, const std::string& arrow) {
    QWidget* widget = FindControl(control);
    if (!widget) return Error{"no control '" + control + "'"};
    // Pressing the tree opens the context menu of its current item at that item's centre, and the
    // menu is answered from the queue.
    if (widget == &tree_) {
        QTreeWidgetItem* item = tree_.currentItem();
        if (!item) return Error{"no tree item is selected"};
        tree_.RunContextMenu(item, tree_.viewport()->mapToGlobal(tree_.visualItemRect(item).center()));
        return {};
    }
    if (!arrow.empty()) {
        // A non-empty arrow names a tool button inside the control, which is pressed instead of
        // the control itself.
        auto* button = widget->findChild<QToolButton*>(QString::fromStdString(arrow));
        if (!button) return Error{"'" + control + "' is not a spin"};
        button->click();
        return {};
    }
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button) return Error{"'" + control + "' is not a button"};
    if (!button->isEnabled()) return Error{"the button '" + control + "' is disabled"};
    button->click();
    return {};
}

Status PanelDriver::Choose(const std::string& control, const std::string& text) {
    auto* box = qobject_cast<QComboBox*>(FindControl(control));
    if (!box) return Error{"no box '" + control + "'"};
    const int index = box->findText(QString::fromStdString(text));
    if (index < 0) return Error{"the box '" + control + "' has no item '" + text + "'"};
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so it is emitted here for handlers that react to a
    // user's choice.
    emit box->activated(index);
    return {};
}

Status PanelDriver::Slide(const std::string& control, int32_t position) {
    auto* slider = qobject_cast<QSlider*>(FindControl(control));
    if (!slider) return Error{"no slider '" + control + "'"};
    // Holding the slider down while the value is set makes the following setSliderDown(false) emit
    // sliderReleased, as the end of a drag would.
    slider->setSliderDown(true);
    slider->setValue(position);
    slider->setSliderDown(false);  // released: written now
    return {};
}

Status PanelDriver::AnswerMenu(const std::string& text) {
    menuAnswers_.push_back(text);
    return {};
}

Status PanelDriver::Pick(int32_t x, int32_t y, bool ctrl, bool shift) {
    ColorField* field = picker_.field();
    // Points outside the field's rectangle are refused; an x equal to the width is already
    // outside.
    if (x < 0 || y < 0 || x >= field->width() || y >= field->height())
        return Error{"(" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the colour field"};
    const Qt::KeyboardModifiers modifiers =
        (ctrl ? Qt::ControlModifier : Qt::NoModifier) | (shift ? Qt::ShiftModifier : Qt::NoModifier);
    QTest::mouseClick(field, Qt::LeftButton, modifiers, QPoint(x, y));
    return {};
}

void PanelDriver::AddState(QJsonObject& dump) const {
    dump["tree"] = TreeItems(nullptr, tree_);
    QJsonObject panel;
    if (Panel* shown = host_.current()) {
        panel["dialog"] = shown->dialogId();
        QJsonArray controls;
        for (const Binding& binding : shown->bindings()) {
            QWidget* widget = shown->control(binding.id);
            controls.append(QJsonObject{{"id", binding.id},
                                        {"label", binding.label},
                                        {"value", ControlValue(widget)},
                                        {"enabled", widget->isEnabled()}});
        }
        panel["controls"] = controls;
    }
    dump["panel"] = panel;
    static const char* kTargets[] = {"none", "colorTarget", "packed", "floats"};
    // The packed colour is unpacked by shifts: 0x00FF8000 gives red 255, green 128 and blue 0, and
    // the picker's alpha follows.
    const uint32_t rgb = picker_.rgb();
    dump["picker"] = QJsonObject{{"target", kTargets[int(picker_.targetKind())]},
                                 {"which", picker_.which()},
                                 {"rgba", QJsonArray{int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF), picker_.alpha()}},
                                 {"visible", picker_.isVisible()}};
}

}  // namespace orv::ui

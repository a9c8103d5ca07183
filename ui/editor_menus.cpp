// ui/editor_menus.cpp
#include "ui/editor_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "ui/main_frame.h"

namespace orv::ui {

namespace {

// The table's text in Qt's form: "&" mnemonics are the same; the key after the tab is shown by
// the action's shortcut instead, so the text stops at the tab when there is one.
QString ActionText(const std::string& text) {
    const size_t tab = text.find('\t');
    return QString::fromStdString(tab == std::string::npos ? text : text.substr(0, tab));
}

QList<QKeySequence> Shortcuts(const std::vector<std::string>& keys) {
    QList<QKeySequence> out;
    for (const std::string& key : keys) out.push_back(QKeySequence(QString::fromStdString(key)));
    return out;
}

QAction* MakeAction(QObject* owner, app::CommandDispatcher& dispatcher, int32_t id, const std::string& text,
                    const std::vector<std::string>& keys, bool grayed) {
    auto* action = new QAction(ActionText(text), owner);
    action->setObjectName(QString("cmd%1").arg(id));
    action->setShortcuts(Shortcuts(keys));
    action->setProperty("grayed", grayed);
    action->setProperty("menuText", QString::fromStdString(text));
    QObject::connect(action, &QAction::triggered, owner, [&dispatcher, id] { dispatcher.Run(id); });
    return action;
}

void RefreshAction(QAction& action, const app::CommandDispatcher& dispatcher) {
    bool ok = false;
    const int32_t id = action.objectName().mid(3).toInt(&ok);
    if (!ok || !action.objectName().startsWith("cmd")) return;
    action.setEnabled(!action.property("grayed").toBool() && dispatcher.Enabled(id));
    const bool checked = dispatcher.Checked(id);
    action.setCheckable(checked || action.isCheckable());
    action.setChecked(checked);
    if (const std::string text = dispatcher.MenuText(id); !text.empty()) {
        action.setText(ActionText(text));
        action.setProperty("menuText", QString::fromStdString(text));
    }
}

void Refresh(QMenu& menu, app::CommandDispatcher& dispatcher) {
    for (QAction* action : menu.actions()) RefreshAction(*action, dispatcher);
}

void AddItems(QMenu& menu, app::CommandDispatcher& dispatcher, const std::vector<app::MenuItem>& items) {
    for (const app::MenuItem& item : items) {
        if (item.separator()) {
            menu.addSeparator();
        } else if (item.submenu()) {
            QMenu* sub = menu.addMenu(ActionText(item.text));
            AddItems(*sub, dispatcher, item.items);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, &dispatcher] { Refresh(*sub, dispatcher); });
        } else {
            menu.addAction(MakeAction(&menu, dispatcher, item.id, item.text, item.keys, item.grayed));
        }
    }
}

}  // namespace

void BuildMenuBar(QMainWindow& window, app::CommandDispatcher& dispatcher, std::span<const std::string> recentFiles) {
    QMenuBar* bar = window.menuBar();
    bar->clear();
    for (const app::Menu& menu : app::MenuBar(recentFiles)) {
        QMenu* qmenu = bar->addMenu(QString::fromStdString(menu.title));
        AddItems(*qmenu, dispatcher, menu.items);
        QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, &dispatcher] { Refresh(*qmenu, dispatcher); });
    }
    // Keys of commands no menu shows (full screen, ...), once.
    for (const app::CommandInfo& command : app::Commands()) {
        if (*command.text != '\0' || command.keys[0] == nullptr) continue;
        const QString name = QString("cmd%1").arg(command.id);
        if (window.findChild<QAction*>(name, Qt::FindDirectChildrenOnly)) continue;
        QAction* action =
            MakeAction(&window, dispatcher, command.id, name.toStdString(), app::CommandKeys(command.id), command.grayed);
        action->setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(action);
    }
}

void RefreshMenus(QMainWindow& window, const app::CommandDispatcher& dispatcher) {
    for (QAction* action : window.findChildren<QAction*>()) RefreshAction(*action, dispatcher);
}

void RegisterFrameCommands(app::CommandDispatcher& dispatcher, MainFrame& frame) {
    const auto toggle = [&dispatcher](int32_t id, QWidget* widget) {
        dispatcher.Register(
            id, [widget] { widget->setVisible(!widget->isVisible()); }, {}, [widget] { return widget->isVisible(); });
    };
    toggle(app::cmd::kSceneTree, frame.bar(BarId::Scene));
    toggle(app::cmd::kPropertiesWindow, frame.bar(BarId::Properties));
    toggle(app::cmd::kTransformationsBar, frame.bar(BarId::Transformations));
    toggle(app::cmd::kTimelineWindow, frame.bar(BarId::Timeline));
    toggle(app::cmd::kAnimToolBar, frame.animationToolbar());
    toggle(app::cmd::kColorPicker, frame.palette());
    toggle(app::cmd::kEditMaterials, frame.materialEditor());
    dispatcher.Register(app::cmd::kExit, [&frame] { frame.close(); });
}

}  // namespace orv::ui

// ui/editor_menus.cpp
#include "ui/editor_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "ui/main_frame.h"

namespace orv::ui {

namespace {

// The table's text in Qt's form: "&" mnemonics are the same; the key after the tab is shown by
// the action's shortcut instead, so the text stops at the tab when there is one.
QString ActionText(const std::string& text) {
    // Cuts the text at the tab, for example "&Open\tCtrl+O" becomes "&Open"; the key is shown
    // through setShortcuts instead.
    const size_t tab = text.find('\t');
    return QString::fromStdString(tab == std::string::npos ? text : text.substr(0, tab));
}

QList<QKeySequence> Shortcuts(const std::vector<std::string>& keys) {
    QList<QKeySequence> out;
    for (const std::string& key : keys) out.push_back(QKeySequence(QString::fromStdString(key)));
    return out;
}

// The "cmd<id>" objectName is how RefreshAction and BuildMenuBar find the action again. "grayed"
// marks an action that stays disabled whatever the dispatcher says, and "menuText" keeps the full
// text including the tab part.
QAction* MakeAction(QObject* owner, app::CommandDispatcher& dispatcher, int32_t id, const std::string& text,
                    const std::vector<std::string>& keys, bool grayed) {
    auto* action = new QAction(ActionText(text), owner);
    action->setObjectName(QString("cmd%1").arg(id));
    action->setShortcuts(Shortcuts(keys));
    action->setProperty("grayed", grayed);
    // Holding F12 toggles the material editor once, not at the key's repeat rate.
    action->setAutoRepeat(id != app::cmd::kEditMaterials);
    action->setProperty("menuText", QString::fromStdString(text));
    // The dispatcher is captured by reference, so it must outlive every action built here.
    QObject::connect(action, &QAction::triggered, owner, [&dispatcher, id] { dispatcher.Run(id); });
    return action;
}

// Reads the id back from the objectName and skips actions not made by MakeAction. For example,
// toolbar "tb12".mid(3) parses as 2, but the "cmd" prefix test then rejects it.
void RefreshAction(QAction& action, const app::CommandDispatcher& dispatcher) {
    bool ok = false;
    const int32_t id = action.objectName().mid(3).toInt(&ok);
    if (!ok || !action.objectName().startsWith("cmd")) return;
    action.setEnabled(!action.property("grayed").toBool() && dispatcher.Enabled(id));
    const bool checked = dispatcher.Checked(id);
    // Once the dispatcher reports a command as checked, its action stays checkable; an unchecked
    // command never clears checkability.
    action.setCheckable(checked || action.isCheckable());
    action.setChecked(checked);
    // A non-empty dynamic text from the dispatcher replaces both the shown text and the stored
    // full text.
    if (const std::string text = dispatcher.MenuText(id); !text.empty()) {
        action.setText(ActionText(text));
        action.setProperty("menuText", QString::fromStdString(text));
    }
}

// Called from aboutToShow, so enabled and checked states are worked out each time a menu opens,
// not when it is built.
void Refresh(QMenu& menu, app::CommandDispatcher& dispatcher) {
    for (QAction* action : menu.actions()) RefreshAction(*action, dispatcher);
}

// Recursive: each submenu gets its own aboutToShow hook, because opening a parent menu refreshes
// only that menu's direct actions.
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

// Clears the bar first, so calling this again rebuilds every menu, for example with a new
// recent-file list.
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
        // Skips commands that have menu text, since their menu item already carries the keys, and
        // commands with no key at all.
        if (*command.text != '\0' || command.keys[0] == nullptr) continue;
        const QString name = QString("cmd%1").arg(command.id);
        // Only direct children of the window count. Menu actions belong to their menus, and the
        // keyboard-only actions added here belong to the window, so a rebuild does not add a
        // second copy.
        if (window.findChild<QAction*>(name, Qt::FindDirectChildrenOnly)) continue;
        QAction* action =
            MakeAction(&window, dispatcher, command.id, name.toStdString(), app::CommandKeys(command.id), command.grayed);
        action->setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(action);
    }
}

namespace {

// The toolbar's image strip: 16 x 16 symbols drawn in the toolbar's own style.
enum class ToolbarImage : int {
    FirstKey, PrevKey, PlayOnce, PlayPingPong, PlayLoop, Stop, Record, NextKey, Recording, LastKey, Count
};

QIcon ToolbarIcon(ToolbarImage image) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    // triangle(left, right) puts the base at x = left and the tip at x = right, so triangle(13, 5)
    // points left and triangle(4, 12) points right.
    const auto triangle = [&p](int left, int right) {  // pointing from left to right
        const QPoint points[] = {{left, 3}, {right, 8}, {left, 13}};
        p.drawPolygon(points, 3);
    };
    const auto bar = [&p](int x) { p.drawRect(x, 3, 2, 10); };
    switch (image) {
    case ToolbarImage::FirstKey: bar(2); triangle(13, 5); break;
    case ToolbarImage::PrevKey: triangle(12, 4); break;
    case ToolbarImage::PlayOnce: p.setBrush(QColor(0, 128, 0)); triangle(4, 12); break;
    case ToolbarImage::PlayPingPong: p.setBrush(QColor(0, 128, 0)); triangle(7, 1); triangle(9, 15); break;
    case ToolbarImage::PlayLoop:
        p.setPen(QPen(QColor(0, 128, 0), 2));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree: the arc starts at 90° and spans 300°,
        // leaving a 60° gap.
        p.drawArc(3, 3, 10, 10, 90 * 16, 300 * 16);
        break;
    case ToolbarImage::Stop: p.drawRect(4, 4, 8, 8); break;
    case ToolbarImage::Record:
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(3, 3, 10, 10);
        break;
    case ToolbarImage::NextKey: triangle(4, 12); break;
    case ToolbarImage::Recording: p.setBrush(QColor(230, 0, 0)); p.drawEllipse(2, 2, 12, 12); break;
    case ToolbarImage::LastKey: triangle(3, 11); bar(12); break;
    case ToolbarImage::Count: break;
    }
    return QIcon(pixmap);
}

}  // namespace

void BuildAnimationToolbar(MainFrame& frame, app::CommandDispatcher& dispatcher) {
    struct Button {
        int32_t id;
        ToolbarImage image;
        const char* tip;
    };
    static constexpr Button buttons[] = {
        {app::cmd::kFirstKey, ToolbarImage::FirstKey, "First Key"},
        {app::cmd::kPrevKey, ToolbarImage::PrevKey, "Previous Key"},
        {app::cmd::kPlayOnce, ToolbarImage::PlayOnce, "Play Once"},
        {app::cmd::kPlayPingPong, ToolbarImage::PlayPingPong, "Play Ping-Pong"},
        {app::cmd::kPlayLoop, ToolbarImage::PlayLoop, "Play Loop"},
        {app::cmd::kStop, ToolbarImage::Stop, "Stop"},
        {app::cmd::kRecordAnimation, ToolbarImage::Record, "Record Animation"},
        {app::cmd::kNextKey, ToolbarImage::NextKey, "Next Key"},
        {app::cmd::kLastKey, ToolbarImage::LastKey, "Last Key"},
    };
    // RefreshAnimationToolbar swaps the record icon by position. This check keeps kRecordButton
    // pointing at the record entry of this table.
    static_assert(buttons[MainFrame::kRecordButton].id == app::cmd::kRecordAnimation);
    QToolBar* bar = frame.animationToolbar();
    bar->clear();
    for (const Button& button : buttons) {
        QAction* action = bar->addAction(ToolbarIcon(button.image), button.tip);
        // The "tb<id>" name is parsed back by RefreshAnimationToolbar with mid(2). "image" caches
        // the symbol currently drawn.
        action->setObjectName(QString("tb%1").arg(button.id));
        action->setProperty("image", int(button.image));
        // Refreshes right after the command so the buttons reflect it at once, without waiting for
        // the timer.
        QObject::connect(action, &QAction::triggered, bar, [&frame, &dispatcher, id = button.id] {
            dispatcher.Run(id);
            RefreshAnimationToolbar(frame, dispatcher);
        });
    }
    // Polls every 500 ms because playback can change which commands are enabled without any click.
    // The timer is parented to the bar, so it is deleted with it.
    auto* timer = new QTimer(bar);
    QObject::connect(timer, &QTimer::timeout, bar, [&frame, &dispatcher] { RefreshAnimationToolbar(frame, dispatcher); });
    timer->start(500);
    RefreshAnimationToolbar(frame, dispatcher);
}

void RefreshAnimationToolbar(MainFrame& frame, app::CommandDispatcher& dispatcher) {
    const QList<QAction*> actions = frame.animationToolbar()->actions();
    for (QAction* action : actions) {
        // mid(2) of "tb12" gives 12. toInt is unchecked, so an action with another name parses as
        // 0.
        const int32_t id = action->objectName().mid(2).toInt();
        action->setEnabled(dispatcher.Enabled(id));
    }
    // Guards the fixed index in case the bar holds fewer actions than the table.
    if (actions.size() <= MainFrame::kRecordButton) return;
    QAction* record = actions[MainFrame::kRecordButton];
    const ToolbarImage image = dispatcher.Checked(app::cmd::kRecordAnimation) ? ToolbarImage::Recording : ToolbarImage::Record;
    // The icon is redrawn only when the recording state has changed since the last refresh, using
    // the "image" property as the cache.
    if (record->property("image").toInt() != int(image)) {
        record->setProperty("image", int(image));
        record->setIcon(ToolbarIcon(image));
    }
}

namespace {

// Context actions carry their command id in data() instead of running it. A grayed item is always
// disabled; with no dispatcher, or an id the dispatcher lacks, the item stays enabled.
void AddContextItems(QMenu& menu, const std::vector<app::MenuItem>& items, const app::CommandDispatcher* dispatcher) {
    for (const app::MenuItem& item : items) {
        if (item.separator()) {
            menu.addSeparator();
        } else if (item.submenu()) {
            AddContextItems(*menu.addMenu(ActionText(item.text)), item.items, dispatcher);
        } else {
            QAction* action = menu.addAction(ActionText(item.text));
            action->setObjectName(QString("ctx%1").arg(item.id));
            action->setData(item.id);
            action->setEnabled(!item.grayed && (!dispatcher || !dispatcher->Has(item.id) || dispatcher->Enabled(item.id)));
        }
    }
}

}  // namespace

// Returns 0 both for an unknown menu id and for a dismissed menu; otherwise it returns the chosen
// item's id. menu.exec runs a local event loop until the menu closes, and the caller decides what
// to do with the id.
int32_t ContextMenu(int32_t menuId, QPoint globalPosition, const app::CommandDispatcher* dispatcher) {
    const app::Menu* table = app::FindContextMenu(menuId);
    if (!table) return 0;
    QMenu menu;
    menu.setObjectName(QString("menu%1").arg(menuId));
    menu.setTitle(QString::fromStdString(table->title));
    AddContextItems(menu, table->items, dispatcher);
    const QAction* chosen = menu.exec(globalPosition);
    return chosen ? chosen->data().toInt() : 0;
}

// Visits every QAction under the window, including toolbar actions; RefreshAction skips those
// whose name lacks the "cmd" prefix.
void RefreshMenus(QMainWindow& window, const app::CommandDispatcher& dispatcher) {
    for (QAction* action : window.findChildren<QAction*>()) RefreshAction(*action, dispatcher);
}

void RegisterFrameCommands(app::CommandDispatcher& dispatcher, MainFrame& frame) {
    // Each toggle command flips the widget's visibility, and reports it as checked while visible,
    // so the menu check mark follows the window.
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
    // Exit only closes the frame; what happens after that is left to the frame's own close
    // handling.
    dispatcher.Register(app::cmd::kExit, [&frame] { frame.close(); });
}

}  // namespace orv::ui

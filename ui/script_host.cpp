// ui/script_host.cpp
#include "ui/script_host.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/editor_commands.h"
#include "render/editor_app.h"
#include "ui/editor_menus.h"
#include "ui/main_frame.h"
#include "ui/panels/panel_script.h"
#include "ui/viewport_widget.h"

namespace orv::ui {
namespace {

// Two-number JSON arrays carry the dump's sizes and positions, as [width, height] or [x, y].
QJsonArray Pair(int a, int b) { return QJsonArray{a, b}; }
// Rectangles go into the dump as [x, y, width, height].
QJsonArray Rect(const QRect& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; }

// Only trailing spaces go, so a padded title such as "M A T E R I A L    E D I T O R       "
// matches a script's name written without the padding. Leading spaces and other whitespace stay.
QString Trimmed(const QString& s) {
    QString t = s;
    while (t.endsWith(' ')) t.chop(1);
    return t;
}

// Floating bars are passed in as NoDockWidgetArea, so they and any unlisted area show as "none".
const char* AreaName(Qt::DockWidgetArea area) {
    switch (area) {
    case Qt::LeftDockWidgetArea: return "left";
    case Qt::RightDockWidgetArea: return "right";
    case Qt::TopDockWidgetArea: return "top";
    case Qt::BottomDockWidgetArea: return "bottom";
    default: return "none";
    }
}

// Walks the menu depth first. Separators are left out, and a submenu becomes {"title", "items"}
// holding its own items. A command's id is read from its object name after the first three
// characters, so "cmd57643" gives 57643, and a name whose rest is not a number gives 0. The text
// is the "menuText" property, which keeps the tab and shortcut that the action's own text drops.
QJsonArray MenuItems(const QMenu& menu) {
    QJsonArray items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        if (QMenu* sub = action->menu()) {
            items.append(QJsonObject{{"title", sub->title()}, {"items", MenuItems(*sub)}});
            continue;
        }
        bool ok = false;
        const int id = action->objectName().mid(3).toInt(&ok);
        QJsonArray keys;
        for (const QKeySequence& key : action->shortcuts()) keys.append(key.toString(QKeySequence::PortableText));
        items.append(QJsonObject{{"id", ok ? id : 0},
                                 {"text", action->property("menuText").toString()},
                                 {"keys", keys},
                                 {"enabled", action->isEnabled()},
                                 {"checked", action->isChecked()}});
    }
    return items;
}

// Saves `image` as a PNG at `path`, making its folder when needed.
Status SavePng(const QImage& image, const std::string& path) {
    // Folder creation reports through `ec`, which is not checked: a folder that could not be made
    // shows up as the save failing.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder, so nothing is created.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // A null image is reported with the same error as a failed write.
    if (image.isNull() || !image.save(QString::fromStdString(path), "PNG"))
        return Error{path + ": the picture could not be written"};
    return {};
}

}  // namespace

FrameScriptHost::FrameScriptHost(MainFrame& frame, ViewportWidget& viewport, render::EditorApp& app,
                                 const app::CommandDispatcher& dispatcher, std::function<bool()> drawFrame,
                                 std::function<void(QJsonObject&)> addModel)
    : frame_(frame), viewport_(viewport), app_(app), dispatcher_(dispatcher), drawFrame_(std::move(drawFrame)),
      addModel_(std::move(addModel)) {}

void FrameScriptHost::Settle() {
    // processEvents does not delete objects queued with deleteLater, but sending DeferredDelete
    // does. The second pass then handles whatever those deletions and the first pass posted, so a
    // verb sees the widgets as they would be after the event loop ran.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

Status FrameScriptHost::Key(const std::string& sequence) {
    // PortableText takes the script's spelling, such as "Ctrl+Shift+Z". An empty sequence, or one
    // whose first key is not recognised, is refused before anything is sent.
    const QKeySequence keys(QString::fromStdString(sequence), QKeySequence::PortableText);
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) return Error{"not a key sequence: '" + sequence + "'"};
    // Keys go where the user's would: the window must be the active one for its shortcuts.
    if (QApplication::activeWindow() != &frame_) {
        frame_.activateWindow();
        QApplication::setActiveWindow(&frame_);
    }
    // A focused widget outside the frame, such as a floating tool window, does not get the keys;
    // they go to the viewport instead.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &frame_) target = &viewport_;
    QTest::keySequence(target, keys);
    return {};
}

Status FrameScriptHost::Frames(int32_t count) {
    // A closed window stops the loop early with success, leaving the remaining frames undrawn.
    for (int32_t i = 0; i < count && !ending_; ++i) {
        // Frames are counted from 1 in the message: the third of five failing reads "drawing frame
        // 3 of 5 failed".
        if (!drawFrame_()) return Error{"drawing frame " + std::to_string(i + 1) + " of " + std::to_string(count) + " failed"};
        Settle();
    }
    return {};
}

Status FrameScriptHost::Click(int32_t x, int32_t y, bool ctrl) {
    // The bounds are half open in viewport coordinates: on a 640 x 480 viewport, (639, 479) is
    // inside and (640, 0) is refused.
    if (x < 0 || y < 0 || x >= viewport_.width() || y >= viewport_.height())
        return Error{"(" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the viewport of " +
                     std::to_string(viewport_.width()) + " x " + std::to_string(viewport_.height())};
    const QPoint point(x, y);
    // Picking reads the cursor, as it does for the user's clicks.
    QCursor::setPos(viewport_.mapToGlobal(point));
    // The cursor move is processed before the press, so the pick reads the new position.
    Settle();
    // Press and release carry the same modifiers and point, making one click; with `ctrl` it is a
    // Ctrl+click.
    const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    QTest::mousePress(&viewport_, Qt::LeftButton, modifiers, point);
    QTest::mouseRelease(&viewport_, Qt::LeftButton, modifiers, point);
    return {};
}

Status FrameScriptHost::Resize(int32_t width, int32_t height, bool view) {
    // A maximized or full-screen window ignores resize, so it is made normal first.
    if (frame_.isMaximized() || frame_.isFullScreen()) frame_.showNormal();
    if (!view) {
        frame_.resize(width, height);
        Settle();
        return {};
    }
    // The docks and the menu bar take what they take: grow the window by what they leave.
    const QSize wanted(width, height);
    // Each try adds the room the docks and menu bar take now. With a view of 700 x 500 in a 1000 x
    // 700 window and 800 x 600 wanted, the window becomes 1100 x 800. Bars can rewrap at the new
    // size, so up to four tries are made while the view still differs.
    for (int attempt = 0; attempt < 4 && frame_.view()->size() != wanted; ++attempt) {
        const QSize extra = frame_.size() - frame_.view()->size();
        frame_.resize(wanted + extra);
        Settle();
    }
    // After four tries the error gives the view's actual size, and the window stays at the last
    // size tried.
    if (frame_.view()->size() != wanted) {
        return Error{"the view cannot be made " + std::to_string(width) + " x " + std::to_string(height) + ": it is " +
                     std::to_string(frame_.view()->width()) + " x " + std::to_string(frame_.view()->height())};
    }
    return {};
}

Status FrameScriptHost::Dock(const std::string& title, app::DockPlace place) {
    const QString name = Trimmed(QString::fromStdString(title));
    for (QDockWidget* bar : frame_.findChildren<QDockWidget*>()) {
        // A bar matches by its trimmed title or by its object name; only the first match is acted
        // on.
        if (Trimmed(bar->windowTitle()) != name && bar->objectName() != name) continue;
        // A bar whose allowed areas exclude the side is refused and left where it was, as the
        // Timeline bar is for left and right.
        const auto dockAt = [&](Qt::DockWidgetArea area) -> Status {
            if (!bar->isAreaAllowed(area)) return Error{"the bar '" + title + "' cannot be docked there"};
            // Taking the bar out of floating first lets addDockWidget place a floating bar as well
            // as move a docked one.
            bar->setFloating(false);
            frame_.addDockWidget(area, bar);
            bar->show();
            return {};
        };
        Status done;
        switch (place) {
        case app::DockPlace::Left: done = dockAt(Qt::LeftDockWidgetArea); break;
        case app::DockPlace::Right: done = dockAt(Qt::RightDockWidgetArea); break;
        case app::DockPlace::Top: done = dockAt(Qt::TopDockWidgetArea); break;
        case app::DockPlace::Bottom: done = dockAt(Qt::BottomDockWidgetArea); break;
        case app::DockPlace::Float: bar->setFloating(true); bar->show(); break;
        case app::DockPlace::Hide: bar->hide(); break;
        // Show shows the bar where it last was, docked or floating.
        case app::DockPlace::Show: bar->show(); break;
        }
        // Events settle even when docking was refused, and the result of dockAt is returned.
        Settle();
        return done;
    }
    // The tool windows float already: they are only shown and hidden.
    for (QWidget* window : {frame_.palette(), frame_.materialEditor(), frame_.textureViewer()}) {
        if (Trimmed(window->windowTitle()) != name && window->objectName() != name) continue;
        if (place == app::DockPlace::Hide) window->hide();
        else if (place == app::DockPlace::Show || place == app::DockPlace::Float) window->show();
        else return Error{"the window '" + title + "' cannot be docked"};
        Settle();
        return {};
    }
    return Error{"no bar or window titled '" + title + "'"};
}

Status FrameScriptHost::Grab(app::GrabTarget target, const std::string& path) {
    if (target == app::GrabTarget::Window) {
        // The tool windows that show float above the frame: they are in its picture where they lie.
        QImage image = frame_.grab().toImage();
        QPainter painter(&image);
        for (QWidget* window : {frame_.palette(), frame_.materialEditor(), frame_.textureViewer()}) {
            if (window->isVisible())
                painter.drawPixmap(frame_.mapFromGlobal(window->mapToGlobal(QPoint(0, 0))), window->grab());
        }
        painter.end();
        return SavePng(image, path);
    }
    // The viewport's picture is the presented image itself, pixel for pixel.
    const QImage& image = viewport_.image();
    // The presented image is saved as RGB32, dropping alpha. Before any image was presented, the
    // widget's own grab is saved instead.
    return SavePng(image.isNull() ? viewport_.grab().toImage() : image.convertToFormat(QImage::Format_RGB32), path);
}

QJsonObject FrameScriptHost::WindowState() const {
    // The menus are refreshed first, so the dump shows the texts and the enabled and checked
    // states the dispatcher gives now.
    RefreshMenus(frame_, dispatcher_);
    QString title = frame_.windowTitle();
    // The "[*]" placeholder becomes "*" while the window is modified and disappears otherwise.
    title.replace("[*]", frame_.isWindowModified() ? "*" : "");
    QJsonArray menus;
    for (QAction* action : frame_.menuBar()->actions()) {
        if (QMenu* menu = action->menu()) menus.append(QJsonObject{{"title", menu->title()}, {"items", MenuItems(*menu)}});
    }
    QList<QDockWidget*> bars = frame_.findChildren<QDockWidget*>();
    // Sorting by object name keeps the order of "docks" the same from run to run.
    std::sort(bars.begin(), bars.end(), [](QDockWidget* a, QDockWidget* b) { return a->objectName() < b->objectName(); });
    QJsonArray docks;
    for (QDockWidget* bar : bars) {
        docks.append(QJsonObject{{"title", bar->windowTitle()},
                                 {"objectName", bar->objectName()},
                                 {"area", AreaName(bar->isFloating() ? Qt::NoDockWidgetArea : frame_.dockWidgetArea(bar))},
                                 {"floating", bar->isFloating()},
                                 {"visible", bar->isVisible()},
                                 // A hidden bar has no place on the screen.
                                 {"geometry", bar->isVisible() ? QJsonValue(Rect(bar->geometry())) : QJsonValue()}});
    }
    QJsonArray windows;
    for (QWidget* window : {frame_.palette(), frame_.materialEditor(), frame_.textureViewer()}) {
        windows.append(QJsonObject{{"title", window->windowTitle()},
                                   {"objectName", window->objectName()},
                                   {"visible", window->isVisible()}});
    }
    // The back buffer's size is the renderer's own, listed next to the widget sizes, so a dump
    // shows when they differ.
    const render::Size back = app_.BackBufferSize();
    const QJsonObject viewport{{"view", Pair(frame_.view()->width(), frame_.view()->height())},
                               {"size", Pair(viewport_.width(), viewport_.height())},
                               {"position", Pair(viewport_.x(), viewport_.y())},
                               {"backBuffer", Pair(int(back.width), int(back.height))},
                               {"windowed", app_.Windowed()}};
    return QJsonObject{{"title", title},
                       {"menus", menus},
                       {"docks", docks},
                       {"windows", windows},
                       {"viewport", viewport},
                       {"window", Rect(frame_.geometry())}};
}

std::string FrameScriptHost::Dump() {
    // The parts are added in order: windows, then panels, then the model.
    QJsonObject dump = WindowState();
    if (panels_) panels_->AddState(dump);
    if (addModel_) addModel_(dump);
    return QJsonDocument(dump).toJson(QJsonDocument::Indented).toStdString();
}

// The panel verbs: each needs the panels, then settles like the others.
Status FrameScriptHost::WithPanels(const std::function<Status(PanelDriver&)>& verb) {
    // The panel verbs fail with this error when SetPanels was not given a driver.
    if (!panels_) return Error{"the editor has no panels"};
    Status done = verb(*panels_);
    // Settling follows the verb even when it failed, like the other verbs.
    Settle();
    return done;
}

// Each verb below forwards its arguments unchanged to the PanelDriver method of the same name.
Status FrameScriptHost::SelectItem(const std::string& path) {
    return WithPanels([&](PanelDriver& p) { return p.SelectItem(path); });
}
Status FrameScriptHost::SetText(const std::string& control, const std::string& text) {
    return WithPanels([&](PanelDriver& p) { return p.SetText(control, text); });
}
Status FrameScriptHost::Press(const std::string& control, const std::string& arrow) {
    return WithPanels([&](PanelDriver& p) { return p.Press(control, arrow); });
}
Status FrameScriptHost::Choose(const std::string& control, const std::string& text) {
    return WithPanels([&](PanelDriver& p) { return p.Choose(control, text); });
}
Status FrameScriptHost::Slide(const std::string& control, int32_t position) {
    return WithPanels([&](PanelDriver& p) { return p.Slide(control, position); });
}
Status FrameScriptHost::AnswerMenu(const std::string& text) {
    return WithPanels([&](PanelDriver& p) { return p.AnswerMenu(text); });
}
Status FrameScriptHost::Pick(int32_t x, int32_t y, bool ctrl, bool shift) {
    return WithPanels([&](PanelDriver& p) { return p.Pick(x, y, ctrl, shift); });
}

}  // namespace orv::ui

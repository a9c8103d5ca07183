// ui/test/main_frame_test.cpp
// The editor's frame: the viewport's 4:3 fit, the first-run layout and the saved layout.
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QLineEdit>

#include "app/editor_commands.h"
#include "app/test/test_application.h"
#include "ui/editor_menus.h"

namespace orv::ui {
namespace {

// Each test starts with the shared QApplication before making any widget.
QApplication& App() { return app::test::TestApplication<QApplication>(); }

TEST(FitViewport, KeepsFourToThreeLessTheBorderAndCentres) {
    struct Case {
        QSize view;
        QRect viewport;
    };
    // Worked through for 1000 x 600: the height allows 800 wide, and taking 13 and 10 off gives
    // 787 x 590, centred at ((1000 - 787) / 2, (600 - 590) / 2) = (106, 5). For 647 x 481, 481 x
    // 4/3 = 641.33, less 13 is 628.33, cut to 628. An empty view still gets the 40 x 30 minimum,
    // with a negative corner.
    const Case cases[] = {
        {{1000, 600}, {106, 5, 787, 590}},  // 600 x 4/3 = 800, less 13 and 10
        {{800, 900}, {6, 155, 787, 590}},   // the height becomes 800 x 0.75 = 600
        {{50, 40}, {5, 5, 40, 30}},         // below the minimum
        {{0, 0}, {-20, -15, 40, 30}},
        {{647, 481}, {0, 0, 628, 471}},     // fractions are truncated at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.view.width()) + "x" + std::to_string(c.view.height()));
        const QRect fitted = FitViewport(c.view);
        EXPECT_EQ(fitted.size(), c.viewport.size());
        // The corner is checked as the integer half of the room left on each axis, so 647 x 481 is
        // expected at (9, 5).
        EXPECT_EQ(fitted.topLeft(), QPoint((c.view.width() - fitted.width()) / 2, (c.view.height() - fitted.height()) / 2));
    }
}

TEST(MainFrame, FirstRunDocksEachBarOnItsSideWithItsTitle) {
    App();
    MainFrame frame;
    // The frame is shown at 1200 x 800 so the docks and the view get real sizes.
    frame.resize(1200, 800);
    frame.show();
    struct Expected {
        BarId id;
        const char* title;
        Qt::DockWidgetArea area;
    };
    const Expected bars[] = {
        {BarId::Scene, "Scene Objects Window", Qt::LeftDockWidgetArea},
        {BarId::Properties, "Properties Window", Qt::RightDockWidgetArea},
        {BarId::Transformations, "T R A N S F O R M A T I O N S     [ x,y,z ]", Qt::TopDockWidgetArea},
        {BarId::Timeline, "Timeline Window", Qt::BottomDockWidgetArea},
    };
    for (const Expected& e : bars) {
        QDockWidget* bar = frame.bar(e.id);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->windowTitle().toStdString(), e.title);
        // Object names are "SCBar-" followed by the bar's number; QMainWindow's saved state finds
        // bars by these names.
        EXPECT_EQ(bar->objectName().toStdString(), "SCBar-" + std::to_string(int(e.id)));
        EXPECT_EQ(frame.dockWidgetArea(bar), e.area) << e.title;
    }
    // The Timeline bar may dock only at the top or the bottom.
    EXPECT_EQ(frame.bar(BarId::Timeline)->allowedAreas(), Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    // The first run hides the animation toolbar and the three tool windows; the material editor is
    // already 225 wide before it is shown.
    EXPECT_FALSE(frame.animationToolbar()->isVisible());
    EXPECT_FALSE(frame.palette()->isVisible());
    EXPECT_FALSE(frame.materialEditor()->isVisible());
    EXPECT_EQ(frame.materialEditor()->windowTitle().toStdString(), "M A T E R I A L    E D I T O R       ");
    EXPECT_EQ(frame.materialEditor()->width(), 225);
    EXPECT_FALSE(frame.textureViewer()->isVisible());
    // The viewport follows the view's size by the 4:3 rule.
    QApplication::processEvents();
    EXPECT_EQ(frame.viewport()->geometry(), FitViewport(frame.view()->size()));
}

TEST(MainFrame, ASavedLayoutComesBackAndGarbageGivesTheFirstRunOne) {
    App();
    QByteArray saved;
    {
        MainFrame frame;
        frame.resize(1200, 800);
        frame.show();
        // The first frame moves the Scene bar to the right and hides the Timeline, then saves that
        // state.
        frame.addDockWidget(Qt::RightDockWidgetArea, frame.bar(BarId::Scene));
        frame.bar(BarId::Timeline)->hide();
        QApplication::processEvents();
        saved = frame.SaveLayout();
    }
    {
        MainFrame frame;
        frame.resize(1200, 800);
        frame.show();
        // A second frame, already shown, restores the state, and both changes come back.
        EXPECT_TRUE(frame.RestoreLayout(saved));
        QApplication::processEvents();
        EXPECT_EQ(frame.dockWidgetArea(frame.bar(BarId::Scene)), Qt::RightDockWidgetArea);
        EXPECT_FALSE(frame.bar(BarId::Timeline)->isVisible());
    }
    // Text that is not a layout, an empty array and the first half of a real layout are all
    // refused, and the frame keeps its first-run layout.
    for (const QByteArray& bad : {QByteArray("garbage"), QByteArray(), saved.left(saved.size() / 2)}) {
        MainFrame frame;
        frame.show();
        EXPECT_FALSE(frame.RestoreLayout(bad));
        QApplication::processEvents();
        EXPECT_EQ(frame.dockWidgetArea(frame.bar(BarId::Scene)), Qt::LeftDockWidgetArea);
        EXPECT_TRUE(frame.bar(BarId::Timeline)->isVisible());
    }
}

TEST(MainFrame, AltAChecksRecordAndTheRecordButtonShowsImageEight) {
    App();
    MainFrame frame;
    app::CommandDispatcher dispatcher;
    bool recording = false;
    dispatcher.Register(app::cmd::kRecordAnimation, [&recording] { recording = !recording; }, {},
                        [&recording] { return recording; });
    BuildMenuBar(frame, dispatcher);
    BuildAnimationToolbar(frame, dispatcher);
    frame.resize(1000, 700);
    frame.show();
    frame.activateWindow();
    // Shortcuts fire only in the active window, so the test waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // The record button sits at kRecordButton in the toolbar; its image is 6 while not recording.
    QAction* record = frame.animationToolbar()->actions().at(MainFrame::kRecordButton);
    EXPECT_EQ(record->objectName().toStdString(), "tb32774");
    EXPECT_EQ(record->property("image").toInt(), 6);

    // Alt+A reaches the command through the menu bar's shortcut, not through the button.
    QTest::keyClick(&frame, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(recording);
    // The key alone does not change the button's image; the refresh turns it to 8.
    RefreshAnimationToolbar(frame, dispatcher);
    EXPECT_EQ(record->property("image").toInt(), 8);
    // Triggering the button toggles recording and puts image 6 back without a refresh.
    record->trigger();  // the button itself
    EXPECT_FALSE(recording);
    EXPECT_EQ(record->property("image").toInt(), 6);
}

// Closing asks first: a refusal keeps the window open and the program running.
TEST(MainFrame, ClosingAsksAndARefusalKeepsTheWindow) {
    App();
    MainFrame frame;
    frame.show();
    bool allow = false;
    int asked = 0, closed = 0;
    // mayClose is asked on every close; onClose runs only for the close it allowed.
    frame.mayClose = [&] { ++asked; return allow; };
    frame.onClose = [&] { ++closed; };
    // A refused close returns false and leaves the window showing.
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    allow = true;
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closed, 1);
}

TEST(EditorMenus, UndoAndRedoNameTheirStepByEveryKeyAndATextFieldKeepsCtrlZ) {
    App();
    MainFrame frame;
    app::CommandDispatcher dispatcher;
    // One step is done: index 1 points past it, so Undo names that step and Redo has nothing to
    // redo.
    std::vector<std::string> steps = {"New Camera"};
    size_t index = 1;
    int undos = 0, redos = 0;
    // The comma operator counts the undo and steps the index back in one statement.
    dispatcher.Register(app::cmd::kUndo, {[&] { ++undos, --index; }, [&] { return index > 0; }, {}, [&] {
                                              return "&Undo" + (index ? " " + steps[index - 1] : "") + "\tCtrl+Z";
                                          }});
    dispatcher.Register(app::cmd::kRedo, {[&] { ++redos, ++index; }, [&] { return index < steps.size(); }, {}, [&] {
                                              return "&Redo" + (index < steps.size() ? " " + steps[index] : "") +
                                                     "\tCtrl+Shift+Z";
                                          }});
    BuildMenuBar(frame, dispatcher);
    auto* field = new QLineEdit;
    frame.SetContent(BarId::Properties, field, 0);
    frame.resize(1000, 700);
    frame.show();
    frame.activateWindow();
    QApplication::setActiveWindow(&frame);
    QApplication::processEvents();
    QAction* undo = frame.findChild<QAction*>("cmd57643");
    QAction* redo = frame.findChild<QAction*>("cmd57644");
    ASSERT_TRUE(undo && redo);
    // The texts come from the dispatcher on refresh. The action's text stops at the tab, while
    // "menuText" keeps "\tCtrl+Z".
    RefreshMenus(frame, dispatcher);
    EXPECT_EQ(undo->text().toStdString(), "&Undo New Camera");
    EXPECT_EQ(undo->property("menuText").toString().toStdString(), "&Undo New Camera\tCtrl+Z");
    EXPECT_EQ(redo->text().toStdString(), "&Redo");
    EXPECT_FALSE(redo->isEnabled());
    // Each command answers to two key sequences.
    EXPECT_EQ(undo->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
    EXPECT_EQ(redo->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));

    // The keys reach the menus from the view; a focused text field undoes its own typing.
    frame.viewport()->setFocusPolicy(Qt::StrongFocus);
    frame.viewport()->setFocus();
    // Ctrl+Z undoes (index 0), Ctrl+Y redoes (1), Alt+Backspace undoes (0) and Ctrl+Shift+Z redoes
    // (1), giving two of each. A refresh between keys enables the command that the next key needs.
    QTest::keySequence(frame.viewport(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(undos, 1);
    RefreshMenus(frame, dispatcher);
    EXPECT_EQ(redo->text().toStdString(), "&Redo New Camera");
    QTest::keySequence(frame.viewport(), QKeySequence("Ctrl+Y"));
    RefreshMenus(frame, dispatcher);
    QTest::keySequence(frame.viewport(), QKeySequence("Alt+Backspace"));
    RefreshMenus(frame, dispatcher);
    QTest::keySequence(frame.viewport(), QKeySequence("Ctrl+Shift+Z"));
    EXPECT_EQ(undos, 2);
    EXPECT_EQ(redos, 2);

    // With the text field focused, Ctrl+Z undoes the field's own typing instead: the text empties
    // and the undo count stays 2.
    field->setFocus();
    QTest::keyClicks(field, "abc");
    RefreshMenus(frame, dispatcher);
    QTest::keySequence(field, QKeySequence("Ctrl+Z"));
    EXPECT_EQ(undos, 2);
    EXPECT_EQ(field->text().toStdString(), "");
}

// A context menu gives the id chosen, or 0 when it is dismissed.
TEST(ContextMenu, GivesTheChosenIdOrZero) {
    App();
    // ContextMenu blocks while its popup runs, so the choice is made from a timer 100 ms later.
    // The timer finds the popup "menu140" and either closes it, giving 0, or picks the named
    // action with Return.
    const auto choose = [](const char* action) {
        QTimer::singleShot(100, [action] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->objectName().toStdString(), "menu140");
            if (!*action) {
                popup->close();
                return;
            }
            QAction* item = popup->findChild<QAction*>(action);
            ASSERT_NE(item, nullptr);
            static_cast<QMenu*>(popup)->setActiveAction(item);
            QTest::keyClick(popup, Qt::Key_Return);
        });
    };
    choose("ctx32813");
    EXPECT_EQ(ContextMenu(140, QPoint(100, 100)), 32813);  // "Set Active"
    choose("");
    EXPECT_EQ(ContextMenu(140, QPoint(100, 100)), 0);
    // An unknown menu id returns 0 at once without a popup, since no timer is set to close one.
    EXPECT_EQ(ContextMenu(999, QPoint(100, 100)), 0);
    // Items the dispatcher disables are shown disabled.
    app::CommandDispatcher dispatcher;
    // Command 32799 is registered as disabled; 32814 is not registered, and its item stays
    // enabled.
    dispatcher.Register(32799, [] {}, [] { return false; });
    QTimer::singleShot(100, [] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(popup->findChild<QAction*>("ctx32799")->isEnabled());
        EXPECT_TRUE(popup->findChild<QAction*>("ctx32814")->isEnabled());
        popup->close();
    });
    EXPECT_EQ(ContextMenu(140, QPoint(100, 100), &dispatcher), 0);
}

}  // namespace
}  // namespace orv::ui

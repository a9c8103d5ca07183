// ui/test/panels_test.cpp: the scene tree, the property panels and the colour picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <clocale>

#include "app/edit_history.h"
#include "app/editor_commands.h"
#include "app/test/test_application.h"
#include "project/project.h"
#include "scene/scene.h"
#include "scene/scene_file.h"
#include "ui/color_picker.h"
#include "ui/panels/panel_host.h"
#include "ui/scene_tree.h"

namespace orv::ui {
namespace {

// Each fixture binds app_ through this call, and app_ is declared ahead of the widget members so
// the application exists before any of them is built.
QApplication& App() { return app::test::TestApplication<QApplication>(); }

// Fixture that wires the scene tree, the panel host and the colour picker to one audited edit
// history, so every test also checks that each recorded step undoes exactly.
class PanelsTest : public ::testing::Test {
protected:
    PanelsTest() {
        // Audit failures are collected here rather than reported at once, and the destructor fails
        // the test if any were collected.
        history_.SetAuditFailureHandler([this](const std::string& message) { failures_.push_back(message); });
        history_.SetAudit(true);
        // Delete and the adds as the editor runs them.
        dispatcher_.Register(app::cmd::kDelete, [this] { scene().DeleteSelected(); });
        dispatcher_.Register(app::cmd::kNewCamera, [this] { scene().AddCamera(); });
        app::RecordCommands(dispatcher_, history_);
        host_.SetPicker(&picker_);
        host_.SetFrameDriven(true);
        tree_.history = &history_;
        tree_.onItemSelected = [this](ItemRef ref) { host_.Select(ref); };
        // Every picker write runs inside an EditScope whose key is the picker's session number
        // OR'ed with 0x40000000, so the writes of one picker session are keyed alike; the light
        // colour test expects one step per session.
        picker_.around = [this](int32_t session, const std::function<void()>& write) {
            app::EditScope edit(history_, "Color", app::EditTarget::Everything(), 0x40000000 | session);
            write();
        };
    }
    // gtest only evaluates the streamed failures_.front() when the expectation fails, which means
    // the list is non-empty.
    ~PanelsTest() override { EXPECT_TRUE(failures_.empty()) << failures_.front(); }

    scene::Scene& scene() { return project_.current(); }
    template <typename W = QWidget>
    W* Control(int32_t dialog, int32_t id) {
        Panel* panel = host_.panel(dialog);
        W* widget = panel ? panel->findChild<W*>(QString("d%1.c%2").arg(dialog).arg(id)) : nullptr;
        EXPECT_NE(widget, nullptr) << dialog << "." << id;
        return widget;
    }
    // Types `text` into an edit as the user does, then leaves it.
    void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        emit edit->editingFinished();
    }
    // The ASSERT leaves only this helper, so the calling test goes on after a path is not found.
    void Select(const std::string& path) {
        QTreeWidgetItem* item = tree_.FindPath(path);
        ASSERT_NE(item, nullptr) << path;
        tree_.setCurrentItem(item);
    }
    // Puts a named Frame into the first null object slot and returns that slot; with slots 0 and 1
    // filled and slot 2 null, the frame goes to slot 2, and with no null slot the index equals
    // Objects().size().
    int32_t AddObject(const char* name) {
        auto frame = std::make_unique<scene::Frame>();
        frame->SetName(name);
        const auto objects = scene().Objects();
        const int32_t slot = int32_t(std::find(objects.begin(), objects.end(), nullptr) - objects.begin());
        scene().PutObject(slot, std::move(frame));
        return slot;
    }

    QApplication& app_ = App();  // before the widgets
    // Members are built in declaration order, so the prompter, resources, project and history
    // exist before the context, host, picker and tree that are given them, and they are destroyed
    // in the reverse order.
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    project::Project project_{resources_, prompter_};
    app::EditHistory history_{project_};
    app::CommandDispatcher dispatcher_;
    std::vector<std::string> failures_;
    PanelContext context_{&history_};
    PanelHost host_{project_, context_};
    ColorPicker picker_;
    SceneTree tree_{project_, dispatcher_};
};

TEST_F(PanelsTest, TreeListsRootsObjectsWithTheirMaterialLightsAndCameras) {
    const int32_t box = AddObject("Box");
    AddObject("Plain");
    scene::Material* material = nullptr;
    // The third material created is named "Material #3"; binding slot 3 to Box then makes its tree
    // item read "Box - Material #3".
    for (int i = 0; i < 3; ++i) material = scene().materials().CreateMaterial();
    ASSERT_EQ(material->name(), "Material #3");
    scene().object(box)->Binding().slot = 3;
    scene().AddLight(gfx::LightType::Point);
    tree_.Rebuild();
    QStringList roots;
    for (int i = 0; i < tree_.topLevelItemCount(); ++i) roots << tree_.topLevelItem(i)->text(0);
    EXPECT_EQ(roots, QStringList({"Project", "Scene", "Lights", "Cameras", "Textures"}));
    EXPECT_NE(tree_.FindPath("Scene/Box - Material #3"), nullptr);
    EXPECT_NE(tree_.FindPath("Scene/Plain"), nullptr);
    // The light item's text ends in a space, and the expectation matches it exactly.
    EXPECT_EQ(tree_.FindPath("Lights")->child(0)->text(0), "Light 0 (Point) ");
    EXPECT_NE(tree_.FindPath("Cameras/Default Cam"), nullptr);
    EXPECT_EQ(tree_.FindPath("Project")->childCount(), 1);

    // Choosing another material in the object's panel renames its item.
    context_.treeChanged = [this] { tree_.Rebuild(); };
    // A local host is built after treeChanged is set, and tree selection is routed to it instead
    // of host_.
    PanelHost host(project_, context_);
    tree_.onItemSelected = [&host](ItemRef ref) { host.Select(ref); };
    Select("Scene/Plain");
    auto* materials = host.panel(panel::kFrame)->findChild<QComboBox*>("d154.c1093");
    ASSERT_NE(materials, nullptr);
    // Index 0 is None, so index 3 is Material #3.
    ASSERT_EQ(materials->count(), 4);  // None and the three materials
    materials->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it by hand.
    emit materials->activated(3);
    EXPECT_NE(tree_.FindPath("Scene/Plain - Material #3"), nullptr);
    EXPECT_EQ(history_.stack().count(), 1);
    // The selection callback captures the local host, which is destroyed at the end of this test
    // while tree_ lives on until the fixture goes.
    tree_.onItemSelected = nullptr;
}

TEST_F(PanelsTest, SelectingShowsOnePanelAtATime) {
    scene().AddLight(gfx::LightType::Point);
    tree_.Rebuild();
    // The last case returns to the camera so that a panel is also checked after switching back,
    // not only on its first showing.
    const std::pair<const char*, int32_t> cases[] = {
        {"Cameras/Default Cam", panel::kCamera}, {"Lights/Light 0 (Point)", panel::kLight},
        {"Scene", panel::kScene}, {"Project", panel::kProject}, {"Cameras/Default Cam", panel::kCamera}};
    for (const auto& [path, dialog] : cases) {
        Select(path);
        ASSERT_NE(host_.current(), nullptr) << path;
        EXPECT_EQ(host_.current()->dialogId(), dialog) << path;
        for (int32_t other : {panel::kCamera, panel::kLight, panel::kScene, panel::kProject})
            EXPECT_EQ(host_.panel(other)->isVisibleTo(&host_), other == dialog) << path << " " << other;
    }
    // Tree selection also sets the scene's selection; the last item chosen was the camera.
    EXPECT_EQ(scene().selectionKind(), int32_t(scene::SelectionKind::Camera));
    // A light panel without its light shows "-" in its four edits.
    Select("Lights/Light 0 (Point)");
    // The light is deleted through the scene directly, so the light panel is still the one shown
    // when Refill runs.
    scene().Select(int32_t(scene::SelectionKind::Light), 0);
    scene().DeleteSelected();
    host_.Refill();
    for (int32_t id : {1049, 1050, 1051, 1052}) EXPECT_EQ(Control<QLineEdit>(panel::kLight, id)->text(), "-") << id;
}

TEST_F(PanelsTest, SpinAndTypedEditsWriteThroughTheHistoryInTheCLocale) {
    scene().camera(0)->SetFar(100);
    tree_.Rebuild();
    Select("Cameras/Default Cam");
    QLineEdit* far = Control<QLineEdit>(panel::kCamera, 1021);
    EXPECT_EQ(far->text(), "100.0000");
    // A byte snapshot of the scene store, compared after the undo to show that the step restores
    // the scene exactly.
    const std::vector<uint8_t> before = scene::WriteSceneStore(scene());
    QWidget* spin = Control(panel::kCamera, 1150);
    // One step of the spin's up button moves the far plane from 100 to 100.5.
    spin->findChild<QToolButton*>("up")->click();
    EXPECT_EQ(far->text(), "100.5000");
    EXPECT_FLOAT_EQ(scene().camera(0)->farPlane(), 100.5f);  // the step's audit replaced the camera
    EXPECT_EQ(history_.stack().count(), 1);
    history_.Undo();
    EXPECT_FLOAT_EQ(scene().camera(0)->farPlane(), 100.0f);
    EXPECT_EQ(scene::WriteSceneStore(scene()), before);

    // A null argument queries the locale without changing it; the name is copied because the next
    // setlocale call may overwrite the returned string.
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string restore = saved ? saved : "C";
    // de_DE uses a comma as its decimal separator, yet the test expects "12.5" to be read as 12.5
    // under both locales.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        host_.Refill();
        QLineEdit* near = Control<QLineEdit>(panel::kCamera, 1024);
        Type(near, "12.5");
        EXPECT_FLOAT_EQ(scene().camera(0)->nearPlane(), 12.5f) << locale;
        // "1*" is not a whole number, so the edit shows "0" and the near plane becomes 0.
        Type(near, "1*");
        EXPECT_EQ(near->text(), "0");
        EXPECT_FLOAT_EQ(scene().camera(0)->nearPlane(), 0.0f) << locale;
        Type(far, "1234567890");  // the whole text, not its first nine characters
        EXPECT_FLOAT_EQ(scene().camera(0)->farPlane(), 1234567890.0f) << locale;
        host_.Refill();
        // 1234567890 is not exact in a float: near 2^30 the floats are 128 apart, and 9645062 ×
        // 128 = 1234567936 is the nearest one.
        EXPECT_EQ(far->text(), "1234567936.0000") << locale;  // as the float holds it, with a point
        // A near plane beyond the far one makes no projection: the camera keeps its own.
        Type(near, "2e9");
        EXPECT_FLOAT_EQ(scene().camera(0)->nearPlane(), 2.0f) << locale;
    }
    // The saved locale is restored so later tests run under it.
    std::setlocale(LC_ALL, restore.c_str());
}

TEST_F(PanelsTest, FieldOfViewRecordsAKeyWhileRecording) {
    scene().camera(0)->SetLensKeys(true);
    tree_.Rebuild();
    Select("Cameras/Default Cam");
    // RecordMode is global and is cleared before any check, so a failing expectation cannot leave
    // it set for other tests.
    anim::RecordMode = true;
    Type(Control<QLineEdit>(panel::kCamera, 1023), "0.5");
    anim::RecordMode = false;
    EXPECT_FLOAT_EQ(scene().camera(0)->fov(), 0.5f);
    ASSERT_TRUE(scene().camera(0)->fovTrack().hasTrack());
    EXPECT_GT(scene().camera(0)->fovTrack().track()->size(), 0);
}

TEST_F(PanelsTest, CameraMenuDeletesOnlyAnInactiveCamera) {
    const int32_t added = scene().AddCamera();
    tree_.Rebuild();
    // The stub replaces the popup: it answers 32814 to menu 140 and 0 to any other menu.
    tree_.showMenu = [](int32_t menu, QPoint) { return menu == 140 ? 32814 : 0; };
    tree_.RunContextMenu(tree_.FindPath("Cameras/Default Cam"), {});
    // The same menu item leaves camera 0 in place, while the camera added above is removed along
    // with its tree item.
    EXPECT_NE(scene().camera(0), nullptr);
    tree_.RunContextMenu(tree_.Find({ItemKind::Camera, added}), {});
    EXPECT_EQ(scene().camera(added), nullptr);
    EXPECT_EQ(tree_.Find({ItemKind::Camera, added}), nullptr);
    int asked = 0;
    // The comma operator counts the call and then returns 0.
    tree_.showMenu = [&asked](int32_t, QPoint) { return ++asked, 0; };
    // A null item must not open a menu, so the counter stays at zero.
    tree_.RunContextMenu(nullptr, {});  // empty space
    EXPECT_EQ(asked, 0);
}

TEST_F(PanelsTest, FramePanelMakesColoursAndAWrapThatTheRecordsKeep) {
    AddObject("Box");
    tree_.Rebuild();
    Select("Scene/Box");
    ASSERT_EQ(host_.current()->dialogId(), panel::kFrame);
    // The wrap radio is disabled until a wrap exists.
    EXPECT_FALSE(Control<QRadioButton>(panel::kFrame, 1210)->isEnabled());  // no wrap yet
    Control<QCheckBox>(panel::kFrame, 1090)->click();
    Control<QCheckBox>(panel::kFrame, 1200)->click();
    Control<QRadioButton>(panel::kFrame, 1210)->click();
    // The three clicks leave two history steps.
    EXPECT_EQ(history_.stack().count(), 2);
    // Undo and redo load the records again: what they hold is what a save keeps.
    history_.Undo();
    EXPECT_EQ(scene().object(0)->materialBinding()->wrap(0, 0), nullptr);
    history_.Redo();
    const scene::MaterialBinding* binding = scene().object(0)->materialBinding();
    ASSERT_NE(binding, nullptr);
    const scene::MaterialColors* colors = binding->colors();
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->use, 1);
    EXPECT_EQ(colors->diffuse, math::Vec4(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(colors->power, 10.0f);
    const scene::TextureWrap* wrap = binding->wrap(0, 0);
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->mode(), 3);  // projected
    EXPECT_EQ(wrap->tile(), scene::Vec2(1, 1));
    EXPECT_EQ(wrap->origin(), scene::Vec2(0.5f, 0.5f));
    // The chosen wrap's edits: the row spin steps the focused one of tile and origin only.
    host_.Refill();
    Control<QRadioButton>(panel::kFrame, 1210)->click();
    QLineEdit* tileY = Control<QLineEdit>(panel::kFrame, 1025);
    EXPECT_EQ(tileY->text(), "1.0000");
    // With no edit focused, a step of the row spin leaves tile at (1, 1).
    Control(panel::kFrame, 1152)->findChild<QToolButton*>("up")->click();  // nothing focused
    EXPECT_EQ(scene().object(0)->materialBinding()->wrap(0, 0)->tile(), scene::Vec2(1, 1));
    // Typing into the Y edit changes only y: (1, 1) becomes (1, 2).
    Type(tileY, "2");
    EXPECT_EQ(scene().object(0)->materialBinding()->wrap(0, 0)->tile(), scene::Vec2(1, 2));
    // Unchecking deletes the wrap.
    Control<QCheckBox>(panel::kFrame, 1200)->click();
    EXPECT_EQ(scene().object(0)->materialBinding()->wrap(0, 0), nullptr);
}

TEST_F(PanelsTest, DoubleClickOnAProjectSceneMakesItCurrent) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("other.x2").toStdString();
    scene().SetName("Other");
    // The saved copy is opened as project slot 1, so the Project root holds items "#0" and "#1".
    ASSERT_TRUE(scene::SaveScene(scene(), path).ok());
    const int slot = project_.OpenNewScene(path);
    ASSERT_EQ(slot, 1);
    // Slot 0 is made current first, so activating "#1" is a real change.
    project_.SetActiveScene(0);
    tree_.Rebuild();
    tree_.Activate(tree_.FindPath("Project/#1"));
    EXPECT_EQ(project_.currentSlot(), 1);
    tree_.Activate(tree_.FindPath("Project/#0"));
    EXPECT_EQ(project_.currentSlot(), 0);
}

TEST_F(PanelsTest, DownSwapsAnObjectWithTheNextOneAsOneStep) {
    for (const char* name : {"A", "B", "C"}) AddObject(name);
    tree_.Rebuild();
    const std::vector<uint8_t> before = scene::WriteSceneStore(scene());
    Select("Scene/A");
    // Down on A swaps slots 0 and 1 in one step; the selection follows the moved object, so the
    // current item still reads A.
    QTest::keyClick(&tree_, Qt::Key_Down);
    EXPECT_EQ(scene().object(0)->name(), "B");
    EXPECT_EQ(scene().object(1)->name(), "A");
    EXPECT_EQ(tree_.currentItem()->text(0), "A");
    EXPECT_EQ(tree_.FindPath("Scene")->child(1)->text(0), "A");
    EXPECT_EQ(history_.stack().count(), 1);
    Select("Scene/C");
    QTest::keyClick(&tree_, Qt::Key_Down);  // the last: nothing
    EXPECT_EQ(scene().object(2)->name(), "C");
    EXPECT_EQ(history_.stack().count(), 1);
    history_.Undo();
    EXPECT_EQ(scene::WriteSceneStore(scene()), before);
}

TEST_F(PanelsTest, PickerWritesTheLightColourAndClampsAlpha) {
    scene().AddLight(gfx::LightType::Point);
    tree_.Rebuild();
    Select("Lights/Light 0 (Point)");
    std::vector<std::pair<int32_t, uint32_t>> written;
    const std::vector<uint8_t> before = scene::WriteSceneStore(scene());
    // Clicking the colour button sets the picker's target and kind without writing anything.
    Control<QPushButton>(panel::kLight, 1059)->click();
    EXPECT_EQ(picker_.targetKind(), ColorPicker::TargetKind::ColorTarget);
    EXPECT_EQ(picker_.which(), 1);
    EXPECT_EQ(scene::WriteSceneStore(scene()), before);  // opening writes nothing
    EXPECT_EQ(history_.stack().count(), 0);
    // The first typed value opens a picker session, and the fixture's around wrapper turns its
    // writes into one history step.
    Type(picker_.edit('R'), "255");
    EXPECT_EQ(history_.stack().count(), 1);  // one edit session, one step
    Type(picker_.edit('G'), "0");
    Type(picker_.edit('B'), "0");
    Type(picker_.edit('A'), "255");
    const math::Vec4 diffuse = scene().light(0)->diffuse();
    // Each channel maps 255 to 1.0, so (255, 0, 0, 255) gives (1, 0, 0, 1).
    EXPECT_EQ(math::Vec4(diffuse), math::Vec4(1, 0, 0, 1));
    host_.Refill();
    // Refill redraws the button's swatch from the light's colour.
    EXPECT_TRUE(Control<QPushButton>(panel::kLight, 1059)->styleSheet().contains("#ff0000"));
    // Alpha clamps to 255: a typed 300 leaves the picker alpha, the slider and the light's alpha
    // at 255, 255 and 1.0.
    Type(picker_.edit('A'), "300");
    EXPECT_EQ(picker_.alpha(), 255);
    EXPECT_FLOAT_EQ(scene().light(0)->diffuse().a, 1.0f);
    EXPECT_EQ(picker_.alphaSlider()->value(), 255);

    // The light goes: typing writes nothing, and nothing reaches freed memory.
    scene().Select(int32_t(scene::SelectionKind::Light), 0);
    scene().DeleteSelected();
    tree_.Rebuild();
    const int steps = history_.stack().count();
    Type(picker_.edit('R'), "10");
    EXPECT_EQ(history_.stack().count(), steps);
    EXPECT_EQ(picker_.targetKind(), ColorPicker::TargetKind::None);
}

TEST_F(PanelsTest, PickerTargetSendsPackedColour) {
    std::vector<std::pair<int32_t, uint32_t>> written;
    // With around cleared, writes go straight to the callback with no EditScope around them.
    picker_.around = nullptr;
    // Target 1, starting from opaque black 0xFF000000; opening calls the callback no times.
    picker_.PickForTarget(
        1, [&written](int32_t which, uint32_t argb) { return written.emplace_back(which, argb), true; }, 0xFF000000);
    EXPECT_TRUE(written.empty());
    Type(picker_.edit('R'), "255");
    ASSERT_FALSE(written.empty());
    // Red 255 over opaque black packs as 0xFFFF0000: alpha in the top byte, then red, green and
    // blue.
    EXPECT_EQ(written.back(), std::make_pair(1, 0xFFFF0000u));
    Type(picker_.edit('A'), "abc");
    EXPECT_EQ(written.back().second, 0x00FF0000u);  // not a number: alpha 0
}

TEST_F(PanelsTest, FieldPicksHueAndSaturationAndShiftKeepsTheHue) {
    // Mid grey, whose HSL lightness is 0.5.
    uint32_t packed = 0xFF808080;
    picker_.around = nullptr;
    picker_.resize(300, 300);
    picker_.show();
    picker_.PickPacked(&packed);
    ColorField* field = picker_.field();
    field->resize(140, 120);
    const int w = field->fieldWidth(), h = field->fieldHeight();
    ASSERT_NEAR(picker_.hsl().l, 0.5, 0.01);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(w / 2, 0));
    const uint32_t rgb = packed & 0xFFFFFF;
    // (191, 64, 64) is HSL hue 0, saturation 0.5, lightness 0.5: chroma 0.5 gives red 0.75 × 255 ≈
    // 191 and green and blue 0.25 × 255 ≈ 64.
    EXPECT_NEAR(int(rgb >> 16), 191, 1);
    EXPECT_NEAR(int((rgb >> 8) & 0xFF), 64, 1);
    EXPECT_NEAR(int(rgb & 0xFF), 64, 1);
    // The pick keeps the alpha byte at 0xFF.
    EXPECT_EQ(packed >> 24, 0xFFu);

    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(10, h / 3));
    const Hsl start = picker_.hsl();
    // The move is sent as a raw QMouseEvent so that it carries the held left button and Shift; the
    // hue must stay at the value it had at the press while saturation rises.
    QMouseEvent move(QEvent::MouseMove, QPointF(w - 5, h - 5), QPointF(w - 5, h - 5), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QApplication::sendEvent(field, &move);
    QTest::mouseRelease(field, Qt::LeftButton, Qt::ShiftModifier, QPoint(w - 5, h - 5));
    EXPECT_DOUBLE_EQ(picker_.hsl().h, start.h);
    EXPECT_GT(picker_.hsl().s, start.s);

    // A field too small to draw draws nothing and picks nothing.
    field->setMinimumSize(0, 0);
    field->resize(15, 15);
    const uint32_t kept = packed;
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(1, 1));
    // Repainting the too-small field must go through without changing the colour.
    field->repaint();
    EXPECT_EQ(packed, kept);
}

TEST_F(PanelsTest, SceneColourOpenedAndClosedLeavesTheSceneAsItWas) {
    tree_.Rebuild();
    Select("Scene");
    const std::vector<uint8_t> before = scene::WriteSceneStore(scene());
    // Opening the scene colour picker and hiding it again must leave the stored bytes unchanged.
    Control<QPushButton>(panel::kScene, 1066)->click();
    EXPECT_EQ(picker_.which(), 1);
    picker_.window()->hide();
    EXPECT_EQ(scene::WriteSceneStore(scene()), before);
    // A tour of the scene panel: each edit one step, undone byte for byte (the audit checks).
    Type(Control<QLineEdit>(panel::kScene, 1070), "2");
    Control<QCheckBox>(panel::kScene, 1067)->click();
    Type(Control<QLineEdit>(panel::kScene, 1068), "5");
    Control(panel::kScene, 1153)->findChild<QToolButton*>("up")->click();
    EXPECT_FLOAT_EQ(scene().fogEnd(), 151.0f);
    // Two typed edits, a checkbox and a spin step give four history steps.
    EXPECT_EQ(history_.stack().count(), 4);
    while (history_.CanUndo()) history_.Undo();
    EXPECT_EQ(scene::WriteSceneStore(scene()), before);
}

}  // namespace
}  // namespace orv::ui

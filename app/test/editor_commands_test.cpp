// app/test/editor_commands_test.cpp
#include "app/editor_commands.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeySequence>
#include <QJsonDocument>
#include <QSettings>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "app/editor_settings.h"
#include "app/help_page.h"
#include "persist/media_lookup.h"
#include "platform/testing/temp_dir.h"
#include "project/project.h"
#include "scene/object_drawer.h"
#include "scene/object_record.h"
#include "scene/skinned_model.h"
#include "scene/test/recording_painter.h"
#include "tools/mkmedia/models.h"
#include "tools/mkmedia/x_writer.h"

namespace orv::app {
namespace {

namespace fs = std::filesystem;

// A parse error records a failed expectation carrying Qt's message, but the document is still
// returned, empty or partial, so the caller keeps going.
QJsonDocument ParseJson(const QByteArray& text) {
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc;
}

// One line per menu item (compact JSON, under its menu's title) and per key command, so a
// mismatch names the item.
std::vector<std::string> Lines(const QJsonDocument& doc) {
    std::vector<std::string> lines;
    // A std::function is used so the lambda can call itself. An item with "items" is a submenu and
    // extends the path with " > <title>"; any other item becomes one line of compact JSON. For
    // example, an item in submenu S of menu M reads "menuBar M > S: {...}".
    std::function<void(const QJsonArray&, const std::string&)> items = [&](const QJsonArray& list,
                                                                          const std::string& where) {
        for (const QJsonValue& v : list) {
            const QJsonObject item = v.toObject();
            if (item.contains("items")) {
                items(item["items"].toArray(), where + " > " + item["title"].toString().toStdString());
            } else {
                lines.push_back(where + ": " + QJsonDocument(item).toJson(QJsonDocument::Compact).toStdString());
            }
        }
    };
    const QJsonObject root = doc.object();
    for (const char* part : {"menuBar", "contextMenus"}) {
        for (const QJsonValue& menu : root[part].toArray()) {
            const QJsonObject m = menu.toObject();
            std::string where = std::string(part) + " " + m["title"].toString().toStdString();
            // A context menu's id is added to its path, so two context menus with the same title
            // give different lines.
            if (m.contains("id")) where += " " + std::to_string(m["id"].toInt());
            items(m["items"].toArray(), where);
        }
    }
    // Key commands belong to no menu, so each one is written as its own line.
    for (const QJsonValue& key : root["keyCommands"].toArray())
        lines.push_back("keyCommands: " + QJsonDocument(key.toObject()).toJson(QJsonDocument::Compact).toStdString());
    return lines;
}

TEST(CommandTable, MenusMatchTheHandWrittenGolden) {
    QFile golden(ORV_TEST_DATA_DIR "/test/golden/menus.json");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const std::vector<std::string> expected = Lines(ParseJson(golden.readAll()));
    const std::vector<std::string> actual = Lines(ParseJson(QByteArray::fromStdString(MenusJson())));
    // The sizes are compared first, then the lines one by one up to the shorter list, so a
    // difference names the first item that does not match.
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) EXPECT_EQ(actual[i], expected[i]);
}

// Visits every command item of the menu bar.
template <class F>
void ForEachItem(const std::vector<MenuItem>& items, F&& f) {
    for (const MenuItem& item : items) {
        // A submenu's items are visited before the submenu itself. f is called only for items with
        // a positive id.
        if (item.submenu()) ForEachItem(item.items, f);
        if (item.id > 0) f(item);
    }
}

TEST(CommandTable, MenuTextsAndKeysNameOneCommandEach) {
    // A menu text without "&" and key, and every key, must lead to one command only.
    std::map<std::string, int32_t> byText;
    for (const Menu& menu : MenuBar()) {
        ForEachItem(menu.items, [&](const MenuItem& item) {
            const std::string text = CommandName(item.text);
            // The first id seen for a text is kept. Seeing the same text again passes only when it
            // leads to that same id.
            const auto [it, inserted] = byText.emplace(text, item.id);
            EXPECT_TRUE(inserted || it->second == item.id) << "\"" << text << "\" in " << menu.title;
        });
    }
    std::map<std::string, int32_t> byKey;
    for (const CommandInfo& c : Commands()) {
        for (const std::string& key : CommandKeys(c.id)) {
            // A key may be bound to only one command.
            EXPECT_TRUE(byKey.emplace(key, c.id).second) << key << " is bound twice";
            // Each key reads as one key combination in Qt's portable form, and writes back alike.
            const QKeySequence sequence(QString::fromStdString(key), QKeySequence::PortableText);
            // The key must parse as a single combination and write back to the same string. A key
            // that Qt writes in another form fails here.
            EXPECT_EQ(sequence.count(), 1) << key;
            EXPECT_EQ(sequence.toString(QKeySequence::PortableText).toStdString(), key);
        }
    }
    // No menu title takes the mnemonic of an Alt key command.
    for (const Menu& menu : MenuBar()) {
        const size_t amp = menu.title.find('&');
        // Every menu title must have a mnemonic. The letter after "&" may not be A or G in either
        // case.
        ASSERT_NE(amp, std::string::npos);
        EXPECT_EQ(std::string("AaGg").find(menu.title[amp + 1]), std::string::npos) << menu.title;
    }
}

TEST(CommandTable, RecentFilesTakeTheirOwnIds) {
    // The empty middle entry gets no menu item. The third path takes the next id and the number
    // "&2", as the expected list shows.
    const std::string recent[] = {"/a/one.x2", "", "/b/two.p3"};
    const std::vector<Menu> bar = MenuBar(recent);
    std::vector<std::pair<int32_t, std::string>> items;
    for (const MenuItem& item : bar[0].items)
        if (item.id >= cmd::kRecentFile1 && item.id < cmd::kRecentFile1 + kRecentFileCount)
            items.emplace_back(item.id, item.text);
    EXPECT_EQ(items, (std::vector<std::pair<int32_t, std::string>>{{57616, "&1 /a/one.x2"}, {57617, "&2 /b/two.p3"}}));
    EXPECT_EQ(FindContextMenu(149), nullptr);
    ASSERT_NE(FindContextMenu(147), nullptr);
    EXPECT_EQ(FindContextMenu(147)->items.size(), 7u);
}

TEST(HelpPage, ListsEveryMenuCommandWithItsKeys) {
    // The page must contain the menu headings, one row per command, a command's keys joined by ",
    // ", and "not available" for a grayed command. It must not contain any tab or "%s" left over
    // from the menu texts.
    const std::string html = HelpPageHtml();
    for (const char* expected :
         {"<h2>File</h2>", "<h2>Help</h2>", "<td>Setup Grid</td>", "<td>Undo</td>", "<kbd>Ctrl+Z</kbd>, <kbd>Alt+Backspace</kbd>",
          "<td>Help</td><td><kbd>F1</kbd>", "<td>Import Scene v0.92</td><td></td><td>not available</td>"})
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    EXPECT_EQ(html.find('\t'), std::string::npos);
    EXPECT_EQ(html.find("%s"), std::string::npos);
}

TEST(CommandDispatcher, RunsOnlyEnabledHandlers) {
    CommandDispatcher d;
    int runs = 0;
    bool enabled = false;
    // From how this test uses it: the second lambda runs the command, the third says whether it is
    // enabled, and the fourth says whether it is checked. Run returns false for an unknown id and
    // while the command is disabled.
    d.Register(1, [&] { ++runs; }, [&] { return enabled; }, [&] { return runs > 0; });
    EXPECT_FALSE(d.Run(2));  // no handler
    EXPECT_FALSE(d.Enabled(2));
    EXPECT_FALSE(d.Run(1));
    enabled = true;
    EXPECT_TRUE(d.Run(1));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(d.Checked(1));
    d.Remove(1);
    EXPECT_FALSE(d.Has(1));
}

class ModelCommandsTest : public ::testing::Test {
protected:
    // The global media folders are saved and reset, and the program folder is pointed at the temp
    // dir, which the Help test relies on. Each id passed to model_.changed is recorded in
    // changes_.
    void SetUp() override {
        saved_ = persist::Media();
        persist::Media() = {};
        persist::Media().programFolder = dir_.path().string() + "/";
        model_.changed = [this](int32_t id) { changes_.push_back(id); };
        RegisterModelCommands(commands_, model_);
    }
    // RecordMode and the media folders are global, so they are put back to keep tests from
    // affecting each other.
    void TearDown() override {
        anim::RecordMode = false;
        persist::Media() = saved_;
    }
    scene::Scene& scene() { return project_.current(); }
    std::string Cube() {
        const std::string path = (dir_ / "cube.x").string();
        std::ofstream(path) << mkmedia::WriteText(mkmedia::CubeModel());
        return path;
    }
    // Loads the cube through the command; its slot.
    int32_t LoadCube() {
        // The command asks for the file through the prompter, so the answer must be queued before
        // the run. The first filled slot is returned, or -1 when there is none.
        prompter_.Answer(Cube());
        EXPECT_TRUE(commands_.Run(cmd::kLoadObject));
        for (int32_t i = 0; i < scene::kObjectSlots; ++i)
            if (scene().object(i)) return i;
        return -1;
    }
    int CountObjects() {
        int n = 0;
        for (scene::Frame* f : scene().Objects()) n += f != nullptr;
        return n;
    }

    testing::TempDir dir_;
    persist::MediaFolders saved_;
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    project::Project project_{resources_, prompter_};
    EditorSettings settings_{QString::fromStdString((dir_ / "editor.conf").string())};
    CommandModel model_{project_, settings_, prompter_};
    CommandDispatcher commands_;
    std::vector<int32_t> changes_;
};

TEST_F(ModelCommandsTest, NewCameraAndTheThreeLights) {
    for (int32_t id : {cmd::kNewCamera, cmd::kDirectionalLight, cmd::kPointLight, cmd::kSpotLight})
        EXPECT_TRUE(commands_.Run(id));
    // The default camera stays active. The new camera takes slot 1, and the three lights fill
    // slots 0 to 2 in the order they were run.
    ASSERT_NE(scene().camera(1), nullptr);  // slot 0 holds the default camera
    EXPECT_EQ(scene().activeCamera(), 0);
    ASSERT_NE(scene().light(2), nullptr);
    EXPECT_EQ(scene().light(0)->type(), gfx::LightType::Directional);
    EXPECT_EQ(scene().light(1)->type(), gfx::LightType::Point);
    EXPECT_EQ(scene().light(2)->type(), gfx::LightType::Spot);
    // changed is called once for each command, in the order they ran.
    EXPECT_EQ(changes_, (std::vector<int32_t>{32799, 32791, 32792, 32793}));
}

TEST_F(ModelCommandsTest, LoadObjectAsksForAnXFileAndAddsIt) {
    const int32_t slot = LoadCube();
    ASSERT_EQ(slot, 0);
    // The prompter logs each dialog as one line with its fields separated by "|".
    EXPECT_EQ(prompter_.Log().at(0), "open|Load X-Files|X-Files (*.X)|*.X;*.x|3D Models (*.x *.gltf *.glb *.obj)|*.x;*.X;*.gltf;*.glb;*.obj|||");
    EXPECT_EQ(scene().object(0)->sourcePath(), (dir_ / "cube.x").string());

    // A cancelled dialog and a file that is not there add nothing.
    prompter_.Answer("");
    commands_.Run(cmd::kLoadObject);
    prompter_.Answer((dir_ / "missing.x").string());
    commands_.Run(cmd::kLoadObject);
    EXPECT_EQ(CountObjects(), 1);
}

TEST_F(ModelCommandsTest, SaveSceneWritesTheFileAndNewSceneForgetsIt) {
    const std::string path = (dir_ / "a.x2").string();
    prompter_.Answer(path);
    // The save dialog is answered with the path, and the scene then remembers that path. New Scene
    // clears the path and gives the untitled name.
    EXPECT_TRUE(commands_.Run(cmd::kSaveScene));
    EXPECT_EQ(prompter_.Log().back(), "save|Save Scene|X2-Files (*.X2)|*.X2;*.x2|||");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(scene().path(), path);
    EXPECT_TRUE(commands_.Run(cmd::kNewScene));
    EXPECT_EQ(scene().path(), "");
    EXPECT_EQ(scene().name(), scene::kUntitledScene);
}

TEST_F(ModelCommandsTest, CloneCopiesTheSelectedObjectIntoTheFirstEmptySlot) {
    // Clone is disabled with nothing selected, and it fails while a camera is selected.
    EXPECT_FALSE(commands_.Enabled(cmd::kClone));  // nothing selected
    const int32_t cube = LoadCube();
    ASSERT_GE(cube, 0);
    scene().object(cube)->SetPosition(1, 2, 3);
    scene().Select(int32_t(scene::SelectionKind::Camera), 0);
    EXPECT_FALSE(commands_.Run(cmd::kClone));  // a camera is not cloned

    scene().Select(int32_t(scene::SelectionKind::Object), cube);
    // The clone goes into slot 1, the first empty slot, and its saved record must equal the
    // original's.
    ASSERT_TRUE(commands_.Run(cmd::kClone));
    ASSERT_NE(scene().object(1), nullptr);
    const auto& records = scene().recordContext();
    EXPECT_EQ(scene::SaveObjectRecord(*scene().object(1), records), scene::SaveObjectRecord(*scene().object(0), records));

    // Special kinds select by their code and clone alike.
    scene().Select(int32_t(scene::ObjectKind::PlaneMirror), 1);
    ASSERT_TRUE(commands_.Run(cmd::kClone));
    EXPECT_NE(scene().object(2), nullptr);
}

TEST_F(ModelCommandsTest, DeleteRemovesTheSelectionButNotTheActiveCamera) {
    int timelineCleared = 0;
    // The timeline hook runs on each Delete run, including the one that leaves the active camera
    // alone, which gives two calls.
    model_.clearTimeline = [&] { ++timelineCleared; };
    const int32_t cube = LoadCube();
    scene().Select(int32_t(scene::SelectionKind::Object), cube);
    EXPECT_TRUE(commands_.Run(cmd::kDelete));
    EXPECT_EQ(scene().object(cube), nullptr);
    EXPECT_EQ(scene().selectionKind(), 0);

    scene().Select(int32_t(scene::SelectionKind::Camera), scene().activeCamera());
    commands_.Run(cmd::kDelete);
    EXPECT_NE(scene().camera(scene().activeCamera()), nullptr);
    EXPECT_EQ(timelineCleared, 2);
}

TEST_F(ModelCommandsTest, ShiftCCyclesTheCamerasThatExist) {
    struct Case {
        const char* what;
        std::vector<int32_t> cameras;
        int32_t active;
        int32_t expected;
    };
    // With cameras in slots 2 and 7, the active camera goes from 2 to 7 and wraps from 7 to 2.
    // With no camera the active index 3 stays, and Run still reports success.
    const Case cases[] = {
        {"no camera at all ends and changes nothing", {}, 3, 3},
        {"the only camera stays active", {4}, 4, 4},
        {"wraps past the last slot", {2, 7}, 7, 2},
        {"the next one up", {2, 7}, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene().Clear();
        for (int32_t slot : c.cameras) scene().AddCamera(slot);
        scene().SetActiveCamera(c.active);
        EXPECT_TRUE(commands_.Run(cmd::kNextCamera));
        EXPECT_EQ(scene().activeCamera(), c.expected);
    }
}

TEST_F(ModelCommandsTest, PlayCommandsDriveTheClockTarget) {
    anim::AnimationClock& clock = *project_.clockTarget;
    clock.SetEnd(10);
    clock.SetTime(4);
    // LastKey jumps to the end time (10) and FirstKey jumps to 0. PingPong sets the mode and a
    // forward direction of 1, and Stop sets the direction to 0.
    commands_.Run(cmd::kLastKey);
    EXPECT_EQ(clock.time, 10);
    commands_.Run(cmd::kFirstKey);
    EXPECT_EQ(clock.time, 0);
    commands_.Run(cmd::kPlayPingPong);
    EXPECT_EQ(clock.mode, int32_t(anim::PlayMode::PingPong));
    EXPECT_EQ(clock.direction, 1);
    commands_.Run(cmd::kStop);
    EXPECT_EQ(clock.direction, 0);

    int music = 0;
    model_.playMusic = [&] { ++music; };
    // Play Music calls the model's hook and plays in Loop mode.
    commands_.Run(cmd::kPlayMusic);
    EXPECT_EQ(music, 1);
    EXPECT_EQ(clock.mode, int32_t(anim::PlayMode::Loop));

    // With no clock target, the play commands are disabled.
    project_.clockTarget = nullptr;
    EXPECT_FALSE(commands_.Enabled(cmd::kPlayOnce));
}

TEST_F(ModelCommandsTest, RecordAnimationTogglesRecordMode) {
    EXPECT_FALSE(commands_.Checked(cmd::kRecordAnimation));
    // The command toggles the global anim::RecordMode, and its checked state follows that value.
    // TearDown sets it back to false.
    commands_.Run(cmd::kRecordAnimation);
    EXPECT_TRUE(anim::RecordMode);
    EXPECT_TRUE(commands_.Checked(cmd::kRecordAnimation));
    commands_.Run(cmd::kRecordAnimation);
    EXPECT_FALSE(anim::RecordMode);
}

TEST_F(ModelCommandsTest, DisplayTogglesAreSavedAndCheckedAgainAfterARestart) {
    // All three box toggles start out checked.
    for (int32_t id : {cmd::kLightBoxes, cmd::kCameraBoxes, cmd::kObjectBoxes}) EXPECT_TRUE(commands_.Checked(id));
    commands_.Run(cmd::kLightBoxes);
    commands_.Run(cmd::kToggleGrid);
    settings_.gridColor = {0.0f, 0.5f, 0.0f, 0.0f};
    ASSERT_TRUE(settings_.Save());

    QSettings conf(QString::fromStdString((dir_ / "editor.conf").string()), QSettings::IniFormat);
    // The settings are written to the INI file, and the green value 0.5 is expected there as 128.
    EXPECT_EQ(conf.value("Ed/Box").toInt(), 3);
    EXPECT_EQ(conf.value("Ed/UseGrid").toInt(), 1);
    EXPECT_EQ(conf.value("Ed/GridColorG").toInt(), 128);

    // A new settings object loaded from the same file, with a new model and dispatcher, must show
    // the saved checks: light boxes off, camera boxes and the grid on.
    EditorSettings restarted(QString::fromStdString((dir_ / "editor.conf").string()));
    restarted.Load();
    CommandModel model{project_, restarted, prompter_};
    CommandDispatcher commands;
    RegisterModelCommands(commands, model);
    EXPECT_FALSE(commands.Checked(cmd::kLightBoxes));
    EXPECT_TRUE(commands.Checked(cmd::kCameraBoxes));
    EXPECT_TRUE(commands.Checked(cmd::kToggleGrid));
}

TEST_F(ModelCommandsTest, CreateCommandsWaitForTheirKindAndADrawer) {
    // None of these kinds is registered in this program, and there is no drawer.
    for (int32_t id : {cmd::kParticleSystem, cmd::kText3D, cmd::kLensFlare, cmd::kAquarium, cmd::kWorm,
                       cmd::kKupus, cmd::kSkinnedMesh}) {
        // Each create command stays disabled while its kind is not registered or there is no
        // drawer.
        EXPECT_FALSE(commands_.Enabled(id)) << id;
    }
    // Grayed in the table: never handled here.
    for (int32_t id : {cmd::kPlaneMirror, cmd::kImportScene, cmd::kSceneAsObject}) {
        // A grayed command is flagged so in the table and gets no handler.
        EXPECT_TRUE(FindCommand(id)->grayed);
        EXPECT_FALSE(commands_.Has(id)) << id;
    }
}

TEST_F(ModelCommandsTest, SkinnedMeshLoadsTheChosenModelAtAFifthOfItsSizeStandingUp) {
    scene::RecordingPainter painter;
    scene::ObjectDrawer drawer(painter, prompter_);
    EXPECT_FALSE(commands_.Enabled(cmd::kSkinnedMesh));  // no drawer yet
    // The command is enabled only once model_.drawer returns a drawer.
    model_.drawer = [&drawer] { return &drawer; };
    ASSERT_TRUE(commands_.Enabled(cmd::kSkinnedMesh));
    const std::string path = (dir_ / "bar.x").string();
    std::ofstream(path) << mkmedia::WriteText(mkmedia::Bar2BoneModel());
    prompter_.Answer(path);
    ASSERT_TRUE(commands_.Run(cmd::kSkinnedMesh));
    EXPECT_EQ(prompter_.Log().at(0),
              "open|Load Skinned Mesh|X -Files (*.X)|*.X;*.x|3D Models (*.x *.gltf *.glb *.obj)|*.x;*.X;*.gltf;*.glb;*.obj|||");
    ASSERT_EQ(CountObjects(), 1);
    scene::Frame* object = scene().object(0);
    ASSERT_NE(object, nullptr);
    auto* skinned = dynamic_cast<scene::SkinnedMeshObject*>(object->extension());
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(skinned->settings().filePath, path);
    // The new object must be scaled to 0.2 and have the direction and up vectors given here.
    EXPECT_EQ(object->scale(), scene::Vec3(0.2f));
    EXPECT_EQ(object->direction(), scene::Vec3(0, 1, 0));
    EXPECT_EQ(object->up(), scene::Vec3(1, 0, 1));
    // The next update builds the object from that file.
    skinned->Update(drawer, {}, 0, 1, 1);
    ASSERT_NE(skinned->model().data(), nullptr);
    EXPECT_EQ(skinned->model().data()->containers.size(), 1u);

    // A cancelled dialog makes nothing.
    prompter_.Answer("");
    commands_.Run(cmd::kSkinnedMesh);
    EXPECT_EQ(CountObjects(), 1);
}

TEST_F(ModelCommandsTest, HelpOpensThePageBesideTheProgram) {
    // The help URL is the program folder set in SetUp followed by "help/Help.html".
    EXPECT_TRUE(commands_.Run(cmd::kHelp));
    EXPECT_EQ(prompter_.Log().back(), "url|" + dir_.path().string() + "/help/Help.html");
}

}  // namespace
}  // namespace orv::app

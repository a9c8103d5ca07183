// app/test/orvane_script_test.cpp: the editor driven by the scripts in app/test/scripts, each run
// as its own orvane process with fresh settings and state folders.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/test/child_process.h"
#include "persist/block_store.h"
#include "platform/file_io.h"
#include "scene/scene_file.h"
#include "platform/testing/temp_dir.h"

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using test::Child;

// The file is read as raw bytes. A missing file yields an empty string, because the unopened
// buffer supplies no characters.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scene file's records, the header without the clock's play state (its time and the running
// time of the last frame, which a save takes from the moment it is made).
std::map<int32_t, std::vector<uint8_t>> SceneRecords(const fs::path& path) {
    const std::string bytes = ReadText(path);
    persist::BlockStore store;
    std::map<int32_t, std::vector<uint8_t>> records;
    // If Unpack fails, an empty map is returned; callers either assert it is non-empty or compare
    // it against another.
    if (store.Unpack(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) != persist::LoadError::None)
        return records;
    for (const auto& block : store.Blocks()) records[block.id].assign(block.bytes.begin(), block.bytes.end());
    // Clearing the play state is what lets two saves made at different moments compare equal byte
    // for byte.
    if (records.count(scene::kHeaderBlock)) scene::ClearPlayState(records[scene::kHeaderBlock]);
    return records;
}

QJsonObject ReadJson(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    // An unreadable file yields an empty object, so field checks fail rather than crash.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A program run of its own: fresh XDG_CONFIG_HOME and XDG_STATE_HOME (kept across the runs of one
// session, as a user's are across restarts).
class Session {
public:
    // Both folders exist before the first run, and they persist through every run of this Session.
    Session() {
        fs::create_directories(dir_.path() / "config");
        fs::create_directories(dir_.path() / "state");
    }
    const fs::path& dir() const { return dir_.path(); }
    // This is the same application-relative path the settings test checks, so tests can edit the
    // store between runs.
    fs::path ConfigFile() const { return dir() / "config" / "Tessivar" / "OrvaneDorurV2.conf"; }

    struct Run {
        int code = -1;
        std::string stderrText;
    };
    // Runs the script `name` with ${DIR}, ${MEDIA} and `vars` replaced, and `args` after it.
    Run Script(const std::string& name, std::map<std::string, std::string> vars = {},
               std::vector<std::string> args = {}, std::map<std::string, std::string> env = {}) {
        std::string text = ReadText(fs::path(ORV_SOURCE_DIR) / "app/test/scripts" / name);
        vars["DIR"] = dir().string();
        vars["MEDIA"] = ORV_MEDIA_DIR;
        // The search resumes after the inserted value, so a value that happens to contain its own
        // placeholder cannot loop forever. For example, with ${DIR} replaced by "/tmp/s", the next
        // search starts 6 characters past the insertion point.
        for (const auto& [key, value] : vars) {
            const std::string field = "${" + key + "}";
            for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
                text.replace(at, field.size(), value);
        }
        const fs::path script = dir() / name;
        // The temporary stream is closed at the end of this statement, so the script is on disk
        // before the child reads it.
        std::ofstream(script) << text;
        return Raw(script.string(), std::move(args), std::move(env));
    }
    Run Raw(const std::string& script, std::vector<std::string> args = {}, std::map<std::string, std::string> env = {}) {
        // The script path always follows --script, and extra arguments come after it, so a project
        // file such as demo.p3 is passed last.
        std::vector<std::string> argv{ORVANE_EXE, "--script", script};
        argv.insert(argv.end(), args.begin(), args.end());
        // These two entries override whatever the caller put in env, so every run uses this
        // session's folders.
        env["XDG_CONFIG_HOME"] = (dir() / "config").string();
        env["XDG_STATE_HOME"] = (dir() / "state").string();
        Child child(argv, env);
        Run run;
        // Wait blocks until the child exits and returns its exit code; a child killed by a signal
        // gives -1.
        run.code = child.Wait();
        run.stderrText = child.stderrText;
        return run;
    }

private:
    testing::TempDir dir_;
};

// The search is depth-first. An entry with "items" is a submenu and is searched; other entries are
// matched by id. The first match wins, and an empty object means none matched.
QJsonObject FindMenuItem(const QJsonArray& items, int id) {
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        if (item.contains("items")) {
            if (QJsonObject found = FindMenuItem(item["items"].toArray(), id); !found.isEmpty()) return found;
        } else if (item["id"].toInt() == id) {
            return item;
        }
    }
    return {};
}

// Each top-level menu is searched in order, and the first match is returned.
QJsonObject MenuEntry(const QJsonObject& dump, int id) {
    for (const QJsonValue& menu : dump["menus"].toArray())
        if (QJsonObject found = FindMenuItem(menu.toObject()["items"].toArray(), id); !found.isEmpty()) return found;
    return {};
}

std::vector<QString> Strings(const QJsonArray& array) {
    std::vector<QString> out;
    for (const QJsonValue& v : array) out.push_back(v.toString());
    return out;
}

// A script error ends the run with code 3, and stderr names the error as "orvane: FILE:LINE: ...".
TEST(OrvaneScript, ABadLineExitsWithThreeNamingTheFileAndLine) {
    Session session;
    const std::string parse = (session.dir() / "parse.txt").string();
    std::ofstream(parse) << "frames 1\n# fine\njump 3\n";
    Session::Run run = session.Raw(parse);
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.stderrText.find("orvane: " + parse + ":3: unknown script command 'jump'"), std::string::npos)
        << run.stderrText;

    // Nothing is selected, so Clone is grayed.
    const std::string grayed = (session.dir() / "grayed.txt").string();
    std::ofstream(grayed) << "frames 1\ncommand Clone\nquit\n";
    run = session.Raw(grayed);
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.stderrText.find("orvane: " + grayed + ":2: command 'Clone' is grayed"), std::string::npos)
        << run.stderrText;

    // A script file that does not exist also gives exit code 3, and the message names the file.
    run = session.Raw((session.dir() / "missing.txt").string());
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.stderrText.find("missing.txt"), std::string::npos) << run.stderrText;
}

TEST(OrvaneScript, EditsAreSavedUndoneToAResetSceneAndRedoneToTheSameFile) {
    Session session;
    // ORV_HISTORY_AUDIT is set only in this child's environment.
    const Session::Run run = session.Script("edit_session.txt", {}, {}, {{"ORV_HISTORY_AUDIT", "1"}});
    ASSERT_EQ(run.code, 0) << run.stderrText;
    const fs::path dir = session.dir();

    // Six steps named after their commands; Undo and Redo say which they would take.
    const QJsonObject edited = ReadJson(dir / "edited.json");
    const QJsonObject history = edited["history"].toObject();
    EXPECT_EQ(Strings(history["texts"].toArray()),
              (std::vector<QString>{"New Camera", "Directional Light", "Point Light", "Spot Light", "Load Object",
                                    "Clone"}));
    // After six steps with none undone, the history index equals the step count; after undoing
    // them all, it is 0.
    EXPECT_EQ(history["index"].toInt(), 6);
    EXPECT_EQ(MenuEntry(edited, 57643)["text"].toString(), "&Undo Clone\tCtrl+Z");
    EXPECT_EQ(MenuEntry(edited, 57644)["text"].toString(), "&Redo\tCtrl+Shift+Z");
    // Nothing is left to redo, so Redo is disabled and its text names no step.
    EXPECT_FALSE(MenuEntry(edited, 57644)["enabled"].toBool());
    // The Ctrl+click picked the cube: a mesh object in slot 0.
    EXPECT_EQ(edited["selection"].toObject()["kind"].toInt(), 1);
    EXPECT_EQ(edited["selection"].toObject()["index"].toInt(), 0);
    EXPECT_EQ(edited["documents"].toObject()["projectPath"].toString().toStdString(), (dir / "first.p3").string());

    const QJsonObject undone = ReadJson(dir / "undone.json");
    EXPECT_EQ(undone["history"].toObject()["index"].toInt(), 0);
    EXPECT_EQ(MenuEntry(undone, 57644)["text"].toString(), "&Redo New Camera\tCtrl+Shift+Z");
    EXPECT_EQ(MenuEntry(undone, 57643)["text"].toString(), "&Undo\tCtrl+Z");
    EXPECT_EQ(ReadJson(dir / "redone.json")["history"].toObject()["index"].toInt(), 6);

    // The saved scene holds the camera, the three lights and the two cubes.
    {
        // orvtool's standard output is redirected to stderr because the text read back here is the
        // child's stderrText.
        Child listing({"sh", "-c", std::string(ORVTOOL) + " scene " + (dir / "first.x2").string() + " 1>&2"});
        ASSERT_EQ(listing.Wait(), 0) << listing.stderrText;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(listing.stderrText)).object();
        ASSERT_FALSE(json.isEmpty()) << listing.stderrText;
        EXPECT_EQ(json["cameras"].toArray().size(), 2) << listing.stderrText;
        EXPECT_EQ(json["lights"].toArray().size(), 3) << listing.stderrText;
        EXPECT_EQ(json["objects"].toArray().size(), 2) << listing.stderrText;
    }
    // The files saved after undo and redo hold the records of a reset scene and of the first
    // save byte for byte, but for the frame time each save took.
    const auto first = SceneRecords(dir / "first.x2");
    // The first save has 17 records, so the comparisons below cannot pass trivially on two empty
    // maps.
    ASSERT_EQ(first.size(), 17u);
    // The maps are compared after their play state was cleared, so only differences in the scene
    // itself count.
    EXPECT_TRUE(SceneRecords(dir / "redone.x2") == first) << "redone.x2 differs from first.x2";
    const auto reset = SceneRecords(dir / "reset.x2");
    ASSERT_FALSE(reset.empty());
    EXPECT_TRUE(SceneRecords(dir / "undone.x2") == reset) << "undone.x2 differs from reset.x2";
}

TEST(OrvaneScript, TheViewportAndItsBackBufferKeepFourToThreeCentred) {
    Session session;
    const Session::Run run = session.Script("viewport_fit.txt");
    ASSERT_EQ(run.code, 0) << run.stderrText;
    struct Case {
        const char* dump;
        int viewW, viewH, w, h;
    };
    // Each case is a view size and the expected 4:3 image size. For example, the wide view of
    // 1000×600 holds 787×590 at position ((1000−787)/2, (600−590)/2) = (106, 5).
    for (const Case& c : {Case{"wide.json", 1000, 600, 787, 590}, Case{"tall.json", 800, 900, 787, 590},
                          Case{"small.json", 50, 40, 40, 30}}) {
        SCOPED_TRACE(c.dump);
        const QJsonObject viewport = ReadJson(session.dir() / c.dump)["viewport"].toObject();
        EXPECT_EQ(viewport["view"].toArray(), (QJsonArray{c.viewW, c.viewH}));
        EXPECT_EQ(viewport["size"].toArray(), (QJsonArray{c.w, c.h}));
        // The back buffer has the image size, not the view size.
        EXPECT_EQ(viewport["backBuffer"].toArray(), (QJsonArray{c.w, c.h}));
        EXPECT_EQ(viewport["position"].toArray(), (QJsonArray{(c.viewW - c.w) / 2, (c.viewH - c.h) / 2}));
    }
}

TEST(OrvaneScript, DocksComeBackAfterExitAndGarbageGivesTheFirstRunLayout) {
    Session session;
    const std::string moved = (session.dir() / "moved.json").string();
    const std::string again = (session.dir() / "again.json").string();
    Session::Run run = session.Script("docks_move.txt", {{"OUT", moved}});
    ASSERT_EQ(run.code, 0) << run.stderrText;
    run = session.Script("dump_only.txt", {{"OUT", again}});
    ASSERT_EQ(run.code, 0) << run.stderrText;
    const QJsonArray before = ReadJson(moved)["docks"].toArray();
    const QJsonArray after = ReadJson(again)["docks"].toArray();
    // Exactly four docks are expected in both dumps, so the loop below can pair them by index.
    ASSERT_EQ(before.size(), 4);
    ASSERT_EQ(after.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QJsonObject a = before[i].toObject(), b = after[i].toObject();
        SCOPED_TRACE(a["objectName"].toString().toStdString());
        // For floating docks, geometry is removed with take and compared to within 2 pixels per
        // coordinate; the remaining fields must then match exactly.
        if (a["floating"].toBool()) {
            // Without a window manager a floating window may land a border's width away.
            const QJsonArray ga = a.take("geometry").toArray(), gb = b.take("geometry").toArray();
            ASSERT_EQ(gb.size(), 4);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(ga[k].toInt(), gb[k].toInt(), 2) << k;
        }
        // Comparing the serialised JSON makes every remaining field of the dock count.
        EXPECT_EQ(QJsonDocument(a).toJson().toStdString(), QJsonDocument(b).toJson().toStdString());
    }
    std::map<QString, QJsonObject> bars;
    for (const QJsonValue& v : before) bars[v.toObject()["objectName"].toString()] = v.toObject();
    // These checks confirm that the first run really moved, floated and hid docks, so a round trip
    // of the untouched layout would not pass.
    EXPECT_EQ(bars["SCBar-12355"]["area"].toString(), "right");
    EXPECT_TRUE(bars["SCBar-12356"]["floating"].toBool());
    EXPECT_FALSE(bars["SCBar-12357"]["visible"].toBool());
    EXPECT_EQ(bars["SCBar-12359"]["area"].toString(), "top");

    {
        QSettings conf(QString::fromStdString(session.ConfigFile().string()), QSettings::IniFormat);
        ASSERT_FALSE(conf.value("BarState/State").toByteArray().isEmpty());
        // The stored layout is replaced with bytes that cannot be restored; the next start must
        // then show the first-run layout, with every dock visible.
        conf.setValue("BarState/State", QByteArray("garbage"));
    }
    const std::string fresh = (session.dir() / "fresh.json").string();
    run = session.Script("dump_only.txt", {{"OUT", fresh}});
    ASSERT_EQ(run.code, 0) << run.stderrText;
    std::map<QString, QString> areas;
    for (const QJsonValue& v : ReadJson(fresh)["docks"].toArray()) {
        EXPECT_TRUE(v.toObject()["visible"].toBool());
        areas[v.toObject()["objectName"].toString()] = v.toObject()["area"].toString();
    }
    EXPECT_EQ(areas, (std::map<QString, QString>{
                         {"SCBar-12355", "left"}, {"SCBar-12356", "right"}, {"SCBar-12357", "top"}, {"SCBar-12359", "bottom"}}));
}

TEST(OrvaneScript, OutlinesAndGridAreWrittenOnExitAndReadAtTheNextStart) {
    Session session;
    Session::Run run = session.Script("settings_change.txt");
    ASSERT_EQ(run.code, 0) << run.stderrText;
    {
        QSettings conf(QString::fromStdString(session.ConfigFile().string()), QSettings::IniFormat);
        // Box 3 and UseGrid 1 were written at exit. The green channel of 180 is the default, as in
        // the settings test.
        EXPECT_EQ(conf.value("Ed/Box").toInt(), 3);
        EXPECT_EQ(conf.value("Ed/UseGrid").toInt(), 1);
        EXPECT_EQ(conf.value("Ed/GridColorG").toInt(), 180);
    }
    const std::string out = (session.dir() / "restarted.json").string();
    run = session.Script("dump_only.txt", {{"OUT", out}});
    ASSERT_EQ(run.code, 0) << run.stderrText;
    const QJsonObject dump = ReadJson(out);
    // With Box 3, the entry commented Light is unchecked and the one commented Camera is checked,
    // matching the display flags checked in the settings test.
    EXPECT_FALSE(MenuEntry(dump, 32796)["checked"].toBool());  // Light
    EXPECT_TRUE(MenuEntry(dump, 32797)["checked"].toBool());   // Camera
    EXPECT_EQ(dump["settings"].toObject()["Ed"].toObject()["UseGrid"].toInt(), 1);
}

TEST(OrvaneScript, TheDemoScreenshotMatchesTheHeadlessRenderAtTheSameTime) {
    Session session;
    {
        // Without outlines and grid the viewport shows what the saver shows.
        fs::create_directories(session.ConfigFile().parent_path());
        QSettings conf(QString::fromStdString(session.ConfigFile().string()), QSettings::IniFormat);
        conf.setValue("Ed/Box", 0);
        conf.setValue("Ed/UseGrid", 0);
    }
    const std::string screen = std::string(ORV_BINARY_DIR) + "/screens/editor.png";
    const std::string demo = std::string(ORV_MEDIA_DIR) + "/demo/demo.p3";
    // The demo project comes after the script as the file to open.
    const Session::Run run = session.Script("screenshot.txt", {{"SCREEN", screen}}, {demo});
    ASSERT_EQ(run.code, 0) << run.stderrText;
    const QImage window(QString::fromStdString(screen));
    EXPECT_EQ(window.size(), QSize(1280, 800));
    const QImage viewport(QString::fromStdString((session.dir() / "viewport.png").string()));
    ASSERT_FALSE(viewport.isNull());
    const QJsonArray size = ReadJson(session.dir() / "shot.json")["viewport"].toObject()["backBuffer"].toArray();
    // The saved viewport image must have the back-buffer size that the same run reported.
    ASSERT_EQ(viewport.size(), QSize(size[0].toInt(), size[1].toInt()));

    // The headless render of frame 30 at 1/60 s steps: frames 0..30, the editor's 1..30 end alike.
    const std::string frames = (session.dir() / "ref%04d.png").string();
    // Frames 0 to 30 are rendered at 1/60 s steps, and the %04d pattern makes frame 30
    // ref0030.png. The environment selects surfaceless EGL and software GL so no display is
    // needed.
    Child render({ORVTOOL, "render", demo, "--out", frames, "--frames", "31", "--step", "0.016666666666666666",
                  "--size", std::to_string(viewport.width()) + "x" + std::to_string(viewport.height())},
                 {{"EGL_PLATFORM", "surfaceless"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}});
    ASSERT_EQ(render.Wait(), 0) << render.stderrText;
    const QImage reference(QString::fromStdString((session.dir() / "ref0030.png").string()));
    ASSERT_EQ(reference.size(), viewport.size());
    // The statistics lines take the top left corner.
    const QRect text(0, 0, 420, 60);
    double sum = 0;
    int64_t count = 0;
    for (int y = 0; y < viewport.height(); ++y) {
        for (int x = 0; x < viewport.width(); ++x) {
            if (text.contains(x, y)) continue;
            const QRgb a = viewport.pixel(x, y), b = reference.pixel(x, y);
            // Absolute differences of R, G and B are summed, and count grows by 3 per pixel, so
            // the mean per channel must stay within 3 of 255.
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            count += 3;
        }
    }
    EXPECT_LE(sum / double(count), 3.0);
}

// The recovery sessions under a session's state folder, and whether each holds a manifest.
std::vector<std::pair<fs::path, bool>> RecoverySessions(const Session& session) {
    std::vector<std::pair<fs::path, bool>> found;
    // With the error_code overload, a recovery folder that does not exist yet gives an empty list
    // instead of throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(session.dir() / "state" / "OrvaneDorurV2" / "recovery", ec))
        if (entry.is_directory()) found.emplace_back(entry.path(), fs::exists(entry.path() / "manifest.json"));
    return found;
}

// An edit saved for recovery every second survives SIGKILL: the next start offers it, "yes" brings
// it back marked modified; a script that ends with that work unsaved keeps it again and exits 4;
// once saved, a clean exit leaves no session behind.
TEST(OrvaneScript, WorkOfAKilledEditorComesBackMarkedModified) {
    Session session;
    fs::create_directories(session.ConfigFile().parent_path());
    // RecoverySeconds=1 makes the editor save recovery data every second, so the wait below is
    // short.
    std::ofstream(session.ConfigFile()) << "[Ed]\nRecoverySeconds=1\n";
    {
        const fs::path script = session.dir() / "recovery_edit.txt";
        // The script is copied unchanged, without placeholder substitution. The child is started
        // directly rather than through Raw, because Raw waits for exit while this test needs the
        // pid to kill the editor.
        fs::copy_file(fs::path(ORV_SOURCE_DIR) / "app/test/scripts/recovery_edit.txt", script);
        Child editor({ORVANE_EXE, "--script", script.string()},
                     {{"XDG_CONFIG_HOME", (session.dir() / "config").string()},
                      {"XDG_STATE_HOME", (session.dir() / "state").string()}});
        ASSERT_GT(editor.pid, 0);
        const auto saved = [&] {
            for (const auto& [folder, manifest] : RecoverySessions(session))
                if (manifest) return true;
            return false;
        };
        // The test polls every 100 ms for up to 1200 tries, about 120 s, until a session folder
        // holds a manifest.
        for (int i = 0; i < 1200 && !saved(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(saved()) << editor.stderrText;
        // SIGKILL gives the editor no chance to clean up, so its recovery session is left behind.
        kill(editor.pid, SIGKILL);
        EXPECT_EQ(editor.Wait(), -1);
    }

    Session::Run run = session.Script("recovery_restore.txt");
    // Exit code 4 means the script ended with the recovered work still unsaved.
    EXPECT_EQ(run.code, 4) << run.stderrText;
    const QJsonObject restored = ReadJson(session.dir() / "restored.json");
    const std::vector<QString> log = Strings(restored["prompter"].toArray());
    ASSERT_FALSE(log.empty()) << run.stderrText;
    // The first prompter entry must be the recovery question.
    EXPECT_TRUE(log[0].startsWith("message|Orvane Dorur|Orvane Dorur did not close normally. Recover the work saved at "))
        << log[0].toStdString();
    EXPECT_TRUE(restored["documents"].toObject()["modified"].toBool());
    EXPECT_EQ(restored["title"].toString(), "Untitled* - Orvane Dorur 2.0b");
    // The killed editor's session went once the work was safe in the new one, which exit 4 kept.
    ASSERT_EQ(RecoverySessions(session).size(), 1u);
    EXPECT_TRUE(RecoverySessions(session)[0].second);

    run = session.Script("recovery_save.txt");
    EXPECT_EQ(run.code, 0) << run.stderrText;
    const auto records = SceneRecords(session.dir() / "back.x2");
    // A record at kFirstCameraBlock + 1 shows that a camera beyond the first was saved.
    EXPECT_TRUE(records.count(scene::kFirstCameraBlock + 1)) << "the new camera is missing";
    EXPECT_FALSE(ReadJson(session.dir() / "saved.json")["documents"].toObject()["modified"].toBool());
    // After the work is saved and the editor exits cleanly, no recovery session remains.
    EXPECT_TRUE(RecoverySessions(session).empty());
}

// `orvtool scene|project FILE` as JSON.
QJsonObject Listing(const char* command, const fs::path& file) {
    // Output goes to stderr as in the scene listing above. EXPECT is used because a helper that
    // returns a value cannot use ASSERT; a failure yields an empty object.
    Child listing({"sh", "-c", std::string(ORVTOOL) + " " + command + " " + file.string() + " 1>&2"});
    EXPECT_EQ(listing.Wait(), 0) << listing.stderrText;
    return QJsonDocument::fromJson(QByteArray::fromStdString(listing.stderrText)).object();
}

QStringList TreeTexts(const QJsonArray& items) {
    QStringList texts;
    for (const QJsonValue& item : items) texts << item.toObject()["text"].toString();
    return texts;
}

TEST(OrvaneScript, APanelTourIsSavedStepByStepAndUndoneToTheStartingScene) {
    Session session;
    const Session::Run run = session.Script("panels_tour.txt", {}, {}, {{"ORV_HISTORY_AUDIT", "1"}});
    ASSERT_EQ(run.code, 0) << run.stderrText;
    const fs::path dir = session.dir();

    const QJsonObject tour = ReadJson(dir / "tour.json");
    // The tour must record 15 history steps.
    EXPECT_EQ(tour["history"].toObject()["texts"].toArray().size(), 15);
    EXPECT_EQ(TreeTexts(tour["tree"].toArray()), QStringList({"Project", "Scene", "Lights", "Cameras", "Textures"}));
    EXPECT_EQ(tour["panel"].toObject()["dialog"].toInt(), 176);
    const QJsonObject picker = tour["picker"].toObject();
    EXPECT_EQ(picker["target"].toString(), "colorTarget");
    EXPECT_EQ(picker["which"].toInt(), 1);
    EXPECT_EQ(picker["rgba"].toArray(), QJsonArray({255, 0, 0, 255}));

    const QJsonObject scene = Listing("scene", dir / "tour.x2");
    const QJsonObject camera = scene["cameras"].toArray()[0].toObject();
    EXPECT_DOUBLE_EQ(camera["lens"].toObject()["far"].toDouble(), 100.5);
    EXPECT_EQ(camera["output"].toObject()["size"].toInt(), 128);
    EXPECT_TRUE(camera["output"].toObject()["renderToTexture"].toBool());
    const QJsonObject header = scene["header"].toObject();
    EXPECT_DOUBLE_EQ(header["speed"].toDouble(), 2.0);
    EXPECT_TRUE(header["applyFog"].toBool());
    EXPECT_DOUBLE_EQ(header["fogEnd"].toDouble(), 151.0);
    const QJsonObject light = scene["lights"].toArray()[0].toObject();
    EXPECT_EQ(light["type"].toInt(), 3);
    EXPECT_DOUBLE_EQ(light["range"].toDouble(), 50.0);
    EXPECT_EQ(light["diffuse"].toArray(), QJsonArray({1, 0, 0, 1}));
    EXPECT_EQ(Listing("project", dir / "tour.p3")["title"].toString(), "Tour");

    // Delete took the inactive camera and left the active one.
    const QJsonArray roots = ReadJson(dir / "menus.json")["tree"].toArray();
    // roots[3] is the fourth root, which is "Cameras" in the order checked above.
    EXPECT_EQ(TreeTexts(roots[3].toObject()["children"].toArray()), QStringList({"Default Cam"}));

    const auto reset = SceneRecords(dir / "reset.x2");
    ASSERT_FALSE(reset.empty());
    EXPECT_TRUE(SceneRecords(dir / "undone.x2") == reset) << "undone.x2 differs from reset.x2";
}

TEST(OrvaneScript, ThePanelsScreenshotShowsTheDemoWithACameraAndThePicker) {
    Session session;
    const std::string screen = std::string(ORV_BINARY_DIR) + "/screens/panels.png";
    const std::string demo = std::string(ORV_MEDIA_DIR) + "/demo/demo.p3";
    const Session::Run run = session.Script("panels_screenshot.txt", {{"SCREEN", screen}}, {demo});
    ASSERT_EQ(run.code, 0) << run.stderrText;
    EXPECT_EQ(QImage(QString::fromStdString(screen)).size(), QSize(1280, 800));
    const QJsonObject shot = ReadJson(session.dir() / "shot.json");
    // The checks expect a different dialog number here than in the tour, and the picker left
    // visible.
    EXPECT_EQ(shot["panel"].toObject()["dialog"].toInt(), 14400);
    EXPECT_TRUE(shot["picker"].toObject()["visible"].toBool());
}

}  // namespace
}  // namespace orv::app

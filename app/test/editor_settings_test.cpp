// app/test/editor_settings_test.cpp
#include "app/editor_settings.h"

#include <QSettings>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "project/project.h"

namespace orv::app {
namespace {

namespace fs = std::filesystem;

// The user's store lives under a configuration folder of this run only; Qt reads the folder
// once, so it is set before any test.
class FreshConfigHome : public ::testing::Environment {
public:
    // The third argument 1 makes this run's folder replace any inherited XDG_CONFIG_HOME. Google
    // Test runs global environments' SetUp before the first test, so a default-constructed
    // EditorSettings resolves its store under this folder.
    void SetUp() override { setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
    static const fs::path& path() { return dir_.path(); }

private:
    // Being static inline, the folder is shared by the whole run and lives until the program
    // exits, so path() stays valid for every test.
    static inline testing::TempDir dir_;
};
// Google Test takes ownership of the environment. The pointer is kept only so the registration
// runs during static initialisation, before the tests start.
[[maybe_unused]] const auto* const kConfigHome = ::testing::AddGlobalTestEnvironment(new FreshConfigHome);

class EditorSettingsTest : public ::testing::Test {
protected:
    // Each test gets its own TempDir, so editor.conf is absent when a test begins.
    QString Path() const { return QString::fromStdString((dir_ / "editor.conf").string()); }
    // The raw store, as another program would read it.
    QVariant Stored(const char* key) const { return QSettings(Path(), QSettings::IniFormat).value(key); }
    // The QSettings is destroyed when Store returns, which writes the values to disk before an
    // EditorSettings opens the same file.
    void Store(std::initializer_list<std::pair<const char*, QVariant>> values) const {
        QSettings s(Path(), QSettings::IniFormat);
        for (const auto& [key, value] : values) s.setValue(key, value);
    }

    testing::TempDir dir_;
};

// No file exists yet, so Load leaves every field at its default. The green channel 180/255 is the
// one later stored as the integer 180.
TEST_F(EditorSettingsTest, AnEmptyStoreGivesTheDefaults) {
    EditorSettings settings(Path());
    settings.Load();
    EXPECT_EQ(settings.boxMask, 7);
    EXPECT_FALSE(settings.useGrid);
    EXPECT_EQ(settings.gridSize, 100.0f);
    EXPECT_EQ(settings.gridCount, 30);
    EXPECT_EQ(settings.gridDist, 15.0f);
    EXPECT_EQ(settings.gridColor, (math::ColorValue{0, 180 / 255.0f, 0, 0}));
    EXPECT_EQ(settings.directories, persist::MediaFolders{}.mediaDirectories);
    EXPECT_EQ(settings.recentFiles, (std::array<std::string, kRecentFileCount>{}));
    EXPECT_TRUE(settings.barState.isEmpty());
    EXPECT_EQ(settings.recoverySeconds, 60);
}

TEST_F(EditorSettingsTest, EveryValueSurvivesSaveAndLoad) {
    // The explicit length 8 keeps the embedded zero byte, which a C-string length would cut off,
    // so the round trip of barState is checked on binary data.
    const QByteArray layout("\x00\xff\x01state", 8);
    {
        EditorSettings settings(Path());
        settings.boxMask = 5;
        settings.useGrid = true;
        settings.gridSize = 250.0f;
        settings.gridCount = 12;
        settings.gridDist = 40.0f;
        settings.gridColor = {51 / 255.0f, 1.0f, 0.0f, 0.0f};
        // Every slot is cleared first, so the read-back array differs from the defaults in all but
        // slot 3.
        settings.directories = {};
        settings.directories[3] = "/media/textures/";
        // "one" is added before "two", and the check at the bottom expects newest first.
        settings.AddRecentFile("/a/one.x2");
        settings.AddRecentFile("/a/two.p3");
        settings.barState = layout;
        settings.barGeometry = "geometry";
        // Zero is distinct from the default of 60, so a load that fell back to the default would
        // be caught.
        settings.recoverySeconds = 0;
        // The block ends here, so the writer is destroyed and a fresh object reads only what
        // reached the file.
        ASSERT_TRUE(settings.Save());
    }
    EditorSettings read(Path());
    read.Load();
    EXPECT_EQ(read.boxMask, 5);
    EXPECT_TRUE(read.useGrid);
    EXPECT_EQ(read.gridSize, 250.0f);
    EXPECT_EQ(read.gridCount, 12);
    EXPECT_EQ(read.gridDist, 40.0f);
    EXPECT_EQ(read.gridColor, (math::ColorValue{51 / 255.0f, 1.0f, 0.0f, 0.0f}));
    std::array<std::string, persist::kMediaDirectoryCount> dirs{};
    dirs[3] = "/media/textures/";
    EXPECT_EQ(read.directories, dirs);
    // "/a/two.p3" was added last and so sits in slot 0; the two unused slots read back as empty
    // strings.
    EXPECT_EQ(read.recentFiles, (std::array<std::string, kRecentFileCount>{"/a/two.p3", "/a/one.x2", "", ""}));
    EXPECT_EQ(read.barState, layout);
    EXPECT_EQ(read.barGeometry, "geometry");
    EXPECT_EQ(read.recoverySeconds, 0);
}

// The raw INI values are read through a separate QSettings, so this checks the stored forms rather
// than what Load makes of them.
TEST_F(EditorSettingsTest, WrittenValuesAreTheStoredForms) {
    EditorSettings settings(Path());
    settings.boxMask = 3;
    settings.useGrid = true;
    settings.gridSize = 99.9f;
    settings.gridDist = -7.5f;
    settings.gridColor = {0.0f, 0.5f, 1.5f, 0.25f};
    settings.directories[0] = "";
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(Stored("Ed/Box").toInt(), 3);
    EXPECT_EQ(Stored("Ed/UseGrid").toInt(), 1);
    // 99.9 becomes 99, so grid sizes are truncated, not rounded.
    EXPECT_EQ(Stored("Ed/GridSize").toInt(), 99);   // truncated
    // -7.5 becomes -7: truncation goes toward zero, not down.
    EXPECT_EQ(Stored("Ed/GridDist").toInt(), -7);   // toward zero
    EXPECT_EQ(Stored("Ed/GridColorR").toInt(), 0);
    // 0.5 × 255 = 127.5 is stored as 128, and 1.5 × 255 is stored as 255, so colour channels are
    // rounded and capped at a byte. Only the R, G and B keys are checked.
    EXPECT_EQ(Stored("Ed/GridColorG").toInt(), 128);
    EXPECT_EQ(Stored("Ed/GridColorB").toInt(), 255);
    // An emptied slot is still written as an empty string. Slot 1 keeps its default, and slot 19
    // exists, so all slots are written.
    EXPECT_EQ(Stored("Dirs/0").toString(), "");
    EXPECT_EQ(Stored("Dirs/1").toString(), "Objects/");
    EXPECT_TRUE(Stored("Dirs/19").isValid());
    // No recent file was added, so no recent-file key appears.
    EXPECT_FALSE(Stored("Recent File List/File1").isValid());
}

TEST_F(EditorSettingsTest, StoredValuesAsRead) {
    struct Case {
        const char* what;
        const char* key;
        QVariant stored;
        std::function<bool(const EditorSettings&)> check;
    };
    // Each case writes one key to an otherwise empty file and checks what Load makes of it; for
    // example, 0x1ff keeps its low byte 0xff, which is 255, or 1.0.
    const Case cases[] = {
        {"a grid size above a byte stays whole", "Ed/GridSize", 300, [](auto& s) { return s.gridSize == 300.0f; }},
        {"a grid count above a byte stays whole", "Ed/GridCount", 1000, [](auto& s) { return s.gridCount == 1000; }},
        {"colour bytes keep their low byte", "Ed/GridColorR", 0x1ff, [](auto& s) { return s.gridColor.r == 1.0f; }},
        {"any non-zero grid switch is on", "Ed/UseGrid", 2, [](auto& s) { return s.useGrid; }},
        {"text that is no number keeps the default", "Ed/Box", "lots", [](auto& s) { return s.boxMask == 7; }},
        {"a negative recovery interval is off", "Ed/RecoverySeconds", -5, [](auto& s) { return s.recoverySeconds == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file keeps a previous case's key from leaking into this one.
        fs::remove(Path().toStdString());
        Store({{c.key, c.stored}});
        EditorSettings settings(Path());
        settings.Load();
        EXPECT_TRUE(c.check(settings));
    }
}

TEST_F(EditorSettingsTest, WrittenFoldersReplaceTheDefaults) {
    {
        EditorSettings settings(Path());
        settings.directories[0] = "";  // "Textures/" removed
        settings.directories[5] = "/srv/media/";
        ASSERT_TRUE(settings.Save());
    }
    EditorSettings read(Path());
    read.Load();
    persist::MediaFolders media;
    // ApplyDirectories copies the loaded slots over a MediaFolders that starts with its defaults.
    // Slot 0 stays empty, which shows that a saved empty string overrides a default.
    read.ApplyDirectories(media);
    EXPECT_EQ(media.mediaDirectories[0], "");
    EXPECT_EQ(media.mediaDirectories[1], "Objects/");
    EXPECT_EQ(media.mediaDirectories[5], "/srv/media/");

    // One written slot is enough: the unwritten ones are empty, not defaults.
    fs::remove(Path().toStdString());
    // Only Dirs/2 is present in this file.
    Store({{"Dirs/2", "/only/"}});
    EditorSettings partial(Path());
    partial.Load();
    EXPECT_EQ(partial.directories[0], "");
    EXPECT_EQ(partial.directories[2], "/only/");
}

TEST_F(EditorSettingsTest, RecentFilesKeepTheNewestFourOnce) {
    EditorSettings settings(Path());
    // Traced: a, b, c and d give d c b a; the second b moves to the front, giving b d c a; e
    // pushes out a, giving e b d c; the empty path changes nothing.
    for (const char* path : {"a", "b", "c", "d", "b", "e", ""}) settings.AddRecentFile(path);
    EXPECT_EQ(settings.recentFiles, (std::array<std::string, kRecentFileCount>{"e", "b", "d", "c"}));

    // Gaps in the stored list close up.
    fs::remove(Path().toStdString());
    // Only File2 and File4 are present; Load packs them into slots 0 and 1 in order.
    Store({{"Recent File List/File2", "/x.x2"}, {"Recent File List/File4", "/y.p3"}});
    EditorSettings read(Path());
    read.Load();
    EXPECT_EQ(read.recentFiles, (std::array<std::string, kRecentFileCount>{"/x.x2", "/y.p3", "", ""}));
}

// SetSaverMode is global state and must be switched off again before the test ends, or later tests
// would neither read nor write.
TEST_F(EditorSettingsTest, SaverModeNeitherReadsNorWrites) {
    Store({{"Ed/Box", 1}});
    project::SetSaverMode(true);
    EditorSettings settings(Path());
    settings.Load();
    // The stored Box value of 1 is ignored, and the default 7 remains.
    EXPECT_EQ(settings.boxMask, 7);
    settings.gridCount = 5;
    // Save reports success even though it writes nothing in this mode.
    EXPECT_TRUE(settings.Save());
    project::SetSaverMode(false);
    // Ed/Box still reads 1, so Save did not rewrite the file at all.
    EXPECT_FALSE(Stored("Ed/GridCount").isValid());
    EXPECT_EQ(Stored("Ed/Box").toInt(), 1);
}

TEST_F(EditorSettingsTest, TheUserStoreIsTheApplicationsFileInTheConfigFolder) {
    {
        // With no path given, the store is the application's file under the XDG_CONFIG_HOME that
        // FreshConfigHome set.
        EditorSettings settings;
        settings.gridCount = 44;
        ASSERT_TRUE(settings.Save());
    }
    const fs::path file = FreshConfigHome::path() / "Tessivar" / "OrvaneDorurV2.conf";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(QSettings(QString::fromStdString(file.string()), QSettings::IniFormat).value("Ed/GridCount").toInt(), 44);
    EditorSettings read;
    read.Load();
    EXPECT_EQ(read.gridCount, 44);
}

TEST_F(EditorSettingsTest, TheDisplayTakesTheGridAndOutlines) {
    EditorSettings settings(Path());
    // Mask 3 sets the two low bits; the checks below expect camera symbols to be among them and
    // light symbols not.
    settings.boxMask = 3;
    settings.useGrid = true;
    settings.gridSize = 64;
    settings.gridCount = 8;
    settings.gridDist = 4;
    settings.gridColor = {0.0f, 0.5f, 0.0f, 1.0f};
    // Display copies the grid values unchanged, with none of the integer truncation that Save
    // applies.
    const render::EditorDisplay d = settings.Display();
    EXPECT_FALSE(d.Shows(render::DisplayFlag::LightSymbols));
    EXPECT_TRUE(d.Shows(render::DisplayFlag::CameraSymbols));
    EXPECT_TRUE(d.useGrid);
    EXPECT_EQ(d.gridSize, 64.0f);
    EXPECT_EQ(d.gridCount, 8);
    EXPECT_EQ(d.gridDist, 4.0f);
    EXPECT_EQ(d.gridColor, settings.gridColor);
}

}  // namespace
}  // namespace orv::app

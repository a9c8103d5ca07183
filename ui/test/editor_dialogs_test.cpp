// ui/test/editor_dialogs_test.cpp
#include "ui/editor_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app/editor_settings.h"
#include "app/test/test_application.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "ui/texture_viewer.h"

namespace orv::ui {
namespace {

// Every widget test calls this first to get the shared QApplication; the pure conversion test
// below needs none.
QApplication& App() { return app::test::TestApplication<QApplication>(); }

template <typename Widget>
Widget* Control(QWidget& dialog, const char* name) {
    // A missing control records a failure naming it, and the pointer returned is then null.
    Widget* widget = dialog.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(GridDialog, EditsTheSettingsAndStoresTheColourAsBytes) {
    App();
    QTemporaryDir dir;
    const QString conf = dir.filePath("editor.conf");
    app::EditorSettings settings(conf);
    platform::ScriptedPrompter prompter;
    int changes = 0;
    app::CommandDispatcher dispatcher;
    QMainWindow frame;
    // The callback counts each change the dialog makes to the settings.
    RegisterDialogCommands(dispatcher, frame, settings, prompter, [&changes] { ++changes; });

    ASSERT_TRUE(dispatcher.Run(app::cmd::kSetupGrid));
    // A second run while the dialog is open makes no new one, as the count below checks.
    ASSERT_TRUE(dispatcher.Run(app::cmd::kSetupGrid));  // one dialog at a time
    const QList<GridDialog*> open = frame.findChildren<GridDialog*>();
    ASSERT_EQ(open.size(), 1);
    GridDialog& dialog = *open.front();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Control<QLineEdit>(dialog, "d153.c1053")->text(), "100");
    EXPECT_EQ(Control<QLineEdit>(dialog, "d153.c1054")->text(), "30");

    // The checkbox writes the setting at once, unlike the text fields, which wait for Apply or OK.
    Control<QCheckBox>(dialog, "d153.c1020")->click();  // at once
    EXPECT_TRUE(settings.useGrid);
    prompter.Answer("0,0.5,0");
    Control<QPushButton>(dialog, "d153.c1062")->click();
    // The prompter's log records the prompt's kind, its title and the colour offered before the
    // answer. The answer then sets green to 0.5.
    EXPECT_EQ(prompter.Log().back(), "color|Grid Color|0,0.705882,0");
    EXPECT_FLOAT_EQ(settings.gridColor.g, 0.5f);

    Control<QLineEdit>(dialog, "d153.c1053")->setText("250");
    // The count field takes "12.7" as 12, dropping the fraction.
    Control<QLineEdit>(dialog, "d153.c1054")->setText("12.7");  // truncated
    EXPECT_EQ(settings.gridSize, 100.0f);  // edits wait for Apply or OK
    Control<QLineEdit>(dialog, "d153.c1053")->setText("wide");
    // Apply reads each field on its own: the unreadable size keeps 100, while the count from the
    // same press becomes 12.
    Control<QPushButton>(dialog, "d153.c1106")->click();
    EXPECT_EQ(settings.gridSize, 100.0f);  // unreadable: kept
    EXPECT_EQ(settings.gridCount, 12);
    Control<QLineEdit>(dialog, "d153.c1053")->setText("250");
    Control<QPushButton>(dialog, "d153.c1265")->click();
    EXPECT_EQ(settings.gridSize, 250.0f);
    // Typing counts as no change; only the four presses that wrote the settings do.
    EXPECT_EQ(changes, 4);  // checkbox, colour, Apply, OK
    QCoreApplication::processEvents();

    ASSERT_TRUE(settings.Save());
    QSettings stored(conf, QSettings::IniFormat);
    // The colour is stored as a byte: 0.5 x 255 = 127.5, kept as 128.
    EXPECT_EQ(stored.value("Ed/GridColorG").toInt(), 128);
    EXPECT_EQ(stored.value("Ed/UseGrid").toInt(), 1);
}

class DirectoriesDialogTest : public ::testing::Test {
protected:
    // The fixture makes a program folder and a "library" folder holding "stone.bmp" with the two
    // bytes "BM", which no folder in the table reaches yet.
    void SetUp() override {
        App();
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        folders.programFolder = root + "program/";
        std::filesystem::create_directories(folders.programFolder);
        std::filesystem::create_directories(root + "library");
        std::ofstream(root + "library/stone.bmp") << "BM";
    }

    QTemporaryDir dir;
    std::string root;
    persist::MediaFolders folders;
    platform::ScriptedPrompter prompter;
};

TEST_F(DirectoriesDialogTest, AddedFolderServesItsFilesAndRemoveEmptiesTheSlot) {
    DirectoriesDialog dialog(folders, prompter);
    auto* tree = Control<QTreeWidget>(dialog, "d193.c1200");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "A list of directories to find project files");
    // Before anything is added, the tree lists the two default folders.
    ASSERT_EQ(tree->topLevelItemCount(), 2);  // "Textures/", "Objects/"
    EXPECT_FALSE(persist::FindMediaFile(folders, "stone.bmp"));

    prompter.Answer(root + "library");
    Control<QPushButton>(dialog, "d193.c3")->click();
    // The new folder takes slot 2, the first free one after the two defaults, and gains a trailing
    // slash.
    EXPECT_EQ(folders.mediaDirectories[2], root + "library/");
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(persist::FindMediaFile(folders, "stone.bmp"), root + "library/stone.bmp");

    // An empty answer stands for a cancelled browser.
    prompter.Answer("");  // a cancelled browser adds nothing
    Control<QPushButton>(dialog, "d193.c3")->click();
    EXPECT_EQ(tree->topLevelItemCount(), 3);

    tree->setCurrentItem(tree->topLevelItem(0));
    Control<QPushButton>(dialog, "d193.c4")->click();
    // Remove empties its slot rather than shifting the others: the remaining item still carries
    // slot 1 in its UserRole data.
    EXPECT_EQ(folders.mediaDirectories[0], "");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);

    // "other" is never created on disk and is still added.
    prompter.Answer(root + "other");  // the freed first slot takes the next folder
    Control<QPushButton>(dialog, "d193.c3")->click();
    EXPECT_EQ(folders.mediaDirectories[0], root + "other/");
}

TEST_F(DirectoriesDialogTest, AFullTableAsksNothing) {
    // Every slot gets a name, so Add has nowhere to put a folder.
    for (size_t i = 0; i < folders.mediaDirectories.size(); ++i) folders.mediaDirectories[i] = "d" + std::to_string(i) + "/";
    DirectoriesDialog dialog(folders, prompter);
    Control<QPushButton>(dialog, "d193.c3")->click();
    // With no free slot, the browser is never opened, so the prompter logs nothing; the tree lists
    // all 20 slots.
    EXPECT_TRUE(prompter.Log().empty());
    EXPECT_EQ(Control<QTreeWidget>(dialog, "d193.c1200")->topLevelItemCount(), 20);
}

TEST(TextureViewer, ConvertsEachPlainFormatAndHonoursThePitch) {
    struct Case {
        const char* name;
        gfx::Format format;
        uint32_t width, height, pitch;
        std::vector<uint8_t> firstPixel;  // the rest are zero
        QRgb expected;                     // the first pixel shown; 0 = nothing shown
    };
    // A row of 32 pixels at 4 bytes fills a pitch of 128 exactly, while 33 pixels need 132 and get
    // 160 with padding. The 16-bit pixels are little-endian: 0xF800 is full red in R5G6B5, 0x03E0
    // is full green in X1R5G5B5, and 0xF00F is full alpha and blue in A4R4G4B4. The null cases are
    // a compressed format, a width of 31, and a pitch of 100, below the 128 a row needs.
    const Case cases[] = {
        {"A8R8G8B8", gfx::Format::A8R8G8B8, 32, 32, 128, {0x30, 0x20, 0x10, 0x80}, qRgb(0x10, 0x20, 0x30)},
        {"X8R8G8B8 padded", gfx::Format::X8R8G8B8, 33, 32, 160, {0x30, 0x20, 0x10, 0x00}, qRgb(0x10, 0x20, 0x30)},
        {"R5G6B5 padded", gfx::Format::R5G6B5, 32, 40, 80, {0x00, 0xF8}, qRgb(255, 0, 0)},
        {"X1R5G5B5", gfx::Format::X1R5G5B5, 32, 32, 64, {0xE0, 0x03}, qRgb(0, 255, 0)},
        {"A4R4G4B4", gfx::Format::A4R4G4B4, 32, 32, 64, {0x0F, 0xF0}, qRgb(0, 0, 255)},
        {"DXT1", gfx::Format::Dxt1, 32, 32, 64, {}, 0},
        {"too narrow", gfx::Format::A8R8G8B8, 31, 64, 124, {}, 0},
        {"pitch below a row", gfx::Format::A8R8G8B8, 32, 32, 100, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bits(size_t(c.pitch) * c.height, 0);
        std::copy(c.firstPixel.begin(), c.firstPixel.end(), bits.begin());
        // A marker in the second row's first pixel: a reader that ignores the pitch misses it.
        const uint32_t bpp = gfx::IsCompressed(c.format) ? 0 : gfx::RowPitch(c.format, 1);
        if (bpp) std::copy(c.firstPixel.begin(), c.firstPixel.end(), bits.begin() + c.pitch);
        const QImage image = TextureViewerImage(c.format, c.width, c.height, bits.data(), c.pitch);
        if (c.expected == 0) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_EQ(image.size(), QSize(int(c.width), int(c.height)));
        // Alpha is masked off because only the colour is compared. Pixel (1, 0) staying black
        // shows that each pixel takes only its own bytes.
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, c.expected & 0xFFFFFF);
        EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFF, c.expected & 0xFFFFFF);
        EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, 0u);
    }
}

// A 48 x 40 texture shows the viewer at that size; after the 16 x 16 one, the viewer is hidden and
// 64 x 64.
TEST(TextureViewer, ShowsATextureAtItsSizeAndHidesWhatItCannotShow) {
    App();
    gfx::NullDevice device;
    QWidget viewer(nullptr, Qt::Tool);
    auto big = device.CreateTexture(48, 40, 1, 0, gfx::Format::X8R8G8B8);
    ASSERT_TRUE(big);
    ShowTexture(viewer, **big);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.size(), QSize(48, 40));
    auto small = device.CreateTexture(16, 16, 1, 0, gfx::Format::X8R8G8B8);
    ASSERT_TRUE(small);
    ShowTexture(viewer, **small);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(viewer.size(), QSize(64, 64));
}

}  // namespace
}  // namespace orv::ui

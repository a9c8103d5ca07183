// ui/test/ui_widgets_test.cpp
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRadioButton>

#include "ui/device_chooser_dialog.h"
#include "ui/qt_prompter.h"

namespace orv::ui {
namespace {

// Each "name|pattern" pair becomes one Qt filter joined by ";;"; a name that already holds its
// pattern in parentheses is kept as it is, otherwise the pattern is appended with ';' turned into
// spaces. Empty input gives an empty filter.
TEST(QtFilter, StoredFiltersBecomeQtFilters) {
    EXPECT_EQ(QtFilter("Scene files (*.x2)|*.x2|All files (*.*)|*.*||").toStdString(),
              "Scene files (*.x2);;All files (*.*)");
    EXPECT_EQ(QtFilter("Images|*.bmp;*.jpg;*.png||").toStdString(), "Images (*.bmp *.jpg *.png)");
    EXPECT_EQ(QtFilter("").toStdString(), "");
}

// One adapter with two modes, 1024 × 768 and 1280 × 1024, and two device types, both rendering
// X8R8G8B8, one of them marked Reference.
render::Enumeration TwoModes() {
    render::DeviceTypeCaps hal, ref;
    hal.renderFormats = ref.renderFormats = {render::Format::X8R8G8B8};
    ref.type = render::DeviceType::Reference;
    const render::AdapterSource a{"llvmpipe", {1280, 1024, render::Format::X8R8G8B8},
                                  {{1024, 768, render::Format::X8R8G8B8}, {1280, 1024, render::Format::X8R8G8B8}},
                                  {hal, ref}};
    return render::EnumerateDevices({&a, 1}, {}, {});
}

TEST(DeviceChooserDialog, ShowsTheListsAndKeepsWindowAndMultisampleHidden) {
    int argc = 1;
    char name[] = "ui_widgets_test";
    char* argv[] = {name, nullptr};
    // The test builds its own QApplication from a one-entry argv.
    QApplication app(argc, argv);
    render::Enumeration e = TwoModes();
    render::DeviceChooser chooser(e, true);
    DeviceChooserDialog dialog(chooser);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Select Rendering Device");
    QStringList labels;
    for (QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"&Adapter:", "&Device:", "&Resolution:", "&Multisample Type:"}) {
        EXPECT_TRUE(labels.contains(text)) << text;
    }
    // Every radio button in the dialog stays hidden.
    for (QRadioButton* r : dialog.findChildren<QRadioButton*>()) EXPECT_FALSE(r->isVisible());
    EXPECT_EQ(dialog.Devices()->count(), 2);
    EXPECT_EQ(dialog.Resolutions()->itemText(1).toStdString(), "1280 x 1024 x 32");
    EXPECT_FALSE(dialog.Resolutions()->isEnabled());  // windowed at opening
    // Choosing index 1 sets the chooser's mode to 1 and enables the resolution list.
    dialog.Resolutions()->setCurrentIndex(1);
    EXPECT_EQ(chooser.Mode(), 1u);
    EXPECT_TRUE(dialog.Resolutions()->isEnabled());  // every change selects full screen
    // Accept writes the chosen mode into the first device of the first adapter.
    EXPECT_TRUE(chooser.Accept(e));
    EXPECT_EQ(e.adapters[0].devices[0].currentMode, 1u);
}

}  // namespace
}  // namespace orv::ui

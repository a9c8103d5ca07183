// ui/editor_dialogs.h
#pragma once

#include <QDialog>
#include <functional>

#include "app/editor_commands.h"
#include "persist/media_lookup.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace orv::app {
class EditorSettings;
}
namespace orv::platform {
class Prompter;
}

namespace orv::ui {

// Dialog ids; every control's objectName is "d<dialog>.c<control id>".
enum class DialogId : int { About = 100, Grid = 153, Directories = 193 };

// The ground grid's settings (modeless): "Enable Grid" takes effect at once, the size and density
// edits on "Apply" or "OK", the colour swatch opens the colour dialog. `changed` runs after every
// change so the viewport draws the new grid.
class GridDialog : public QDialog {
public:
    GridDialog(app::EditorSettings& settings, platform::Prompter& prompter, std::function<void()> changed,
               QWidget* parent = nullptr);

    // Reads both edits into the settings (an unreadable edit keeps its value) and rebuilds the grid.
    void Apply();

private:
    void PaintSwatch();

    app::EditorSettings& settings_;
    platform::Prompter& prompter_;
    std::function<void()> changed_;
    QCheckBox* enable_;
    QLineEdit* size_;
    QLineEdit* density_;
    QPushButton* swatch_;
};

// The media folders searched for a file (modal, no cancel): each change goes into `folders` at
// once. "Add New" asks for a folder and puts it into the first empty slot (a cancelled browser or
// full table adds nothing); "Remove" empties the selected item's slot.
class DirectoriesDialog : public QDialog {
public:
    DirectoriesDialog(persist::MediaFolders& folders, platform::Prompter& prompter, QWidget* parent = nullptr);

    void AddNew();
    void RemoveSelected();

private:
    void Rebuild();

    persist::MediaFolders& folders_;
    platform::Prompter& prompter_;
    QTreeWidget* tree_;
};

// The program's name and version with an "OK" button.
class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

// Registers "Setup Grid" (the grid dialog unless it is already open), "Directories" (on the media
// lookup's folders) and "About". The dialogs are children of `parent` and never block the caller:
// the modal ones are application-modal windows, so scripts and tests drive them like the user.
void RegisterDialogCommands(app::CommandDispatcher& dispatcher, QWidget& parent, app::EditorSettings& settings,
                            platform::Prompter& prompter, std::function<void()> displayChanged);

}  // namespace orv::ui

// ui/editor_dialogs.cpp
#include "ui/editor_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/editor_settings.h"
#include "platform/prompter.h"

namespace orv::ui {

namespace {

constexpr const char* kProgramTitle = "Orvane Dorur 2.0b";
constexpr const char* kDirectoriesCaption = "A list of directories to find project files";

// Sets the objectName that scripts and tests look up. For example, the Grid dialog's checkbox 1020
// becomes "d153.c1020".
template <typename Widget>
Widget* Named(Widget* widget, DialogId dialog, int control) {
    widget->setObjectName(QString("d%1.c%2").arg(int(dialog)).arg(control));
    return widget;
}

// A folder as the media lookup keeps it: ending with a separator.
std::string AsFolder(std::string path) {
    // Appends "/" only when the path has no trailing separator: "media" becomes "media/", while
    // "media\" is kept as is. An empty string stays empty, so an empty slot stays free.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path;
}

}  // namespace

GridDialog::GridDialog(app::EditorSettings& settings, platform::Prompter& prompter, std::function<void()> changed,
                       QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter), changed_(std::move(changed)) {
    // The dialog itself is named "d153", without a control part.
    setObjectName(QString("d%1").arg(int(DialogId::Grid)));
    setWindowTitle("Grid");
    enable_ = Named(new QCheckBox("Enable Grid"), DialogId::Grid, 1020);
    size_ = Named(new QLineEdit, DialogId::Grid, 1053);
    density_ = Named(new QLineEdit, DialogId::Grid, 1054);
    swatch_ = Named(new QPushButton, DialogId::Grid, 1062);
    swatch_->setFixedSize(48, 20);
    auto* apply = Named(new QPushButton("Apply"), DialogId::Grid, 1106);
    auto* ok = Named(new QPushButton("OK"), DialogId::Grid, 1265);

    auto* form = new QFormLayout;
    form->addRow(enable_);
    form->addRow("Grid Size", size_);
    form->addRow("Grid Density", density_);
    form->addRow("Grid Color", swatch_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The controls start from the current settings; the size is shown as a double so its float
    // value prints without float formatting.
    enable_->setChecked(settings_.useGrid);
    size_->setText(QString::number(double(settings_.gridSize)));
    density_->setText(QString::number(settings_.gridCount));
    PaintSwatch();

    // The checkbox writes straight into the settings, unlike the two edits, which wait for Apply.
    connect(enable_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.useGrid = on;
        if (changed_) changed_();
    });
    // ChooseColor returns an empty optional on cancel, which leaves the colour, the swatch and the
    // viewport untouched.
    connect(swatch_, &QPushButton::clicked, this, [this] {
        if (const auto color = prompter_.ChooseColor("Grid Color", settings_.gridColor)) {
            settings_.gridColor = *color;
            PaintSwatch();
            if (changed_) changed_();
        }
    });
    connect(apply, &QPushButton::clicked, this, &GridDialog::Apply);
    // OK applies both edits before closing. When ShowOnce created the dialog, WA_DeleteOnClose
    // makes close() delete it.
    connect(ok, &QPushButton::clicked, this, [this] {
        Apply();
        close();
    });
}

void GridDialog::Apply() {
    bool ok = false;
    const double size = size_->text().toDouble(&ok);
    if (ok && std::isfinite(size)) settings_.gridSize = float(size);
    const double count = density_->text().toDouble(&ok);
    // The count is cut toward zero and clamped to the int32 range before the cast, because
    // converting an out-of-range double to int is undefined. For example, "12.9" gives 12, "-3.7"
    // gives -3 and "1e12" gives 2147483647; NaN and infinity are rejected by isfinite.
    if (ok && std::isfinite(count)) settings_.gridCount = int32_t(std::clamp(std::trunc(count), -2147483648.0, 2147483647.0));
    // Runs even when neither edit parsed, so the viewport redraws after every Apply.
    if (changed_) changed_();
}

void GridDialog::PaintSwatch() {
    const math::ColorValue& c = settings_.gridColor;
    // fromRgbF expects 0..1, so each channel is clamped first: an r of 1.4 becomes 1.0. Only the
    // swatch sees the clamped colour; the setting keeps its value.
    const QColor color = QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                          std::clamp(c.b, 0.0f, 1.0f));
    // name() gives "#rrggbb" for the style sheet.
    swatch_->setStyleSheet(QString("background-color: %1; border: 1px solid black;").arg(color.name()));
}

DirectoriesDialog::DirectoriesDialog(persist::MediaFolders& folders, platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent), folders_(folders), prompter_(prompter) {
    setObjectName(QString("d%1").arg(int(DialogId::Directories)));
    setWindowTitle(kDirectoriesCaption);
    tree_ = Named(new QTreeWidget, DialogId::Directories, 1200);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    auto* add = Named(new QPushButton("Add New"), DialogId::Directories, 3);
    auto* remove = Named(new QPushButton("Remove"), DialogId::Directories, 4);
    auto* ok = Named(new QPushButton("OK"), DialogId::Directories, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tree_, 1);
    layout->addLayout(buttons);
    resize(460, 260);
    connect(add, &QPushButton::clicked, this, &DirectoriesDialog::AddNew);
    connect(remove, &QPushButton::clicked, this, &DirectoriesDialog::RemoveSelected);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    Rebuild();
}

// The free slot is found before the folder browser opens, so a full table returns without
// prompting at all.
void DirectoriesDialog::AddNew() {
    auto& table = folders_.mediaDirectories;
    const auto empty = std::find_if(table.begin(), table.end(), [](const std::string& s) { return s.empty(); });
    if (empty == table.end()) return;
    const std::optional<std::string> folder = prompter_.ChooseFolder(kDirectoriesCaption, folders_.programFolder);
    // A cancelled browser and an empty path both leave the slot empty.
    if (!folder || folder->empty()) return;
    *empty = AsFolder(*folder);
    Rebuild();
}

void DirectoriesDialog::RemoveSelected() {
    // The slot index comes from the row's UserRole data set in Rebuild, not from the row number,
    // which differs when slots have gaps.
    const QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return;
    const int slot = item->data(0, Qt::UserRole).toInt();
    if (slot < 0 || slot >= persist::kMediaDirectoryCount) return;
    // Clearing the string is what frees the slot: Rebuild skips it and AddNew can reuse it.
    folders_.mediaDirectories[size_t(slot)].clear();
    Rebuild();
}

// Lists one row per non-empty slot and stores its slot index. For example, with slots 0 and 2
// filled, rows 0 and 1 carry 0 and 2.
void DirectoriesDialog::Rebuild() {
    tree_->clear();
    for (int slot = 0; slot < persist::kMediaDirectoryCount; ++slot) {
        const std::string& folder = folders_.mediaDirectories[size_t(slot)];
        if (folder.empty()) continue;
        auto* item = new QTreeWidgetItem(tree_, QStringList{QString::fromStdString(folder)});
        item->setData(0, Qt::UserRole, slot);
    }
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QString("d%1").arg(int(DialogId::About)));
    setWindowTitle("About Orvane Dorur");
    auto* text = new QLabel(QString("<b>%1</b><br>Real-time 3D presentations and screen savers.").arg(kProgramTitle));
    auto* ok = Named(new QPushButton("OK"), DialogId::About, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

namespace {

// Shows the one dialog `slot` holds, making it first; application-modal dialogs too never block.
template <typename Make>
void ShowOnce(QPointer<QDialog>& slot, Make make, bool modal) {
    // QPointer becomes null once the dialog is deleted (WA_DeleteOnClose on close), so the next
    // command builds a new one. While it is open, the same dialog is only raised and activated.
    if (!slot) {
        slot = make();
        slot->setAttribute(Qt::WA_DeleteOnClose);
        if (modal) slot->setWindowModality(Qt::ApplicationModal);
    }
    // show() returns at once, unlike exec(); application modality still blocks input to other
    // windows while the command handler returns.
    slot->show();
    slot->raise();
    slot->activateWindow();
}

}  // namespace

void RegisterDialogCommands(app::CommandDispatcher& dispatcher, QWidget& parent, app::EditorSettings& settings,
                            platform::Prompter& prompter, std::function<void()> displayChanged) {
    // The dialogs open at one time; they belong to `parent`, which outlives the handlers' runs.
    struct Open {
        QPointer<QDialog> grid, directories, about;
    };
    // Shared so that every handler's copy of the lambda points to the same three slots, and the
    // slots live as long as the dispatcher keeps any handler.
    auto open = std::make_shared<Open>();
    QWidget* owner = &parent;
    app::EditorSettings* s = &settings;
    platform::Prompter* p = &prompter;
    // The references are held as pointers captured by value. The inner [&] lambda only runs inside
    // ShowOnce during this call, so its reference captures do not outlive the handler's run.
    dispatcher.Register(app::cmd::kSetupGrid, [open, owner, s, p, displayChanged] {
        ShowOnce(open->grid, [&] { return new GridDialog(*s, *p, displayChanged, owner); }, false);
    });
    dispatcher.Register(app::cmd::kDirectories, [open, owner, p] {
        // Each new Directories dialog edits the media lookup's folders returned by
        // persist::Media().
        ShowOnce(open->directories, [&] { return new DirectoriesDialog(persist::Media(), *p, owner); }, true);
    });
    dispatcher.Register(app::cmd::kAbout, [open, owner] {
        ShowOnce(open->about, [&] { return new AboutDialog(owner); }, true);
    });
}

}  // namespace orv::ui

// ui/device_chooser_dialog.cpp
#include "ui/device_chooser_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QSignalBlocker>

namespace orv::ui {
namespace {

// Rebuilds the list with the box's signals blocked, so clearing and refilling does not emit
// currentIndexChanged; otherwise each Fill would call back into the chooser and into Refill from
// inside Refill.
void Fill(QComboBox* box, const std::vector<std::string>& items, uint32_t current) {
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& s : items) box->addItem(QString::fromStdString(s));
    // An index at or past the end is not applied. For example, with 3 names and current 3 (or an
    // empty list), no index is set here.
    if (current < items.size()) box->setCurrentIndex(int(current));
}

}  // namespace

DeviceChooserDialog::DeviceChooserDialog(render::DeviceChooser& chooser, QWidget* parent)
    : QDialog(parent), chooser_(chooser) {
    setWindowTitle("Select Rendering Device");
    auto* grid = new QGridLayout(this);
    adapters_ = new QComboBox(this);
    devices_ = new QComboBox(this);
    modes_ = new QComboBox(this);
    multisample_ = new QComboBox(this);
    adapters_->setObjectName("adapter");
    devices_->setObjectName("device");
    modes_->setObjectName("resolution");
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        return l;
    };
    windowedButton_ = new QRadioButton("Use desktop &window", this);
    fullscreenButton_ = new QRadioButton("&Fullscreen mode:", this);
    multisampleLabel_ = label("&Multisample Type:", multisample_);
    int row = 0;
    grid->addWidget(label("&Adapter:", adapters_), row, 0);
    grid->addWidget(adapters_, row++, 1);
    grid->addWidget(label("&Device:", devices_), row, 0);
    grid->addWidget(devices_, row++, 1);
    grid->addWidget(windowedButton_, row++, 0, 1, 2);
    grid->addWidget(fullscreenButton_, row++, 0, 1, 2);
    grid->addWidget(label("&Resolution:", modes_), row, 0);
    grid->addWidget(modes_, row++, 1);
    grid->addWidget(multisampleLabel_, row, 0);
    grid->addWidget(multisample_, row++, 1);
    // The hidden controls are still filled and checked by Refill, so their state follows the
    // chooser even though the user never sees them.
    for (QWidget* hidden : {static_cast<QWidget*>(windowedButton_), static_cast<QWidget*>(fullscreenButton_),
                            static_cast<QWidget*>(multisampleLabel_), static_cast<QWidget*>(multisample_)}) {
        hidden->hide();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, row, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Each selection goes to the chooser first. Refill then runs because a new adapter or device
    // can change the lists below it; Fill's signal blocker stops these refills from re-entering
    // the handlers.
    connect(adapters_, &QComboBox::currentIndexChanged, [this](int i) {
        chooser_.SelectAdapter(uint32_t(i));
        Refill();
    });
    connect(devices_, &QComboBox::currentIndexChanged, [this](int i) {
        chooser_.SelectDevice(uint32_t(i));
        Refill();
    });
    connect(modes_, &QComboBox::currentIndexChanged, [this](int i) {
        chooser_.SelectMode(uint32_t(i));
        Refill();
    });
    // Fills all lists once from the chooser's current selection before the dialog is shown.
    Refill();
}

void DeviceChooserDialog::Refill() {
    Fill(adapters_, chooser_.AdapterNames(), chooser_.Adapter());
    Fill(devices_, chooser_.DeviceNames(), chooser_.Device());
    Fill(modes_, chooser_.ModeNames(), chooser_.Mode());
    // The multisample list always shows its first entry; nothing here passes a multisample choice
    // to the chooser.
    Fill(multisample_, chooser_.MultisampleNames(), 0);
    windowedButton_->setChecked(chooser_.Windowed());
    fullscreenButton_->setChecked(!chooser_.Windowed());
    modes_->setEnabled(chooser_.ResolutionEnabled());
}

// The dialog lives on the stack for one modal run. Its handlers have already passed every
// selection to the chooser; nothing here restores them on Cancel, which only changes the return
// value.
bool RunDeviceChooserDialog(render::DeviceChooser& chooser) {
    DeviceChooserDialog dialog(chooser);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace orv::ui

// ui/device_chooser_dialog.h
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>

#include "render/device_chooser.h"

namespace orv::ui {

// "Select Rendering Device": adapter, device and resolution lists over a DeviceChooser. The
// window and multisample controls exist but stay hidden: the choice is always full screen.
class DeviceChooserDialog : public QDialog {
public:
    explicit DeviceChooserDialog(render::DeviceChooser& chooser, QWidget* parent = nullptr);

    QComboBox* Adapters() { return adapters_; }
    QComboBox* Devices() { return devices_; }
    QComboBox* Resolutions() { return modes_; }

private:
    void Refill();

    render::DeviceChooser& chooser_;
    QComboBox *adapters_, *devices_, *modes_, *multisample_;
    QRadioButton *windowedButton_, *fullscreenButton_;
    QLabel* multisampleLabel_;
};

// Runs the dialog modally; true for OK.
bool RunDeviceChooserDialog(render::DeviceChooser& chooser);

}  // namespace orv::ui

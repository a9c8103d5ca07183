// render/device_chooser.cpp
#include "render/device_chooser.h"

namespace orv::render {

// Holds a private copy of the enumeration, which the device dialog edits through the Select calls
// and reads through the Name lists; Accept writes the result back. The constructor clamps an
// out-of-range current adapter or device to 0 and records the starting selection for comparison in
// Accept. The Name lists come from the current adapter's devices and the current device's modes.
// Multisampling offers only "none".
DeviceChooser::DeviceChooser(const Enumeration& enumeration, bool windowed) : choice_(enumeration) {
    if (choice_.adapters.empty()) return;
    // E.g. a current adapter of 3 among 2 adapters starts the selection at adapter 0.
    adapter_ = choice_.currentAdapter < choice_.adapters.size() ? choice_.currentAdapter : 0;
    AdapterInfo& a = choice_.adapters[adapter_];
    if (a.currentDevice >= a.devices.size()) a.currentDevice = 0;
    device_ = a.currentDevice;
    mode_ = a.devices[device_].currentMode;
    windowed_ = windowed;
    initialAdapter_ = adapter_;
    initialDevice_ = device_;
    initialMode_ = mode_;
    initialWindowed_ = windowed_;
}

const DeviceInfo& DeviceChooser::CurrentDevice() const { return choice_.adapters[adapter_].devices[device_]; }

std::vector<std::string> DeviceChooser::AdapterNames() const {
    std::vector<std::string> names;
    for (const AdapterInfo& a : choice_.adapters) names.push_back(a.description);
    return names;
}

std::vector<std::string> DeviceChooser::DeviceNames() const {
    std::vector<std::string> names;
    if (choice_.adapters.empty()) return names;
    for (const DeviceInfo& d : choice_.adapters[adapter_].devices) names.push_back(d.description);
    return names;
}

std::vector<std::string> DeviceChooser::ModeNames() const {
    std::vector<std::string> names;
    if (choice_.adapters.empty()) return names;
    for (const ModeInfo& m : CurrentDevice().modes) {
        // Each mode reads "width x height x bits", with the bits derived from the format by
        // DisplayBits.
        names.push_back(std::to_string(m.width) + " x " + std::to_string(m.height) + " x " +
                        std::to_string(DisplayBits(m.format)));
    }
    return names;
}

std::vector<std::string> DeviceChooser::MultisampleNames() const { return {"none"}; }

void DeviceChooser::SelectAdapter(uint32_t index) {
    windowed_ = false;
    if (index >= choice_.adapters.size()) return;
    adapter_ = index;
    // Switching adapter selects that adapter's remembered device, and with it that device's mode.
    SelectDevice(choice_.adapters[index].currentDevice);
}

void DeviceChooser::SelectDevice(uint32_t index) {
    windowed_ = false;
    if (choice_.adapters.empty() || index >= choice_.adapters[adapter_].devices.size()) return;
    device_ = index;
    // Stored in the copy, so returning to this adapter later restores the device.
    choice_.adapters[adapter_].currentDevice = index;
    mode_ = CurrentDevice().currentMode;
    windowed_ = CurrentDevice().windowed;
}

void DeviceChooser::SelectMode(uint32_t index) {
    windowed_ = false;
    // An index past the current device's modes leaves the mode unchanged.
    if (choice_.adapters.empty() || index >= CurrentDevice().modes.size()) return;
    mode_ = index;
}

bool DeviceChooser::Accept(Enumeration& enumeration) {
    windowed_ = false;
    // Refuses an enumeration with a different adapter count, since the indices come from the copy.
    if (choice_.adapters.empty() || enumeration.adapters.size() != choice_.adapters.size()) return false;
    if (adapter_ == initialAdapter_ && device_ == initialDevice_ && mode_ == initialMode_ &&
        windowed_ == initialWindowed_) {
        return false;
    }
    enumeration.currentAdapter = adapter_;
    AdapterInfo& a = enumeration.adapters[adapter_];
    a.currentDevice = device_;
    DeviceInfo& d = a.devices[device_];
    d.currentMode = mode_;
    d.windowed = windowed_;
    // Multisampling is reset for the chosen device, matching the single "none" offered.
    d.multiSampleWindowed = d.multiSampleFullscreen = 0;
    return true;
}

}  // namespace orv::render

// render/device_chooser.h
#pragma once

#include <string>
#include <vector>

#include "render/device_enumeration.h"

namespace orv::render {

// The state behind the "Select Rendering Device" dialog: the adapter, device, mode and
// multisample choice, and the texts of its lists. Every change selects full-screen operation.
class DeviceChooser {
public:
    DeviceChooser(const Enumeration& enumeration, bool windowed);

    std::vector<std::string> AdapterNames() const;
    std::vector<std::string> DeviceNames() const;
    // "%ld x %ld x %ld": width, height, 32 or 16.
    std::vector<std::string> ModeNames() const;
    // "none", then "%d samples" for each supported type; only "none" here.
    std::vector<std::string> MultisampleNames() const;
    uint32_t Adapter() const { return adapter_; }
    uint32_t Device() const { return device_; }
    uint32_t Mode() const { return mode_; }
    uint32_t Multisample() const { return 0; }
    bool Windowed() const { return windowed_; }
    bool ResolutionEnabled() const { return !windowed_; }

    // Out-of-range indices are ignored.
    void SelectAdapter(uint32_t index);
    void SelectDevice(uint32_t index);
    void SelectMode(uint32_t index);

    // OK: writes the choice into `enumeration` and returns true; false (as Cancel) when nothing
    // changed.
    bool Accept(Enumeration& enumeration);

private:
    const DeviceInfo& CurrentDevice() const;

    Enumeration choice_;
    uint32_t adapter_ = 0, device_ = 0, mode_ = 0;
    bool windowed_ = false;
    uint32_t initialAdapter_ = 0, initialDevice_ = 0, initialMode_ = 0;
    bool initialWindowed_ = false;
};

}  // namespace orv::render

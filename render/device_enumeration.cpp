// render/device_enumeration.cpp
#include "render/device_enumeration.h"

#include <algorithm>

namespace orv::render {
namespace {

// Turns what the platform reports about each adapter into the enumeration that callers choose a
// device from. For each adapter, UsableModes filters and sorts the display modes and collects
// their formats. For the hardware and then the reference device type, each format is confirmed by
// ConfirmBehavior and, when a depth buffer is wanted, by ChooseDepthFormat; adapter modes in a
// confirmed format become that device's modes. HardwareNotes records, over all adapters, how far
// hardware got, so a reference device chosen at the end carries a warning saying why.
constexpr uint32_t kErrNoCompatibleDevices = 0x82000003;
constexpr uint32_t kErrNoWindowableDevice = 0x82000004;
constexpr uint32_t kWarnNoHardwareDevice = 0x82000005;
constexpr uint32_t kWarnNoHardwareMode = 0x82000006;
constexpr uint32_t kWarnHardwareNoWindow = 0x82000007;
constexpr uint32_t kWarnHardwareNoDesktopFormat = 0x82000008;
constexpr uint32_t kWarnHardwareOther = 0x82000009;

bool Contains(const std::vector<Format>& list, Format f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}

// Distinct sizes and formats of at least the minimum size, at most kMaxAdapterModes of them,
// sorted by format (larger value first), width, height; `formats` starts with the desktop format.
std::vector<DisplayMode> UsableModes(const AdapterSource& source, std::vector<Format>& formats) {
    std::vector<DisplayMode> modes;
    // The desktop format always sits at index 0, even when no mode uses it; EnumerateDevices tests
    // index 0 to learn whether the desktop format was confirmed.
    formats = {source.desktop.format};
    for (const DisplayMode& m : source.modes) {
        if (m.width < kMinModeWidth || m.height < kMinModeHeight) continue;
        // Duplicates compare width, height and format together, so one size in two formats is kept
        // twice.
        if (std::find(modes.begin(), modes.end(), m) != modes.end()) continue;
        // Tested after the size and duplicate filters, so only usable, distinct modes count; once
        // the limit is met the remaining source modes are not looked at.
        if (modes.size() >= kMaxAdapterModes) break;
        if (!Contains(formats, m.format)) {
            // A mode whose format would overflow the format list is dropped, but later modes in
            // formats already listed are still taken.
            if (formats.size() >= kMaxAdapterFormats) continue;
            formats.push_back(m.format);
        }
        modes.push_back(m);
    }
    // Example: every mode of a format with a larger value comes before any mode of a smaller one;
    // within one format 640 x 480 precedes 800 x 600.
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        if (a.format != b.format) return uint32_t(a.format) > uint32_t(b.format);
        if (a.width != b.width) return a.width < b.width;
        return a.height < b.height;
    });
    return modes;
}

// The first behaviour `suitable` accepts for the format, or 0.
uint32_t ConfirmBehavior(const DeviceTypeCaps& caps, Format format, const SuitableCheck& suitable) {
    // Tries go from most to least hardware work: the pure device only with hardware transform and
    // light plus pureDevice, then hardware, then mixed; software is always the last try.
    std::vector<uint32_t> tries;
    if (caps.hardwareTransformAndLight) {
        if (caps.pureDevice) tries.push_back(Behavior::HardwareVertexProcessing | Behavior::PureDevice);
        tries.push_back(Behavior::HardwareVertexProcessing);
        tries.push_back(Behavior::MixedVertexProcessing);
    }
    tries.push_back(Behavior::SoftwareVertexProcessing);
    for (uint32_t b : tries) {
        // An empty check accepts the first try.
        if (!suitable || suitable(caps, b, format)) return b;
    }
    // Reached only when the check refuses every try, software included; the caller then drops the
    // format for this device type.
    return 0;
}

// Filled across all adapters and never reset, so hardware on any screen counts.
struct HardwareNotes {
    bool exists = false, windowed = false, desktopFormat = false, usableMode = false;
};

}  // namespace

Format ChooseDepthFormat(const DeviceTypeCaps& caps, Format format, uint32_t minDepthBits, uint32_t minStencilBits) {
    (void)format;  // the offered depth formats already match the render-target formats
    struct Candidate {
        Format format;
        uint32_t depthBits, stencilBits;
    };
    // 24-bit depth ahead of 16-bit: 16 bits z-fight at the usual near and far planes.
    static constexpr Candidate kOrder[] = {
        {Format::D24X8, 24, 0}, {Format::D24S8, 24, 8}, {Format::D24X4S4, 24, 4},
        {Format::D16, 16, 0},   {Format::D15S1, 15, 1}, {Format::D32, 32, 0},
    };
    // The first candidate in kOrder with enough depth and stencil bits that the device lists wins.
    // Example: minimums of 16 depth and 1 stencil skip D24X8 (0 stencil bits) and take D24S8 when
    // it is listed.
    for (const Candidate& c : kOrder) {
        if (minDepthBits > c.depthBits || minStencilBits > c.stencilBits) continue;
        if (Contains(caps.depthFormats, c.format)) return c.format;
    }
    return Format::Unknown;
}

Enumeration EnumerateDevices(std::span<const AdapterSource> sources, const EnumerationOptions& options,
                             const SuitableCheck& suitable) {
    Enumeration result;
    HardwareNotes hw;
    // Only adapters with a usable device fill result.adapters, so ordinal keeps the source index,
    // which can differ from the position in the list.
    for (size_t a = 0; a < sources.size() && result.adapters.size() < Enumeration::kMaxAdapters; ++a) {
        const AdapterSource& source = sources[a];
        AdapterInfo adapter;
        adapter.ordinal = uint32_t(a);
        adapter.description = source.description;
        adapter.desktopMode = source.desktop;
        std::vector<Format> formats;
        const std::vector<DisplayMode> modes = UsableModes(source, formats);

        // Hardware is looked at before reference, so within an adapter a hardware device comes
        // first and wins the windowed choice below.
        for (DeviceType type : {DeviceType::Hardware, DeviceType::Reference}) {
            auto caps = std::find_if(source.deviceTypes.begin(), source.deviceTypes.end(),
                                     [type](const DeviceTypeCaps& c) { return c.type == type; });
            if (caps == source.deviceTypes.end()) continue;
            const bool hardware = type == DeviceType::Hardware;
            struct Confirmed {
                Format format;
                uint32_t behavior;
                Format depth;
            };
            std::vector<Confirmed> confirmed;
            bool desktopConfirmed = false;
            for (size_t i = 0; i < formats.size(); ++i) {
                const Format f = formats[i];
                if (!Contains(caps->renderFormats, f)) continue;
                // hw.exists is set as soon as hardware lists the format, before any behaviour or
                // depth is confirmed; i == 0 means the desktop format.
                if (hardware) {
                    hw.exists = true;
                    if (caps->canRenderWindowed) {
                        hw.windowed = true;
                        if (i == 0) hw.desktopFormat = true;
                    }
                }
                const uint32_t behavior = ConfirmBehavior(*caps, f, suitable);
                if (behavior == 0) continue;
                Format depth = Format::Unknown;
                if (options.useDepthBuffer) {
                    depth = ChooseDepthFormat(*caps, f, options.minDepthBits, options.minStencilBits);
                    // With a depth buffer wanted, a format that has no fitting depth format is
                    // dropped for this device type.
                    if (depth == Format::Unknown) continue;
                }
                confirmed.push_back({f, behavior, depth});
                if (i == 0) desktopConfirmed = true;
            }

            DeviceInfo device;
            device.deviceType = type;
            device.caps = *caps;
            device.description = hardware ? "HAL" : "REF";
            for (const DisplayMode& m : modes) {
                auto c = std::find_if(confirmed.begin(), confirmed.end(),
                                      [&m](const Confirmed& x) { return x.format == m.format; });
                // Each mode takes the behaviour and depth confirmed for its format; modes past
                // kMaxModes are skipped.
                if (c == confirmed.end() || device.modes.size() >= DeviceInfo::kMaxModes) continue;
                device.modes.push_back({m.width, m.height, m.format, c->behavior, c->depth});
                if (hardware) hw.usableMode = true;
            }
            // The last 1024 x 768 mode, or the first 32-bit one as soon as it is met.
            for (uint32_t i = 0; i < device.modes.size(); ++i) {
                const ModeInfo& m = device.modes[i];
                // If no 1024 x 768 mode exists, currentMode stays 0, the first mode in sort order.
                if (m.width != 1024 || m.height != 768) continue;
                device.currentMode = i;
                if (DisplayBits(m.format) == 32) break;
            }
            // Windowed needs the desktop format confirmed for this device type and a type that can
            // render windowed.
            if (desktopConfirmed && caps->canRenderWindowed) {
                device.canDoWindowed = true;
                device.windowed = true;
            }
            // A device type with no confirmed mode is dropped, and an adapter left with no device
            // is dropped too.
            if (!device.modes.empty() && adapter.devices.size() < AdapterInfo::kMaxDevices) {
                adapter.devices.push_back(std::move(device));
            }
        }
        if (!adapter.devices.empty()) result.adapters.push_back(std::move(adapter));
    }

    if (result.adapters.empty()) {
        result.error = kErrNoCompatibleDevices;
        return result;
    }
    // The first windowed device in adapter order becomes current, and the enumeration starts
    // windowed.
    for (uint32_t a = 0; a < result.adapters.size(); ++a) {
        AdapterInfo& adapter = result.adapters[a];
        for (uint32_t d = 0; d < adapter.devices.size(); ++d) {
            if (!adapter.devices[d].windowed) continue;
            result.currentAdapter = a;
            adapter.currentDevice = d;
            result.windowed = true;
            // The warning names the first step hardware did not reach. Example: hardware listed
            // formats and had usable modes but never could render windowed, so
            // kWarnHardwareNoWindow applies.
            if (adapter.devices[d].deviceType == DeviceType::Reference) {
                result.warning = !hw.exists          ? kWarnNoHardwareDevice
                                 : !hw.usableMode    ? kWarnNoHardwareMode
                                 : !hw.windowed      ? kWarnHardwareNoWindow
                                 : !hw.desktopFormat ? kWarnHardwareNoDesktopFormat
                                                     : kWarnHardwareOther;
            }
            return result;
        }
    }
    // Devices exist but none runs in a window; the adapters are still returned with the error.
    result.error = kErrNoWindowableDevice;
    return result;
}

bool SelectStartupMode(DeviceInfo& device, uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    bool found = false;
    // The loop goes on past size matches, so when there is no early break the last mode of that
    // size is current; any other bitsPerPixel never breaks.
    for (uint32_t i = 0; i < device.modes.size(); ++i) {
        const ModeInfo& m = device.modes[i];
        if (m.width != width || m.height != height) continue;
        device.currentMode = i;
        found = true;
        const uint32_t f = uint32_t(m.format);
        if ((bitsPerPixel == 32 && (f == 21 || f == 22)) || (bitsPerPixel == 16 && f >= 23 && f <= 25)) break;
    }
    return found;
}

bool PresetIsValid(const Enumeration& enumeration, uint32_t adapter, uint32_t device, int32_t mode) {
    if (adapter >= enumeration.adapters.size() || device >= enumeration.adapters[adapter].devices.size()) return false;
    // A negative mode always passes once adapter and device do. Example: a device with 3 modes
    // accepts -1, 0, 1 and 2 and refuses 3.
    return mode < 0 || uint32_t(mode) < enumeration.adapters[adapter].devices[device].modes.size();
}

uint32_t DisplayBits(Format format) {
    const uint32_t f = uint32_t(format);
    // Any value outside 20 to 22, Unknown included, shows as 16.
    return f >= 20 && f <= 22 ? 32 : 16;
}

const char* DepthFormatSuffix(Format format) {
    switch (format) {
    case Format::D32: return " (D32)";
    case Format::D15S1: return " (D15S1)";
    case Format::D24S8: return " (D24S8)";
    case Format::D24X8: return " (D24X8)";
    case Format::D24X4S4: return " (D24X4S4)";
    case Format::D16: return " (D16)";
    // Every other format, Unknown included, gives an empty suffix.
    default: return "";
    }
}

}  // namespace orv::render

// render/device_enumeration.h
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace orv::render {

using gfx::Format;

enum class DeviceType : uint32_t { Hardware = 1, Reference = 2, Software = 3 };

// Vertex-processing behaviours a device is created with.
namespace Behavior {
constexpr uint32_t PureDevice = 0x10;
constexpr uint32_t SoftwareVertexProcessing = 0x20;
constexpr uint32_t HardwareVertexProcessing = 0x40;
constexpr uint32_t MixedVertexProcessing = 0x80;
}  // namespace Behavior

struct DisplayMode {
    uint32_t width = 0, height = 0;
    Format format = Format::Unknown;
    bool operator==(const DisplayMode&) const = default;
};

// What the platform reports about one device type on one adapter.
struct DeviceTypeCaps {
    DeviceType type = DeviceType::Hardware;
    bool canRenderWindowed = true;
    bool hardwareTransformAndLight = true;
    bool pureDevice = false;
    bool nullReference = false;       // renders nothing
    std::vector<Format> renderFormats;  // display and back-buffer formats usable full screen
    std::vector<Format> depthFormats;   // depth formats that match those render targets
};

// What the platform reports about one adapter (one screen).
struct AdapterSource {
    std::string description;
    DisplayMode desktop;
    std::vector<DisplayMode> modes;          // every mode, in the platform's order
    std::vector<DeviceTypeCaps> deviceTypes;  // hardware and reference, when present
};

struct ModeInfo {
    uint32_t width = 0, height = 0;
    Format format = Format::Unknown;
    uint32_t behaviorFlags = 0;
    Format depthStencilFormat = Format::Unknown;
};

struct DeviceInfo {
    static constexpr size_t kMaxModes = 150;
    DeviceType deviceType = DeviceType::Hardware;
    DeviceTypeCaps caps;
    std::string description;  // "HAL" or "REF"
    bool canDoWindowed = false;
    std::vector<ModeInfo> modes;
    uint32_t currentMode = 0;
    bool windowed = false;
    uint32_t multiSampleWindowed = 0, multiSampleFullscreen = 0;
};

struct AdapterInfo {
    static constexpr size_t kMaxDevices = 5;
    uint32_t ordinal = 0;  // index of the source adapter (the screen)
    std::string description;
    DisplayMode desktopMode;
    std::vector<DeviceInfo> devices;
    uint32_t currentDevice = 0;
};

struct EnumerationOptions {
    bool useDepthBuffer = false;
    uint32_t minDepthBits = 16, minStencilBits = 0;
};

// Accepts or refuses a behaviour for a device type and format.
using SuitableCheck = std::function<bool(const DeviceTypeCaps& caps, uint32_t behavior, Format format)>;

struct Enumeration {
    static constexpr size_t kMaxAdapters = 10;
    std::vector<AdapterInfo> adapters;
    uint32_t currentAdapter = 0;
    bool windowed = false;
    uint32_t error = 0;    // fatal code, 0 when a device was found
    uint32_t warning = 0;  // why hardware was not used, 0 when it was
};

constexpr uint32_t kMinModeWidth = 640, kMinModeHeight = 400;
constexpr size_t kMaxAdapterModes = 100, kMaxAdapterFormats = 20;

// Filters, sorts and confirms the modes of every adapter and device type, picks the default mode
// of each device and the first device that runs in a window.
Enumeration EnumerateDevices(std::span<const AdapterSource> sources, const EnumerationOptions& options,
                             const SuitableCheck& suitable);

// The depth format for `format`: 24-bit formats first, then 16-bit, then 32-bit; Unknown when
// none that the device offers fits the minimum depth and stencil bits.
Format ChooseDepthFormat(const DeviceTypeCaps& caps, Format format, uint32_t minDepthBits, uint32_t minStencilBits);

// Makes every `width` x `height` mode of `device` current, stopping early at a 32-bit (A8R8G8B8,
// X8R8G8B8) match when `bitsPerPixel` is 32 or a 16-bit (R5G6B5, X1R5G5B5, A1R5G5B5) one when it
// is 16. False when no mode has that size (the current mode stays).
bool SelectStartupMode(DeviceInfo& device, uint32_t width, uint32_t height, uint32_t bitsPerPixel);

// Whether `adapter` and `device` name an enumerated device, and `mode` one of its modes (a
// negative mode stands for the device's default).
bool PresetIsValid(const Enumeration& enumeration, uint32_t adapter, uint32_t device, int32_t mode = -1);

// Bits per pixel shown for a format: 32 for R8G8B8, A8R8G8B8, X8R8G8B8, 16 for all others.
uint32_t DisplayBits(Format format);
// " (D24X8)" and the like; empty for Unknown.
const char* DepthFormatSuffix(Format format);

}  // namespace orv::render

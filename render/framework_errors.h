// render/framework_errors.h
#pragma once

#include <cstdint>
#include <string>

namespace orv::render {

// Result codes of the framework's operations: 0 is success, negative (as int32) is failure.
using HResult = int32_t;
constexpr HResult kOk = 0;
constexpr HResult Code(uint32_t value) { return HResult(value); }
constexpr bool Failed(HResult hr) { return hr < 0; }

namespace Err {
constexpr uint32_t Generic = 0x80004005;
constexpr uint32_t OutOfMemory = 0x8007000E;
constexpr uint32_t NoDirect3D = 0x82000001;
constexpr uint32_t NoCompatibleDevices = 0x82000003;
constexpr uint32_t NoWindowableDevices = 0x82000004;
constexpr uint32_t NoHardwareDevice = 0x82000005;
constexpr uint32_t HalNotCompatible = 0x82000006;
constexpr uint32_t NoWindowedHal = 0x82000007;
constexpr uint32_t NoDesktopHal = 0x82000008;
constexpr uint32_t NoHalThisMode = 0x82000009;
constexpr uint32_t NonZeroRefCount = 0x8200000A;
constexpr uint32_t MediaNotFound = 0x8200000B;
constexpr uint32_t ResetFailed = 0x8200000C;
constexpr uint32_t NullRefDevice = 0x8200000D;
constexpr uint32_t OutOfVideoMemory = 0x8876017C;
}  // namespace Err

enum class ErrorKind { Warning = 0, Fatal = 1, WarningReference = 2 };

// The table text of `code` (the generic text for unknown codes).
std::string FrameworkErrorText(uint32_t code);
// The whole message as shown: the table text with the exit line (fatal) or the reference
// rasterizer note (kind 2), cut to 511 characters.
std::string FrameworkErrorMessage(uint32_t code, ErrorKind kind);

}  // namespace orv::render

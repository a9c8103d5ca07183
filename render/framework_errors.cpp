// render/framework_errors.cpp
#include "render/framework_errors.h"

namespace orv::render {

// Codes are matched exactly. Any code not listed, Err::Generic included, gets the default text.
// The embedded newlines keep each text in short lines.
std::string FrameworkErrorText(uint32_t code) {
    switch (code) {
    case Err::OutOfMemory: return "Not enough memory.";
    case Err::NoDirect3D:
        return "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
               "DirectX is correctly installed on your\nsystem.\n";
    case Err::NoCompatibleDevices: return "Could not find any compatible Direct3D\ndevices.";
    case Err::NoWindowableDevices:
        return "This sample cannot run in a desktop\nwindow with the current display settings.\n"
               "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\nsample.";
    case Err::NoHardwareDevice: return "No hardware-accelerated Direct3D devices\nwere found.";
    case Err::HalNotCompatible:
        return "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator.";
    case Err::NoWindowedHal: return "Your Direct3D hardware accelerator cannot\nrender into a window.\n";
    case Err::NoDesktopHal:
        return "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
               "desktop display settings.\n";
    case Err::NoHalThisMode:
        return "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
               "accelerator with the current desktop display\nsettings.\n";
    case Err::NonZeroRefCount:
        return "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
    case Err::MediaNotFound: return "Could not load required media.";
    case Err::ResetFailed: return "Could not reset the Direct3D device.";
    // This code's text reads as a warning, not a failure.
    case Err::NullRefDevice: return "Warning: Nothing will be rendered.\n";
    case Err::OutOfVideoMemory: return "Not enough video memory.";
    default: return "Generic application error. Enable\ndebug output for detailed information.";
    }
}

// A plain Warning adds nothing to the table text. For example, Fatal with OutOfMemory gives "Not
// enough memory." followed by a blank line and the exit line.
std::string FrameworkErrorMessage(uint32_t code, ErrorKind kind) {
    std::string text = FrameworkErrorText(code);
    if (kind == ErrorKind::Fatal) {
        text += "\n\nThis program will now exit.";
    } else if (kind == ErrorKind::WarningReference) {
        // The note is appended for kind WarningReference only.
        text += "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
                "Direct3D feature set, but runs very slowly.";
    }
    // The cut keeps the first 511 characters and may fall in the middle of a line or word.
    if (text.size() > 511) text.resize(511);
    return text;
}

}  // namespace orv::render

// render/viewer_app.cpp
#include "render/viewer_app.h"

#include <numbers>

namespace orv::render {

ViewerApp::ViewerApp(FrameworkHost& host, std::function<double()> clock)
    : D3DApplication(host, std::move(clock)), textFont_("Arial", 11, gfx::TextFont::kBold) {
    // Set in the constructor, before any device is created.
    useDepthBuffer = true;
}

bool ViewerApp::CheckDeviceSuitable(const DeviceTypeCaps&, uint32_t behavior, Format) {
    // Rejects any behaviour with the PureDevice bit set. The caps and format do not affect the
    // answer.
    return (behavior & Behavior::PureDevice) == 0;
}

HResult ViewerApp::CreateDeviceResources() {
    gfx::Device& device = *GetDevice();
    // On failure a warning is shown and creation still reports kOk; DrawFrame skips the text while
    // the font is not ready.
    if (Status s = textFont_.CreateDeviceObjects(device); !s) {
        // The picture does not need the overlay: draw on without it.
        Log().ShowMessage(windowTitle, s.error().message, platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    }
    // Kept when already set, so a scene chosen beforehand or held from an earlier device survives
    // device changes.
    if (!scene) scene = std::make_shared<EmptyScene>();
    device.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, scene->sceneColor, 1.0f);
    return kOk;
}

HResult ViewerApp::RestoreDeviceResources() {
    gfx::Device& device = *GetDevice();
    device.SetRenderState(gfx::RenderState::DitherEnable, 1);
    device.SetRenderState(gfx::RenderState::SpecularEnable, 1);
    device.SetRenderState(gfx::RenderState::ZEnable, 1);
    device.SetRenderState(gfx::RenderState::Ambient, 0x00444444);
    device.SetTransform(gfx::TransformType::World, gfx::Matrix::Identity());
    const Size size = BackBufferSize();
    // A zero-height back buffer falls back to an aspect of 1 instead of dividing by zero; 640 ×
    // 480 gives 1.333.
    const float aspect = size.height ? float(size.width) / float(size.height) : 1.0f;
    device.SetTransform(gfx::TransformType::Projection,
                        gfx::PerspectiveFovLH(std::numbers::pi_v<float> / 4, aspect, 1.0f, 100.0f));
    return kOk;
}

HResult ViewerApp::DrawFrame() {
    gfx::Device& device = *GetDevice();
    device.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, scene ? scene->sceneColor : 0, 1.0f);
    // When the scene cannot begin, the frame is skipped and still reported as kOk.
    if (!device.BeginScene()) return kOk;
    if (showStats && textFont_.Ready()) {
        textFont_.DrawString(2, 0, 0xffffff00, FrameStats());
        // Two yellow rows, 20 pixels apart: frame statistics above and device statistics below.
        textFont_.DrawString(2, 20, 0xffffff00, DeviceStats());
    }
    device.EndScene();
    return kOk;
}

HResult ViewerApp::DestroyDeviceResources() {
    // Device objects only: the scene outlives the device.
    textFont_.DeleteDeviceObjects();
    return kOk;
}

HResult ViewerApp::ShutDown() {
    textFont_.DeleteDeviceObjects();
    return kOk;
}

}  // namespace orv::render

// render/viewer_app.h
#pragma once

#include <memory>

#include "platform/gfx/text_font.h"
#include "render/d3d_application.h"

namespace orv::render {

// The scene the viewer shows until projects can be loaded: its background colour.
struct EmptyScene {
    uint32_t sceneColor = 0x22000000;  // packed ARGB
};

// The application on the framework: clears to the scene colour and draws the statistics overlay
// with the device's text font. The scene belongs to the application, not to the device: a new
// device (fallback to windowed, another device chosen) keeps it.
class ViewerApp : public D3DApplication {
public:
    explicit ViewerApp(FrameworkHost& host, std::function<double()> clock = {});

    bool showStats = true;
    // The scene to draw; created with the first device when none was set.
    std::shared_ptr<EmptyScene> scene;

    const gfx::TextFont& Font() const { return textFont_; }

protected:
    bool CheckDeviceSuitable(const DeviceTypeCaps& caps, uint32_t behavior, Format format) override;
    HResult CreateDeviceResources() override;
    HResult RestoreDeviceResources() override;
    HResult DrawFrame() override;
    HResult DestroyDeviceResources() override;
    HResult ShutDown() override;

private:
    gfx::TextFont textFont_;
};

}  // namespace orv::render

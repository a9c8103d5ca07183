// scene/test/recording_device.h
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/null_device.h"

namespace orv::scene::test {

// A NullDevice that remembers every texture, surface and buffer it made, to tell which device a
// resource belongs to and whether any of its resources is still alive. Destroying it while one
// is alive fails the test.
class RecordingDevice : public gfx::NullDevice {
public:
    using NullDevice::NullDevice;
    ~RecordingDevice() override {
        // What the device itself still holds (its state, its recorded calls) does not count.
        ClearCalls();
        for (uint32_t stage = 0; stage < gfx::kStageCount; ++stage) SetTexture(stage, nullptr);
        SetStreamSource(0, nullptr, 0);
        SetIndices(nullptr, 0);
        (void)SetRenderTarget(GetBackBuffer(), GetBackBufferDepth());
        EXPECT_EQ(Alive(), 0u) << "resources outlive their device";
    }

    Result<std::shared_ptr<gfx::Texture>> CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                        uint32_t usage, gfx::Format format) override {
        return Keep(NullDevice::CreateTexture(width, height, levels, usage, format));
    }
    Result<std::shared_ptr<gfx::CubeTexture>> CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                                                gfx::Format format) override {
        return Keep(NullDevice::CreateCubeTexture(edge, levels, usage, format));
    }
    Result<std::shared_ptr<gfx::Surface>> CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                                    gfx::Format format) override {
        return Keep(NullDevice::CreateDepthStencilSurface(width, height, format));
    }
    Result<std::shared_ptr<gfx::VertexBuffer>> CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf) override {
        return Keep(NullDevice::CreateVertexBuffer(bytes, usage, fvf));
    }
    Result<std::shared_ptr<gfx::IndexBuffer>> CreateIndexBuffer(uint32_t bytes, uint32_t usage,
                                                                gfx::Format format) override {
        return Keep(NullDevice::CreateIndexBuffer(bytes, usage, format));
    }

    // True when `resource` was made by this device.
    bool Made(const std::shared_ptr<const gfx::Resource>& resource) const {
        return resource && std::any_of(made_.begin(), made_.end(), [&](const auto& weak) {
                   return !weak.owner_before(resource) && !resource.owner_before(weak);
               });
    }
    // How many of the resources made here are still alive.
    size_t Alive() const {
        return size_t(std::count_if(made_.begin(), made_.end(), [](const auto& weak) { return !weak.expired(); }));
    }

private:
    template <class T>
    Result<std::shared_ptr<T>> Keep(Result<std::shared_ptr<T>> made) {
        if (made.ok()) made_.push_back(*made);
        return made;
    }
    std::vector<std::weak_ptr<const gfx::Resource>> made_;
};

}  // namespace orv::scene::test

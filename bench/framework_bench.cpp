// bench/framework_bench.cpp
// One frame of the application framework (timer, statistics, the text overlay of both statistics
// lines, present) against the device's bare clear and present at 800x600, each in its own
// headless context. Prints the framework's time as a ratio to the bare frame.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/headless_gl.h"
#include "bench/ratio_reporter.h"
#include "platform/gfx/gl_device.h"
#include "render/viewer_app.h"

namespace {

using namespace orv;
// Both benchmarks render at this size. The host reports it as the adapter's current mode, the one
// listed mode and the client size, so the framework builds an 800x600 back buffer like the bare
// device.
constexpr uint32_t kWidth = 800, kHeight = 600;

// A window system without windows: one screen, devices on a headless context.
class HeadlessHost : public render::FrameworkHost {
public:
    // Made when the host is constructed. HeadlessContextOrExit ends the process when no context
    // can be made, so every member below can use it without a check.
    std::unique_ptr<gfx::EglContext> context = bench::HeadlessContextOrExit();
    bool OpenDisplay() override { return true; }
    std::vector<render::AdapterSource> Adapters() override {
        render::DeviceTypeCaps hal;
        hal.renderFormats = {render::Format::X8R8G8B8};
        hal.depthFormats = {render::Format::D24X8};
        // One adapter named "headless": the current mode and the only listed mode are both 800x600
        // X8R8G8B8, and its single device-type caps entry offers X8R8G8B8 render targets and D24X8
        // depth.
        return {{"headless", {kWidth, kHeight, render::Format::X8R8G8B8}, {{kWidth, kHeight, render::Format::X8R8G8B8}},
                 {hal}}};
    }
    void CreateWindow(const std::string&) override {}
    bool HasWindow() const override { return false; }
    void PrepareWindow(bool, uint32_t) override {}
    render::Size ClientSize() const override { return {kWidth, kHeight}; }
    Result<std::unique_ptr<gfx::Device>> CreateDevice(const render::AdapterInfo&, const render::DeviceInfo&,
                                                      render::Size bb, bool depth) override {
        // The context is made current before the GL device is created on it. A creation error goes
        // back as the Result's error; otherwise the GlDevice is handed over as a plain
        // gfx::Device.
        context->MakeCurrent();
        auto d = gfx::GlDevice::Create(*context, bb.width, bb.height, depth);
        if (!d) return d.error();
        return std::unique_ptr<gfx::Device>(std::move(*d));
    }
    gfx::PresentTarget* Target() override { return nullptr; }
    void Quit(int) override {}
    bool RunDeviceChooser(render::DeviceChooser&) override { return false; }
};

void FrameworkFrame(benchmark::State& state) {
    // Host, clock and app are built on the first call and kept across repetitions. `now` is the
    // only clock the app reads, through the lambda, so the benchmark advances time itself.
    static HeadlessHost host;
    static double now = 0;
    static render::ViewerApp app(host, [] { return now; });
    // Start runs once and its outcome is cached, so every later call skips with the same error
    // instead of starting again.
    static const bool started = !render::Failed(app.Start());
    if (!started) {
        state.SkipWithError("the framework did not start");
        return;
    }
    // Made current again on each call, because BareFrame makes its own context current.
    host.context->MakeCurrent();
    for (int i = 0; i < 30; ++i) {  // past the first statistics, so the overlay has text
        // 30 frames at 0.05 s each move the clock 1.5 s ahead before timing starts.
        now += 0.05;
        app.RenderOneFrame();
    }
    for (auto _ : state) {
        now += 0.016;
        app.RenderOneFrame();
        // Reading one presented pixel makes each timed frame depend on its output.
        benchmark::DoNotOptimize(app.GetDevice()->ReadPresented().At(0, 0));
    }
}

void BareFrame(benchmark::State& state) {
    static auto context = bench::HeadlessContextOrExit();
    context->MakeCurrent();
    static auto device = std::move(*gfx::GlDevice::Create(*context, kWidth, kHeight));
    for (auto _ : state) {
        // A colour and depth clear, then a present: the least work one frame does.
        device->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0x22000000, 1.0f);
        device->Present();
        benchmark::DoNotOptimize(device->ReadPresented().At(0, 0));
    }
}

void PrintRatio(const orv::bench::RatioReporter& times) {
    const double framework = times.Time("FrameworkFrame"), bare = times.Time("BareFrame");
    // Printed only when the bare time is positive, which also keeps the division away from zero
    // when BareFrame was filtered out.
    if (bare > 0) std::printf("\nratio of a framework frame to a bare clear and present: %.3f\n", framework / bare);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("FrameworkFrame", FrameworkFrame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareFrame", BareFrame)->Unit(benchmark::kMillisecond);
    orv::bench::RatioReporter reporter(PrintRatio);
    return orv::bench::RunWithRatios(argc, argv, reporter);
}

// app/frame_loop.h
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

#include "render/d3d_application.h"

namespace orv::app {

// Draws one frame whenever the event queue is empty and the application is active and ready;
// a failed frame ends the event loop with exit code 1.
class FrameLoop {
public:
    explicit FrameLoop(render::D3DApplication& app);
    void Start() { timer_.start(); }

private:
    render::D3DApplication& app_;
    QTimer timer_;
};

// Ends the event loop with exit code 0 on SIGTERM, SIGINT or SIGHUP. The handler only writes to
// a pipe; `beforeQuit` runs on the event loop's thread when the pipe is read, before the loop ends.
class QuitOnSignals {
public:
    explicit QuitOnSignals(std::function<void()> beforeQuit = {});
    ~QuitOnSignals();

private:
    std::function<void()> beforeQuit_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orv::app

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
// A signal read while events are processed before the loop runs is remembered: the caller then
// does not start the loop.
class QuitOnSignals {
public:
    explicit QuitOnSignals(std::function<void()> beforeQuit = {});
    ~QuitOnSignals();

    bool signalled() const { return signalled_; }

private:
    std::function<void()> beforeQuit_;
    bool signalled_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orv::app

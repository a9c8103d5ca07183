// app/frame_loop.cpp
#include "app/frame_loop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

namespace orv::app {
namespace {

// Shared by every QuitOnSignals. It stays at -1 until the first successful socketpair, and both
// ends then stay open for the process's life.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Writing one byte is all the handler does, since only async-signal-safe calls are allowed
    // here. The write end is non-blocking, so a full pipe drops the byte instead of hanging the
    // handler.
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
}

}  // namespace

FrameLoop::FrameLoop(render::D3DApplication& app) : app_(app) {
    // A zero-interval timer fires whenever the event queue is empty, which gives one frame per
    // idle pass.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Minimised or paused: look again now and then instead of spinning.
        if (!app_.Active() || !app_.Ready()) {
            // Polls about twenty times a second until the application is active and ready again.
            timer_.setInterval(50);
            return;
        }
        timer_.setInterval(0);
        // Exit code 1 tells the caller the frame loop ended on a rendering failure.
        if (render::Failed(app_.RenderOneFrame())) QCoreApplication::exit(1);
    });
}

QuitOnSignals::QuitOnSignals(std::function<void()> beforeQuit) : beforeQuit_(std::move(beforeQuit)) {
    // The pair is made only once. If it fails, no notifier or signal handlers are installed, and
    // the signals keep their previous behaviour.
    if (g_signalPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char byte;
        // Drains one byte so the notifier does not fire again for the same signal.
        [[maybe_unused]] ssize_t n = read(g_signalPipe[0], &byte, 1);
        signalled_ = true;
        if (beforeQuit_) beforeQuit_();
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted, so the rest of the program need not
    // retry them.
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    // Restores the default actions so a later signal no longer writes to a pipe whose reader is
    // gone.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}

}  // namespace orv::app

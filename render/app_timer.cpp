// render/app_timer.cpp
#include "render/app_timer.h"

#include <chrono>

namespace orv::render {

// Answers timer commands from an injected clock, which defaults to steady_clock seconds. Its state
// is three doubles: the base that application time counts from, the last Elapsed reading, and the
// stop time, where zero means running. While stopped, "now" is frozen at the stop time, so
// ApplicationTime and Elapsed stand still. Start moves the base forward by the stopped span, so
// application time resumes without a jump.
AppTimer::AppTimer(std::function<double()> clock) : clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            using namespace std::chrono;
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        };
    }
}

double AppTimer::operator()(TimerCommand command) {
    const double clock = clock_();
    const double now = stopTime_ != 0 ? stopTime_ : clock;
    switch (command) {
    case TimerCommand::Reset:
        baseTime_ = now;
        lastElapsed_ = now;
        return 0;
    case TimerCommand::Start:
        baseTime_ += clock - stopTime_;
        stopTime_ = 0;
        lastElapsed_ = clock;
        return 0;
    case TimerCommand::Stop:
        if (stopTime_ == 0) stopTime_ = clock;
        lastElapsed_ = stopTime_;
        return 0;
    case TimerCommand::Advance:
        stopTime_ += 0.1;
        return 0;
    case TimerCommand::Absolute:
        return clock;
    case TimerCommand::ApplicationTime:
        return now - baseTime_;
    case TimerCommand::Elapsed: {
        const double elapsed = now - lastElapsed_;
        lastElapsed_ = now;
        return elapsed;
    }
    }
    return 0;
}

}  // namespace orv::render

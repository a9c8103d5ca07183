// render/app_timer.h
#pragma once

#include <functional>

namespace orv::render {

enum class TimerCommand { Reset, Start, Stop, Advance, Absolute, ApplicationTime, Elapsed };

// The application's clock: seconds in double precision, with stop, start and single steps.
// "Now" is the stop time while stopped, except for Start and Absolute, which read the clock.
class AppTimer {
public:
    // `clock` returns monotonic seconds; the default reads std::chrono::steady_clock.
    explicit AppTimer(std::function<double()> clock = {});

    // Runs one command. Reset, Start, Stop and Advance return 0; Absolute returns the clock;
    // ApplicationTime the time since the base; Elapsed the time since the previous Elapsed.
    double operator()(TimerCommand command);
    bool Stopped() const { return stopTime_ != 0; }

private:
    std::function<double()> clock_;
    double lastElapsed_ = 0, baseTime_ = 0, stopTime_ = 0;
};

}  // namespace orv::render

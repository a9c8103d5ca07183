// anim/animation_clock.cpp
#include "anim/animation_clock.h"

#include <algorithm>
#include <cmath>

#include "anim/key_track.h"

namespace orv::anim {

double ClampKeysPerSecond(double keysPerSecond, double fallback) {
    // std::clamp would pass NaN through, so NaN is caught first; infinities clamp to 1 or 100.
    if (std::isnan(keysPerSecond)) return fallback;
    return std::clamp(keysPerSecond, kMinKeysPerSecond, kMaxKeysPerSecond);
}

int32_t KeyIndexAt(double keysPerSecond, double seconds) {
    // The 1e-4 keeps a time that lands just below a key on it: 6 keys/s x 0.49999 s gives
    // floor(2.99994 + 0.0001) = 3.
    const double k = std::floor(keysPerSecond * seconds + 1e-4);
    // !(k > 0) maps both negative values and NaN to key 0.
    if (!(k > 0)) return 0;
    // The cap comes before the cast, so the conversion to int32_t stays in range.
    return k >= double(kMaxKey) ? kMaxKey : static_cast<int32_t>(k);
}

void AnimationClock::Play(PlayMode playMode) {
    direction = 1;
    mode = int32_t(playMode);
    // Dropping any target also ends the speedFactor scaling of a seek.
    stopAt = -1;
}

void AnimationClock::Stop() {
    savedDirection = direction;
    direction = 0;
    stopAt = -1;
}

void AnimationClock::SeekTo(double t) {
    // !(t >= 0) catches NaN as well as negative targets.
    if (!(t >= 0) || t == time) {
        stopAt = -1;
        direction = 0;
        return;
    }
    stopAt = t;
    // Once mode keeps a glide from wrapping or turning at either end before it reaches the target.
    mode = int32_t(PlayMode::Once);
    direction = t > time ? 1 : -1;
}

void AnimationClock::First() {
    time = 0;
    direction = 0;
    // Only a real target is dropped; the kScaledSpeed marker, being negative, survives.
    if (stopAt >= 0) stopAt = -1;
}

void AnimationClock::Last() {
    time = end;
    direction = 0;
    if (stopAt >= 0) stopAt = -1;
}

void AnimationClock::SetEnd(double seconds) {
    if (std::isnan(seconds)) return;
    end = std::clamp(seconds, kMinEnd, kMaxEnd);
    if (time > end) time = end;
}

void AnimationClock::SetTime(double t) {
    if (std::isnan(t)) return;
    time = std::clamp(t, 0.0, end);
}

void AnimationClock::SetSpeedFactor(double factor) {
    if (factor > 0 && std::isfinite(factor)) speedFactor = factor;
}

void AnimationClock::Next(double keysPerSecond) {
    const double step = 1.0 / ClampKeysPerSecond(keysPerSecond);
    // time starts at -1, hence the max with 0. Example: 6 keys/s from 1.0 s seeks to about 1.1667
    // s, capped at end.
    SeekTo(std::min(std::max(time, 0.0) + step, end));
}

void AnimationClock::Prev(double keysPerSecond) {
    const double step = 1.0 / ClampKeysPerSecond(keysPerSecond);
    SeekTo(std::max(time - step, 0.0));
}

double AnimationClock::Advance(double now) {
    // The first advance, or one after a NaN, starts the running time and so steps by 0.
    if (lastAppTime < 0 || std::isnan(lastAppTime)) lastAppTime = now;
    double dt = now - lastAppTime;
    dt = dt > 0 ? std::min(dt, kMaxStep) : 0.0;  // NaN reads as no step
    // Scaling applies during a seek and under kScaledSpeed.
    if (stopAt >= 0 || stopAt == kScaledSpeed) dt *= speedFactor;
    if (!std::isfinite(dt)) dt = 0;

    // Time moves only forward while at or before end and backward while above 0.
    if (direction >= 1 && time <= end) time += dt;
    else if (direction < 0 && time > 0) time -= dt;

    // Past either end the mode decides; a seek plays once, so it never wraps.
    const bool wraps = end > 0 && std::isfinite(end);
    if (direction >= 1 && time > end) {
        if (mode == int32_t(PlayMode::Loop) && wraps) {
            // Loop example: end 5, time 5.2 becomes 0.2.
            time = std::fmod(time, end);
        } else if (mode == int32_t(PlayMode::PingPong) && wraps) {
            // Ping-pong reflects off the end: 5.2 becomes 4.8 and the clock turns backward.
            time = std::max(2 * end - time, 0.0);
            direction = -1;
        } else {
            time = end;
        }
    } else if (direction < 0 && time < 0) {
        if (mode == int32_t(PlayMode::Loop) && wraps) {
            // Backward loop example: -0.3 becomes 5 + (-0.3) = 4.7.
            time = end + std::fmod(time, end);
        } else if (mode == int32_t(PlayMode::PingPong) && wraps) {
            time = std::min(-time, end);
            direction = 1;
        }
    }

    // A seek ends exactly on its target, so a key written after it lands on the chosen key.
    if (stopAt >= 0) {
        const bool arrived = (direction == 1 && stopAt <= time) || (direction == -1 && time <= stopAt);
        if (arrived) {
            time = stopAt;
            direction = 0;
            stopAt = -1;
        }
    }

    lastAppTime = now;
    // A negative time, including the initial -1, reads as 0 from the first advance on.
    if (time < 0) time = 0;
    return dt;
}

void AnimationClock::Fold(double x) {
    const double e = end;
    if (!std::isfinite(x) || !(e > 0) || !std::isfinite(e)) return;
    // n counts whole laps and r the rest: e = 5, x = 12 gives n = 2 and r = 2.
    const double n = std::trunc(x / e);
    const double r = x - n * e;
    switch (mode) {
        case int32_t(PlayMode::Once): time = std::min(x, e); break;
        case int32_t(PlayMode::Loop): time = r; break;
        // Even laps play forward and odd ones backward: x = 7 gives n = 1, r = 2, so time 3; x =
        // 12 gives 2.
        case int32_t(PlayMode::PingPong): time = std::fmod(n, 2.0) == 0 ? r : e - r; break;
        default: break;
    }
}

void AnimationClock::ClampLoaded() {
    if (std::isnan(end)) end = kDefaultEnd;
    else if (end <= 0) end = kMinEnd;
    else if (std::isinf(end)) end = kMaxEnd;
    if (!std::isfinite(time)) time = 0;
    if (!std::isfinite(lastAppTime)) lastAppTime = -1;
    if (!std::isfinite(stopAt)) stopAt = -1;
    if (!std::isfinite(speedFactor)) speedFactor = 3.0;
    // Direction values read from a file are cut to -1, 0 or 1.
    direction = direction > 0 ? 1 : direction < 0 ? -1 : 0;
}

}  // namespace orv::anim

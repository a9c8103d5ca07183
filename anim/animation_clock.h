// anim/animation_clock.h
#pragma once

#include <cstdint>

namespace orv::anim {

// The time of the frame being drawn, passed down to everything that animates: the animation
// time (application time x the scene's speed) and the seconds the scene clock's last advance
// added, which spins, velocities, texture animations and particles integrate over. A scene drawn
// again inside the same frame (a mirror, a scene shown as an object) is given the same value.
struct FrameTime {
    double animationTime = 0.0;
    double delta = 0.0;
    bool operator==(const FrameTime&) const = default;
};

// While set, every edit of an animatable value writes a key at the current time.
inline bool RecordMode = false;

// Keys per second of a new scene, and the range every rate is kept in.
inline constexpr double kDefaultKeysPerSecond = 6.0;
inline constexpr double kMinKeysPerSecond = 1.0;
inline constexpr double kMaxKeysPerSecond = 100.0;

// A keys-per-second rate within 1..100; NaN gives `fallback`.
double ClampKeysPerSecond(double keysPerSecond, double fallback = kDefaultKeysPerSecond);

// The key index that an edit at `seconds` writes: floor(keysPerSecond x seconds + 1e-4), so a
// time that lies on a key by arithmetic (a seek by whole key steps) stays on it. Within 0..kMaxKey.
int32_t KeyIndexAt(double keysPerSecond, double seconds);

// How a clock plays; the numbers are stored in files. Other stored values are kept and do
// nothing.
enum class PlayMode : int32_t { Once = 1, Loop = 2, PingPong = 3 };

// The play state of a scene or of the project: the current time in seconds, how it plays, and
// a seek target it glides to. Edits go through the operations below, so they can be recorded
// and undone; the fields stay readable (and writable for the records, which ClampLoaded then
// makes usable).
struct AnimationClock {
    // `stopAt` value of a clock with no target whose every advance is scaled by speedFactor.
    static constexpr double kScaledSpeed = -123.0;
    // Longest step of one advance, so a stall does not make the animation jump.
    static constexpr double kMaxStep = 0.5;
    static constexpr double kDefaultEnd = 5.0;
    static constexpr double kMinEnd = 0.1;
    static constexpr double kMaxEnd = 32000.0;

    double time = -1;         // current seconds; negative reads as 0 after the first advance
    double lastAppTime = -1;  // the running time at the previous advance; negative: none yet
    double end = kDefaultEnd; // length in seconds
    int32_t mode = int32_t(PlayMode::PingPong);
    int32_t direction = 0;    // 1 forward, -1 backward, 0 stopped
    double stopAt = -1;       // seek target; -1 none; kScaledSpeed none but speedFactor applied
    int32_t savedDirection = 0;
    double speedFactor = 3.0; // scales the advance while seeking (or with kScaledSpeed)

    // The length in seconds, within kMinEnd..kMaxEnd; NaN is ignored. A time past the new end
    // moves to it.
    void SetEnd(double seconds);
    // How the clock plays from now on; the direction and time stay.
    void SetMode(PlayMode playMode) { mode = int32_t(playMode); }
    // Jumps to `t` seconds (within 0..end) without gliding, keeping the direction; NaN is ignored.
    void SetTime(double t);
    // The factor a seek glides at; values at or below 0 and NaN are ignored.
    void SetSpeedFactor(double factor);

    // Starts playing forward in `mode` and drops any seek target.
    void Play(PlayMode playMode);
    // Stops (remembering the direction); playing again takes Play.
    void Stop();
    // Glides to `t` at speedFactor times normal speed and stops there. A negative or NaN target,
    // or the current time, stops the clock instead.
    void SeekTo(double t);
    // Jump to 0 or to the end and stop there.
    void First();
    void Last();
    // One key interval forward or back from the current time, within 0..end.
    void Next(double keysPerSecond);
    void Prev(double keysPerSecond);

    // Once per frame: moves the time by the running time `now` has moved since the last advance
    // (at most kMaxStep, times speedFactor while seeking) and returns that step, the frame's
    // delta. Loop wraps at the end, ping-pong turns at either end, once holds at the end; a seek
    // stops exactly on its target and drops it.
    double Advance(double now);

    // Sets the time from `x` seconds of continuous play, which may exceed the end: once clamps,
    // loop wraps, ping-pong folds back on odd laps. Other modes, a NaN or infinite `x` or an
    // unusable end leave the time alone.
    void Fold(double x);

    // Makes fields read from a file usable: an end at or below 0 becomes kMinEnd, NaN the
    // default and an infinite one kMaxEnd; a NaN or infinite time becomes 0, lastAppTime and
    // stopAt -1 and speedFactor 3; the direction is cut to its sign.
    void ClampLoaded();
};

}  // namespace orv::anim

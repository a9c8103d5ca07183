// scene/clock_block.h
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "anim/animation_clock.h"

namespace orv::scene {

// The 40-byte stored form of an object's own clock: 8 bytes kept as read, then time, lastAppTime,
// end (f32), mode, direction (i32), stopAt (f32), savedDirection (i32), speedFactor (f32).
inline constexpr size_t kClockBlockSize = 40;
using ClockHead = std::array<uint8_t, 8>;

std::vector<uint8_t> SaveClockBlock(const anim::AnimationClock& clock, const ClockHead& head);
// Reads a block of at least kClockBlockSize bytes into `clock` (made usable by ClampLoaded) and
// `head`; false, changing nothing, for a shorter one.
bool LoadClockBlock(std::span<const uint8_t> block, anim::AnimationClock& clock, ClockHead& head);

}  // namespace orv::scene

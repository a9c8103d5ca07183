// scene/clock_block.cpp
#include "scene/clock_block.h"

#include <algorithm>

#include "platform/little_endian.h"

namespace orv::scene {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

std::vector<uint8_t> SaveClockBlock(const anim::AnimationClock& clock, const ClockHead& head) {
    std::vector<uint8_t> block(kClockBlockSize, 0);
    std::copy(head.begin(), head.end(), block.begin());
    // Each value is cast to float before it is stored, so a reloaded clock keeps only single
    // precision.
    StoreF32(&block[8], float(clock.time));
    StoreF32(&block[12], float(clock.lastAppTime));
    StoreF32(&block[16], float(clock.end));
    // The integer fields are stored as 4-byte little-endian values at offsets 20, 24 and 32.
    StoreI32(&block[20], clock.mode);
    StoreI32(&block[24], clock.direction);
    StoreF32(&block[28], float(clock.stopAt));
    StoreI32(&block[32], clock.savedDirection);
    StoreF32(&block[36], float(clock.speedFactor));
    return block;
}

bool LoadClockBlock(std::span<const uint8_t> block, anim::AnimationClock& clock, ClockHead& head) {
    // The length is checked before anything is written, so a short block changes nothing; bytes
    // past the first 40 are ignored.
    if (block.size() < kClockBlockSize) return false;
    const uint8_t* c = block.data();
    // The 8 head bytes are copied as they are and never interpreted.
    std::copy(c, c + head.size(), head.begin());
    clock.time = LoadF32(c + 8);
    clock.lastAppTime = LoadF32(c + 12);
    clock.end = LoadF32(c + 16);
    clock.mode = LoadI32(c + 20);
    clock.direction = LoadI32(c + 24);
    clock.stopAt = LoadF32(c + 28);
    clock.savedDirection = LoadI32(c + 32);
    clock.speedFactor = LoadF32(c + 36);
    // The raw fields can hold any values the bytes gave, so ClampLoaded runs last, once every
    // field has been read.
    clock.ClampLoaded();
    return true;
}

}  // namespace orv::scene

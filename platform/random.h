// platform/random.h
#pragma once

#include <cstdint>

namespace orv::platform {

// The linear congruential generator every simulation draws from: 15-bit values (0..32767), so
// formulas written for that range stay in range. Seedable, so a seed replays a run.
class Random {
public:
    static constexpr int kMax = 0x7FFF;

    explicit Random(std::uint32_t seed = 1) : state_(seed) {}

    void Seed(std::uint32_t seed) { state_ = seed; }
    std::uint32_t state() const { return state_; }

    // The next value in 0..kMax.
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

    // (first - second) / kMax of two successive values: a spread in [-1, 1] peaking at 0.
    float Spread() {
        const int first = Next();
        const int second = Next();
        return static_cast<float>(first - second) / static_cast<float>(kMax);
    }

    // Next() / kMax: a value in [0, 1].
    float Unit() { return static_cast<float>(Next()) / static_cast<float>(kMax); }

private:
    std::uint32_t state_;
};

// The one generator of the process. Not thread-safe: draw from the main thread only.
Random& ProcessRandom();

}  // namespace orv::platform

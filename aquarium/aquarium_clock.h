// aquarium/aquarium_clock.h
#pragma once

#include <cstdint>
#include <optional>

namespace orv::aquarium {

// "The current time" the aquarium reseeds the process generator with: wall-clock seconds, or with
// a seed, the seed plus the whole seconds of simulated time, so a seed replays a run exactly.
class AquariumClock {
public:
    // Without a seed the clock reads the wall clock.
    explicit AquariumClock(std::optional<uint32_t> seed = std::nullopt) : seed_(seed) {}

    // Simulated time advances with every frame delta (non-finite or negative deltas count 0).
    void Advance(double seconds);

    // The current time in whole seconds.
    uint32_t Now() const;
    double simulated() const { return simulated_; }
    std::optional<uint32_t> seed() const { return seed_; }

    // Reseeds the process generator with Now() + offset.
    void Reseed(uint32_t offset) const;

private:
    std::optional<uint32_t> seed_;
    double simulated_ = 0;
};

}  // namespace orv::aquarium

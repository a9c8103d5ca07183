// aquarium/aquarium_clock.cpp
#include "aquarium/aquarium_clock.h"

#include <cmath>
#include <ctime>
#include <algorithm>

#include "platform/random.h"

namespace orv::aquarium {

void AquariumClock::Advance(double seconds) {
    if (std::isfinite(seconds) && seconds > 0) simulated_ += seconds;
}

uint32_t AquariumClock::Now() const {
    if (!seed_) return uint32_t(std::time(nullptr));
    // Whole seconds; the simulated time is bounded by the run, so the conversion cannot overflow
    // in practice, and unsigned arithmetic wraps rather than misbehaving if it did.
    const double whole = std::floor(std::min(simulated_, 4.0e9));
    return *seed_ + uint32_t(whole);
}

void AquariumClock::Reseed(uint32_t offset) const { platform::ProcessRandom().Seed(Now() + offset); }

}  // namespace orv::aquarium

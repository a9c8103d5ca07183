// scene/exclusive_phase.cpp
#include "scene/exclusive_phase.h"

namespace orv::scene {
namespace {

struct PhaseState {
    ExclusivePhase phase = ExclusivePhase::Off;
    bool updated = false;  // an aquarium updated since the last clear
    uint64_t frames = 0;
    bool aquariumMode = false;
};

// A function-local static, so the state is created on first use and is shared by every caller in
// the process.
PhaseState& State() {
    static PhaseState state;
    return state;
}

ExclusivePhase& Phase() { return State().phase; }

}  // namespace

ExclusivePhase CurrentExclusivePhase() { return Phase(); }

void SetExclusivePhase(ExclusivePhase phase) { Phase() = phase; }

void ExclusivePhaseAfterClear() {
    PhaseState& s = State();
    // Started always ends here. A stalled phase ends when a frame passed without any aquarium
    // updating. Frame 0 has no previous frame, so a phase set before the first clear survives it.
    if (s.phase == ExclusivePhase::Started || (s.frames > 0 && !s.updated)) s.phase = ExclusivePhase::Off;
    s.updated = false;
    ++s.frames;
}

void MarkAquariumUpdated() { State().updated = true; }

uint64_t ExclusiveFrameNumber() { return State().frames; }

bool AquariumMode() { return State().aquariumMode; }

void SetAquariumMode(bool on) { State().aquariumMode = on; }

}  // namespace orv::scene

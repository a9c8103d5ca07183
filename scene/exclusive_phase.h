// scene/exclusive_phase.h
#pragma once

#include <cstdint>

namespace orv::scene {

// The aquarium's exclusive phase: while an aquarium sets up its fish (Created, then Started),
// meshes, skinned meshes and particle systems draw nothing and particle systems give no births.
// The editor frame ends it right after clearing the target; a frame in which no aquarium updated
// ends it too, so a deleted or hidden aquarium never blanks the scenes.
enum class ExclusivePhase : std::int32_t { Off = 0, Created = 1, Started = 2 };

// The process's phase. Main thread only.
ExclusivePhase CurrentExclusivePhase();
void SetExclusivePhase(ExclusivePhase phase);

// True while the phase is Created or Started.
inline bool ExclusivePhaseActive() { return CurrentExclusivePhase() != ExclusivePhase::Off; }

}  // namespace orv::scene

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

// The renderer's step right after clearing a frame's target: Started ends, and so does any phase
// when no aquarium updated during the previous frame. Counts the frames.
void ExclusivePhaseAfterClear();
// An aquarium ran its update this frame.
void MarkAquariumUpdated();
// Frames begun so far (by ExclusivePhaseAfterClear): lets shared aquarium state advance once a
// frame however many aquariums update.
uint64_t ExclusiveFrameNumber();

// Aquarium mode: on for the rest of the run once an aquarium has been created.
bool AquariumMode();
void SetAquariumMode(bool on);

}  // namespace orv::scene

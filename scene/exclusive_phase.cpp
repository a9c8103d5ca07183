// scene/exclusive_phase.cpp
#include "scene/exclusive_phase.h"

namespace orv::scene {
namespace {

ExclusivePhase& Phase() {
    static ExclusivePhase phase = ExclusivePhase::Off;
    return phase;
}

}  // namespace

ExclusivePhase CurrentExclusivePhase() { return Phase(); }

void SetExclusivePhase(ExclusivePhase phase) { Phase() = phase; }

}  // namespace orv::scene

// bench/demo_bench.h
// The demo project rendered headless through the frame routine on the GL device, against a
// minimal hand-written GL path drawing the same triangles with the same textures.
#pragma once

#include "bench/ratio_reporter.h"

namespace orv::bench {

// Registers "Demo/Frame" and "Demo/BareGL"; one iteration of each is one 640x480 frame.
void RegisterDemoBenchmarks();

// Prints both frame rates, their ratio and the triangles each frame draws; nothing when either
// benchmark did not run.
void PrintDemoRatios(const RatioReporter& times);

}  // namespace orv::bench

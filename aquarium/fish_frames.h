// aquarium/fish_frames.h
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orv::scene {
class SkinnedModel;
}

namespace orv::aquarium {

// The named frames of a fish mesh that its motion and drawing look up, in slot order: body
// segments, fin segments, tail, right and left fins, lower fins, mouth, then the part frames.
inline constexpr std::array<std::string_view, 36> kFishFrameNames{
    "b1", "b2", "b3", "b4", "b5",
    "p2", "p2_2", "p2_3", "p3_1", "p3_2", "p3_3", "p4_1", "p4_2", "p4_3",
    "p1_top", "p1_mid", "p1_bot",
    "pr_top", "pr_mid", "pr_bot", "pl_top", "pl_mid", "pl_bot",
    "pbl1", "pbl2", "pbr1", "pbr2",
    "m_top", "m_bot",
    "_body", "_pbr", "_pbl", "l_eye", "r_eye", "_pr", "_pl",
};

// Frame indices of the model by slot of kFishFrameNames; -1 where the model has no such frame.
using FishFrames = std::array<int32_t, kFishFrameNames.size()>;

// Looks every name up once (exact names, depth first).
FishFrames FindFishFrames(const scene::SkinnedModel& model);
// How many of the slots were found.
int32_t CountFound(const FishFrames& frames);

}  // namespace orv::aquarium

// aquarium/fish_frames.cpp
#include "aquarium/fish_frames.h"

#include <algorithm>

#include "scene/skinned_model.h"

namespace orv::aquarium {

// Slot i takes the model's lookup of kFishFrameNames[i], so the result keeps the name table's
// order.
FishFrames FindFishFrames(const scene::SkinnedModel& model) {
    FishFrames frames;
    for (size_t i = 0; i < kFishFrameNames.size(); ++i) frames[i] = model.FindFrame(kFishFrameNames[i]);
    return frames;
}

// Any non-negative slot counts as found, since missing frames hold -1.
int32_t CountFound(const FishFrames& frames) {
    return int32_t(std::count_if(frames.begin(), frames.end(), [](int32_t f) { return f >= 0; }));
}

}  // namespace orv::aquarium

// scene/transparency_queue.cpp
#include "scene/transparency_queue.h"

#include <algorithm>
#include <cmath>

#include "scene/frame.h"

namespace orv::scene {

bool TransparencyQueue::Push(const TransparencyEntry& entry) {
    // At kCapacity (1000) entries the push is refused and nothing is added.
    if (entries_.size() >= kCapacity) return false;
    entries_.push_back(entry);
    return true;
}

void TransparencyQueue::SortFrom(const Vec3& eye) {
    for (TransparencyEntry& e : entries_) {
        const float d = glm::length(e.frame->combined().Translation() - eye);
        // NaN becomes -1; the descending sort then puts such entries last, so 5, -1, 9 become 9,
        // 5, -1.
        e.distance = std::isnan(d) || d < 0 ? -1 : d;
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TransparencyEntry& a, const TransparencyEntry& b) { return a.distance > b.distance; });
}

}  // namespace orv::scene

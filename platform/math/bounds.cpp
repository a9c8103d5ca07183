// platform/math/bounds.cpp
#include "platform/math/bounds.h"

#include <algorithm>

namespace orv::math {

// A point becomes one-point bounds and is merged, so the empty case and the widening share one
// path; its radius is its distance from the origin.
void Bounds::Add(const Vec3& p) {
    Bounds point;
    point.min = point.max = point.centre = p;
    point.radius = glm::length(p);
    Merge(point);
}

void Bounds::Merge(const Bounds& other) {
    if (other.empty()) return;
    if (empty()) {
        *this = other;
        return;
    }
    min = glm::min(min, other.min);
    max = glm::max(max, other.max);
    // Centre and size are recomputed from the widened corners; the radius takes the larger value
    // because both radii are measured from the origin.
    centre = (min + max) * 0.5f;
    size = max - min;
    radius = std::max(radius, other.radius);
}

}  // namespace orv::math

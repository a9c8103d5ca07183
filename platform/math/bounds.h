// platform/math/bounds.h
#pragma once

#include "platform/math/matrix.h"

namespace orv::math {

// Axis-aligned extent of a set of points, and the largest distance of one of them from the origin
// (not from `centre`). Bounds that hold no point yet say so with `isEmpty`, so any extent, a
// radius of any size included, is a real one.
struct Bounds {
    Vec3 centre{0.0f};
    Vec3 min{0.0f};
    Vec3 max{0.0f};
    Vec3 size{0.0f};       // max - min
    float radius = 0.0f;
    bool isEmpty = false;  // no point yet; the other fields are then zero

    // Bounds to add points or merge bounds into.
    static Bounds Empty() {
        Bounds b;
        b.isEmpty = true;
        return b;
    }
    bool empty() const { return isEmpty; }

    // `p` taken in: min and max widen, centre and size follow, the radius grows to |p|.
    void Add(const Vec3& p);
    // `other` merged in: min and max widen, centre and size follow, the radius is the larger.
    // Empty bounds change nothing.
    void Merge(const Bounds& other);
};

}  // namespace orv::math

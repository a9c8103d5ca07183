// aquarium/tank_space.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::aquarium {

// The volume the fish swim in, in tank units (x length, y height from floor to surface, z depth
// from front to back), and how many fish the aquarium holds. Every tank constant derives from
// these; the defaults give the classic tank.
struct TankSpace {
    int32_t x = 90, y = 35, z = 45;
    int32_t capacity = 30;

    // False for extents below 2 or above 1000, or a capacity outside 1..1000.
    bool Valid() const;

    // The obstacle grid's extents: x + 1, y + 6 and z + 16 cells (91 x 41 x 61 by default), so the
    // look-ahead probes beyond the walls stay inside the grid.
    int32_t gridX() const { return x + 1; }
    int32_t gridY() const { return y + 6; }
    int32_t gridZ() const { return z + 16; }
    // Cell (cx, cy, cz) as an index: cx * gridY * gridZ + cy * gridZ + cz (2501 and 61 by default).
    int32_t Cell(int32_t cx, int32_t cy, int32_t cz) const { return (cx * gridY() + cy) * gridZ() + cz; }
    int32_t cellCount() const { return gridX() * gridY() * gridZ(); }

    // The z window of fish drawing: the lower bound, the first frame's upper bound and the upper
    // bound after every update (-100, 100 and 800 for a depth of 45).
    float drawLower() const { return -100.0f * depthScale(); }
    float drawFirstUpper() const { return 100.0f * depthScale(); }
    float drawUpper() const { return 800.0f * depthScale(); }

private:
    float depthScale() const { return float(z) / 45.0f; }
};

// The obstacle grid: 1 for the walls, floor, surface and the middle plane z = 20 (scaled with the
// depth), 0 elsewhere.
std::vector<uint8_t> BuildTankGrid(const TankSpace& tank);

}  // namespace orv::aquarium

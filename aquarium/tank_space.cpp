// aquarium/tank_space.cpp
#include "aquarium/tank_space.h"

namespace orv::aquarium {

bool TankSpace::Valid() const {
    const auto in = [](int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; };
    return in(x, 2, 1000) && in(y, 2, 1000) && in(z, 2, 1000) && in(capacity, 1, 1000);
}

std::vector<uint8_t> BuildTankGrid(const TankSpace& tank) {
    // Sized for the padded grid, so the cells past the walls (y above tank.y, z above tank.z) stay
    // 0 and only the planes marked below are set.
    std::vector<uint8_t> grid(size_t(tank.cellCount()), 0);
    const auto mark = [&](int32_t cx, int32_t cy, int32_t cz) { grid[size_t(tank.Cell(cx, cy, cz))] = 1; };
    // Integer division scales the plane at z = 20 of a 45-deep tank: depth 45 gives 20, depth 90
    // gives 40, depth 10 gives 4 (200 / 45).
    const int32_t middle = tank.z * 20 / 45;
    for (int32_t cx = 0; cx <= tank.x; ++cx)
        for (int32_t cy = 0; cy <= tank.y; ++cy) {
            mark(cx, cy, 0);
            mark(cx, cy, tank.z);
            mark(cx, cy, middle);
        }
    for (int32_t cx = 0; cx <= tank.x; ++cx)
        for (int32_t cz = 0; cz < tank.z; ++cz) {
            mark(cx, 0, cz);
            mark(cx, tank.y, cz);
        }
    for (int32_t cy = 0; cy <= tank.y; ++cy)
        for (int32_t cz = 0; cz <= tank.z; ++cz) {
            mark(0, cy, cz);
            mark(tank.x, cy, cz);
        }
    return grid;
}

}  // namespace orv::aquarium

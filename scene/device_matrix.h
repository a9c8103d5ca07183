// scene/device_matrix.h
#pragma once

#include <cstring>

#include "platform/gfx/types.h"
#include "scene/math.h"

namespace orv::scene {

// The scene's matrices and the device's share one layout (row vectors, translation in row 3).
inline gfx::Matrix ToDevice(const Matrix& m) {
    gfx::Matrix d;
    std::memcpy(d.m, m.m, sizeof(d.m));
    return d;
}
inline Matrix FromDevice(const gfx::Matrix& d) {
    Matrix m;
    std::memcpy(m.m, d.m, sizeof(m.m));
    return m;
}

}  // namespace orv::scene

// scene/material_binding.h
#pragma once

#include <cstdint>

#include "persist/block_store.h"

namespace orv::scene {

// What a frame holds to draw with a material of the scene's list. The animated colours and
// texture wraps are kept as their stored records (ids 11 and 100 + 10 x row + stage of the frame
// record), which the material layer reads and writes.
struct MaterialBinding {
    int32_t slot = 0;  // material slot; 0 none
    int32_t use = 0;   // the material is applied
    persist::BlockStore records;
};

}  // namespace orv::scene

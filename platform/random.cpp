// platform/random.cpp
#include "platform/random.h"

namespace orv::platform {

// A function-local static, created on the first call with seed 1 and shared by every caller.
Random& ProcessRandom() {
    static Random generator;
    return generator;
}

}  // namespace orv::platform

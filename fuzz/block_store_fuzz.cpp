// fuzz/block_store_fuzz.cpp
// Loads arbitrary bytes as a plain and as a packed block store; whatever loads must survive a
// round trip through both forms unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "persist/block_store.h"

using orv::persist::BlockStore;
using orv::persist::LoadError;

namespace {

void CheckRoundTrip(const BlockStore& store) {
    const auto plain = store.Serialize();
    BlockStore again;
    if (again.Deserialize(plain) != LoadError::None || again.Serialize() != plain) std::abort();
    if (again.Unpack(store.Pack()) != LoadError::None || again.Serialize() != plain) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    BlockStore store;
    if (store.Deserialize(bytes) == LoadError::None) {
        CheckRoundTrip(store);
    } else if (store.size() != 0) {
        std::abort();
    }
    if (store.Unpack(bytes) == LoadError::None) {
        CheckRoundTrip(store);
    } else if (store.size() != 0) {
        std::abort();
    }
    return 0;
}

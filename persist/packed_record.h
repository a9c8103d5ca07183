// persist/packed_record.h
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orv::persist {

// The packed record of a plain form (what BlockStore::Pack writes for the store whose Serialize
// gave `plain`), for writers that assemble a large plain form without copying it into a store.
std::vector<uint8_t> PackPlain(std::span<const uint8_t> plain);
// The same for a plain form given in consecutive pieces, compressed as they stand.
std::vector<uint8_t> PackPlainParts(std::span<const std::span<const uint8_t>> parts);

}  // namespace orv::persist

// persist/block_store.h
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orv::persist {

// Why a plain or packed form did not load.
enum class LoadError : uint8_t {
    None,
    Truncated,          // shorter than its count or header
    CountOutOfRange,    // block count outside 0..kMaxBlocks
    DirectoryPastEnd,   // the directory runs past the data
    BlocksPastEnd,      // the block sizes add up to more than the data holds
    BadPackedHeader,    // packed length or buffer size is impossible
    NotCompressed,      // packed record holds no zlib stream
};

// A sentence fragment for messages: "the block sizes run past the end of the data".
std::string_view Describe(LoadError error);

// Map from a non-negative id to an owned byte block; the unit of every file and record.
//
// Plain form: i32 count n, n directory entries {i32 id, u32 size} in slot order, then the blocks'
// bytes concatenated. Packed form: i32 L, i32 S, then the first L - 8 bytes of a zlib stream of
// the plain form followed by filler; S = 16 + floor(1.1f * P) is the reader's output room.
class BlockStore {
public:
    // The largest block count a plain or packed form may declare.
    static constexpr int32_t kMaxBlocks = 64000;

    BlockStore();

    // Frees every block; the store becomes empty.
    void Clear();

    // Copies the bytes under `id`, replacing a block with the same id in place (same position,
    // new size and content). A new id takes the first free slot, else goes to the end. A negative
    // id stores nothing.
    void Put(int32_t id, std::span<const uint8_t> bytes);

    // The block under `id`, valid until the store changes; nullopt when there is none. A present
    // block may be empty. With duplicate ids from a foreign file, the first one.
    std::optional<std::span<const uint8_t>> Get(int32_t id) const;

    // Slot position of the first block with exactly these bytes; -1 when there is none.
    int32_t FindBlock(std::span<const uint8_t> bytes) const;

    // Smallest id >= 0 that holds no block.
    int32_t FirstFreeId() const;

    // Number of blocks held.
    int32_t size() const;
    // The ids of the blocks, in slot order.
    std::vector<int32_t> Ids() const;

    // One block as it sits in its slot.
    struct Block {
        int32_t id;
        std::span<const uint8_t> bytes;
    };
    // Every block in slot order, duplicates included; valid until the store changes.
    std::vector<Block> Blocks() const;

    // Plain form: count, directory, blocks. Never fails.
    std::vector<uint8_t> Serialize() const;

    // Loads a plain form; bytes after its end are ignored. A malformed one leaves the store empty
    // and returns the reason.
    LoadError Deserialize(std::span<const uint8_t> plain);

    // Packed record, exactly L bytes long.
    std::vector<uint8_t> Pack() const;

    // Loads a packed record: either the stored L bytes, whose zlib stream lacks its last 8 bytes,
    // or the whole stream. Bytes after it are ignored. A malformed record leaves the store empty
    // and returns the reason.
    LoadError Unpack(std::span<const uint8_t> packed);

private:
    // Loads a plain form into a cleared store; leaves it empty on failure.
    LoadError Load(std::span<const uint8_t> plain);

    struct Slot {
        int32_t id = -1;  // negative: free
        std::vector<uint8_t> data;
    };
    // Never empty: an empty store holds exactly one free slot.
    std::vector<Slot> slots_;
};

// Stores `bytes` under `id` unless they are empty; returns whether it stored. Record writers use
// it for optional fields, so an absent value produces no block at all.
bool PutIfPresent(int32_t id, BlockStore& store, std::span<const uint8_t> bytes);

// True when `bytes` begin like a packed record: a zlib stream header right after L and S.
bool LooksPacked(std::span<const uint8_t> bytes);

}  // namespace orv::persist

// persist/block_store.cpp
#include "persist/block_store.h"
#include "persist/packed_record.h"

#include <algorithm>
#include <cstring>
#include <memory>

#define ZLIB_CONST
#include <zlib.h>

#include "platform/little_endian.h"

namespace orv::persist {
namespace {

using platform::LoadI32;
using platform::LoadU32;
using platform::StoreI32;
using platform::StoreU32;

constexpr size_t kHeaderSize = 8;   // L and S of a packed record
constexpr size_t kFillerSize = 1000;
// Deflate cannot expand data by more than this ratio, which bounds what a stream can produce.
constexpr int64_t kMaxInflateRatio = 1032;

// The reader's output room recorded in a packed record: 16 + floor(1.1f * P), with the
// single-precision constant widened before the multiplication.
int32_t OutputRoom(size_t plainSize) {
    const double room = 16.0 + static_cast<double>(1.1f) * static_cast<double>(plainSize);
    return room >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(room);
}

// A deflate stream at the default level, kept per thread and reset between records: setting one
// up allocates about 256 KiB, which costs more than compressing a small record.
class Deflater {
public:
    Deflater() { ok_ = deflateInit(&zs_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater() {
        if (ok_) deflateEnd(&zs_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // A fresh stream, or null when zlib could not allocate one.
    static z_stream* Fresh() {
        thread_local Deflater deflater;
        if (!deflater.ok_ || deflateReset(&deflater.zs_) != Z_OK) return nullptr;
        return &deflater.zs_;
    }

private:
    z_stream zs_{};
    bool ok_ = false;
};

// Appends everything in `in` to the stream in `zs`, ending with `flush`, growing `out` as needed.
// `out` holds the compressed bytes written so far; returns false if zlib fails.
bool Deflate(z_stream& zs, std::vector<uint8_t>& out, std::span<const uint8_t> in, int flush) {
    constexpr size_t kChunk = size_t{1} << 30;  // avail_in is 32 bits wide
    for (;;) {
        if (zs.avail_in == 0 && !in.empty()) {
            const size_t n = std::min(in.size(), kChunk);
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
            in = in.subspan(n);
        }
        const size_t used = zs.total_out + kHeaderSize;
        if (used == out.size()) out.resize(out.size() + out.size() / 2 + 64);
        zs.next_out = out.data() + used;
        zs.avail_out = static_cast<uInt>(std::min(out.size() - used, kChunk));
        const int mode = in.empty() ? flush : Z_NO_FLUSH;
        const int rc = deflate(&zs, mode);
        if (rc == Z_STREAM_END) return true;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        if (mode != Z_FINISH && in.empty() && zs.avail_in == 0 && zs.avail_out != 0) return true;
    }
}

}  // namespace

std::string_view Describe(LoadError error) {
    switch (error) {
        case LoadError::None: return "no error";
        case LoadError::Truncated: return "the data ends before its block count";
        case LoadError::CountOutOfRange: return "the block count is outside 0..64000";
        case LoadError::DirectoryPastEnd: return "the block directory runs past the end of the data";
        case LoadError::BlocksPastEnd: return "the block sizes run past the end of the data";
        case LoadError::BadPackedHeader: return "the packed header holds an impossible length";
        case LoadError::NotCompressed: return "the packed record holds no zlib stream";
    }
    return "unknown error";
}

BlockStore::BlockStore() : slots_(1) {}

void BlockStore::Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    slots_.resize(1);
}

void BlockStore::Put(int32_t id, std::span<const uint8_t> bytes) {
    if (id < 0) return;
    auto slot = std::find_if(slots_.begin(), slots_.end(), [id](const Slot& s) { return s.id == id; });
    if (slot == slots_.end())
        slot = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.id < 0; });
    if (slot == slots_.end()) slot = slots_.insert(slots_.end(), Slot{});
    slot->id = id;
    slot->data.assign(bytes.begin(), bytes.end());
}

std::optional<std::span<const uint8_t>> BlockStore::Get(int32_t id) const {
    if (id < 0) return std::nullopt;
    for (const Slot& slot : slots_)
        if (slot.id == id) return std::span<const uint8_t>(slot.data);
    return std::nullopt;
}

int32_t BlockStore::FindBlock(std::span<const uint8_t> bytes) const {
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (slot.id >= 0 && std::ranges::equal(slot.data, bytes)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t BlockStore::FirstFreeId() const {
    // Among n blocks, one of the ids 0..n is free.
    std::vector<bool> taken(slots_.size() + 1);
    for (const Slot& slot : slots_)
        if (slot.id >= 0 && size_t(slot.id) < taken.size()) taken[size_t(slot.id)] = true;
    return static_cast<int32_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
}

int32_t BlockStore::size() const {
    return static_cast<int32_t>(std::ranges::count_if(slots_, [](const Slot& s) { return s.id >= 0; }));
}

std::vector<int32_t> BlockStore::Ids() const {
    std::vector<int32_t> ids;
    for (const Slot& slot : slots_)
        if (slot.id >= 0) ids.push_back(slot.id);
    return ids;
}

std::vector<BlockStore::Block> BlockStore::Blocks() const {
    std::vector<Block> blocks;
    for (const Slot& slot : slots_)
        if (slot.id >= 0) blocks.push_back({slot.id, slot.data});
    return blocks;
}

std::vector<uint8_t> BlockStore::Serialize() const {
    size_t n = 0, total = 0;
    for (const Slot& slot : slots_) {
        if (slot.id < 0) continue;
        ++n;
        total += slot.data.size();
    }
    std::vector<uint8_t> plain(4 + 8 * n + total);
    StoreI32(plain.data(), static_cast<int32_t>(n));
    uint8_t* entry = plain.data() + 4;
    uint8_t* data = entry + 8 * n;
    for (const Slot& slot : slots_) {
        if (slot.id < 0) continue;
        StoreI32(entry, slot.id);
        StoreU32(entry + 4, static_cast<uint32_t>(slot.data.size()));
        entry += 8;
        if (!slot.data.empty()) std::memcpy(data, slot.data.data(), slot.data.size());
        data += slot.data.size();
    }
    return plain;
}

LoadError BlockStore::Deserialize(std::span<const uint8_t> plain) {
    Clear();
    return Load(plain);
}

LoadError BlockStore::Load(std::span<const uint8_t> plain) {
    if (plain.size() < 4) return LoadError::Truncated;
    const int32_t n = LoadI32(plain.data());
    if (n < 0 || n > kMaxBlocks) return LoadError::CountOutOfRange;
    if (n == 0) return LoadError::None;
    const size_t count = static_cast<size_t>(n);
    const size_t directoryEnd = 4 + 8 * count;
    if (directoryEnd > plain.size()) return LoadError::DirectoryPastEnd;
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) total += LoadU32(plain.data() + 4 + 8 * i + 4);
    if (total > plain.size() - directoryEnd) return LoadError::BlocksPastEnd;

    // Ids are taken as they stand: a negative one makes a free slot, duplicates stay.
    slots_.resize(count);
    const uint8_t* data = plain.data() + directoryEnd;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = plain.data() + 4 + 8 * i;
        const uint32_t size = LoadU32(entry + 4);
        slots_[i].id = LoadI32(entry);
        slots_[i].data.assign(data, data + size);
        data += size;
    }
    return LoadError::None;
}

std::vector<uint8_t> BlockStore::Pack() const { return PackPlain(Serialize()); }

std::vector<uint8_t> PackPlain(std::span<const uint8_t> plain) {
    const std::span<const uint8_t> parts[] = {plain};
    return PackPlainParts(parts);
}

std::vector<uint8_t> PackPlainParts(std::span<const std::span<const uint8_t>> parts) {
    size_t plainSize = 0;
    for (const auto& part : parts) plainSize += part.size();
    const int32_t room = OutputRoom(plainSize);

    // The stored record leaves out the stream's last 8 bytes (Adler-32 and 4 bytes of deflate
    // data), so the plain form must be decodable without them. A sync flush after the plain form
    // byte-aligns it and emits a 4-byte empty block; the filler then adds a final block of its
    // own, so at least 8 deflate bytes follow the last bit of the plain form.
    static constexpr uint8_t kFiller[kFillerSize] = {};
    std::vector<uint8_t> record(kHeaderSize + std::max<size_t>(size_t(room), compressBound(uLong(plainSize)) + 64));
    z_stream* zs = Deflater::Fresh();
    bool ok = zs != nullptr;
    for (const auto& part : parts)
        if (ok && !part.empty()) ok = Deflate(*zs, record, part, Z_NO_FLUSH);
    ok = ok && Deflate(*zs, record, {}, Z_SYNC_FLUSH) && Deflate(*zs, record, kFiller, Z_FINISH);
    if (!ok) return {};  // zlib fails only when out of memory
    const size_t streamSize = zs->total_out;

    const size_t length = std::max(kHeaderSize, streamSize);  // L counts its own header
    record.resize(length);
    StoreI32(record.data(), static_cast<int32_t>(length));
    StoreI32(record.data() + 4, room);
    return record;
}

LoadError BlockStore::Unpack(std::span<const uint8_t> packed) {
    Clear();
    if (packed.size() < kHeaderSize) return LoadError::Truncated;
    const int32_t length = LoadI32(packed.data());
    const int32_t room = LoadI32(packed.data() + 4);
    if (length <= int32_t(kHeaderSize) || room < 4) return LoadError::BadPackedHeader;

    // The stream is L bytes long; a stored record holds its first L - 8.
    const size_t input = std::min(size_t(length), packed.size() - kHeaderSize);
    const int64_t capacity = std::min<int64_t>(room, int64_t(input) * kMaxInflateRatio + 4096);
    std::unique_ptr<uint8_t[]> plain(new uint8_t[size_t(capacity)]);

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return LoadError::NotCompressed;
    zs.next_in = packed.data() + kHeaderSize;
    zs.avail_in = static_cast<uInt>(input);
    zs.next_out = plain.get();
    zs.avail_out = static_cast<uInt>(capacity);
    // The status is not success for a stored record, whose stream is cut short; what matters is
    // that the plain form came out whole, which the parser checks against what was produced.
    const int rc = inflate(&zs, Z_FINISH);
    const size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (produced == 0 && rc == Z_DATA_ERROR) return LoadError::NotCompressed;

    return Load({plain.get(), produced});
}

bool PutIfPresent(int32_t id, BlockStore& store, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return false;
    store.Put(id, bytes);
    return true;
}

bool LooksPacked(std::span<const uint8_t> bytes) {
    if (bytes.size() < kHeaderSize + 2) return false;
    const uint8_t cmf = bytes[kHeaderSize], flg = bytes[kHeaderSize + 1];
    const bool deflate = (cmf & 0x0f) == 8 && (cmf >> 4) <= 7;
    const bool checked = (cmf * 256 + flg) % 31 == 0;
    const bool noDictionary = (flg & 0x20) == 0;
    return deflate && checked && noDictionary;
}

}  // namespace orv::persist

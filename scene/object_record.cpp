// scene/object_record.cpp
#include "scene/object_record.h"

#include <algorithm>

#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "scene/record_bytes.h"

namespace orv::scene {
namespace {

using platform::LoadI32;
using platform::StoreI32;

constexpr int32_t kOldHeaderId = 0;
constexpr int32_t kHeaderId = 1;
constexpr int32_t kDefaultWrapId = 8;
constexpr int32_t kSettingsId = 9;
constexpr int32_t kTransformId = 10;
constexpr int32_t kFirstOldWrapId = 20;
constexpr int32_t kLastOldWrapId = 27;

// The blocks of a plain store read in place, for looking at records without copying them.
class PlainBlocks {
public:
    // False when the bytes are not a plain store.
    bool Read(std::span<const uint8_t> plain) {
        // Cleared first, so a failed read leaves no blocks from an earlier read and Get then finds
        // nothing.
        blocks_.clear();
        if (plain.size() < 4) return false;
        const int32_t n = LoadI32(plain.data());
        // The count must be at most kMaxBlocks, and the whole directory must fit, before any entry
        // is read. The layout is an i32 count, then one 8-byte entry per block (an id, then a u32
        // size), then the block bytes back to back in directory order. With two blocks the
        // directory covers bytes 4..19 and the first block starts at 20.
        if (n < 0 || n > persist::BlockStore::kMaxBlocks || 4 + 8 * size_t(n) > plain.size()) return false;
        size_t at = 4 + 8 * size_t(n);
        for (int32_t i = 0; i < n; ++i) {
            const size_t size = platform::LoadU32(plain.data() + 8 + 8 * size_t(i));
            // The size is compared with the bytes still left, not with at + size, which could
            // overflow. A block that runs past the end rejects the whole store.
            if (size > plain.size() - at) return false;
            // The spans point into `plain`, so the caller's bytes must outlive this object.
            blocks_.emplace_back(LoadI32(plain.data() + 4 + 8 * size_t(i)), plain.subspan(at, size));
            at += size;
        }
        return true;
    }
    // The first block under `id`, as BlockStore::Get finds it.
    std::optional<std::span<const uint8_t>> Get(int32_t id) const {
        // A linear scan in directory order: when ids repeat, the earliest block wins.
        for (const auto& [blockId, bytes] : blocks_)
            if (blockId == id) return bytes;
        return std::nullopt;
    }
    size_t size() const { return blocks_.size(); }

private:
    std::vector<std::pair<int32_t, std::span<const uint8_t>>> blocks_;
};

// Header fields wherever they were read from.
struct Header {
    std::string name;
    int32_t use = 0;
    int32_t slot = 0;
    int32_t renderOrder = 0;
    int32_t kind = 0;
};

// `store` is a BlockStore or PlainBlocks.
template <class Store>
std::optional<Header> ReadHeader(const Store& store, bool& old) {
    old = false;
    // The current header wins when both headers are present. A block shorter than its layout
    // counts as absent. Its fields are the name at 0, use at 512, slot at 516, render order at 520
    // and kind at 524.
    if (auto b = store.Get(kHeaderId); b && b->size() >= kFrameHeaderSize) {
        const uint8_t* p = b->data();
        return Header{LoadFixedString(b->subspan(0, kFrameNameSize)), LoadI32(p + 512), LoadI32(p + 516),
                      LoadI32(p + 520), LoadI32(p + 524)};
    }
    // Older headers hold the name from byte 12 and the same four fields 28 bytes later. `old`
    // tells the caller to read the old wrap ids as well.
    if (auto b = store.Get(kOldHeaderId); b && b->size() >= kOldFrameHeaderSize) {
        const uint8_t* p = b->data();
        old = true;
        return Header{LoadFixedString(b->subspan(12, kFrameNameSize)), LoadI32(p + 540), LoadI32(p + 544),
                      LoadI32(p + 548), LoadI32(p + 552)};
    }
    return std::nullopt;
}

// LoadFrameRecord replaces any other stored code with 0.
bool IsRenderOrder(int32_t code) {
    return code == int32_t(RenderOrder::Middle) || code == int32_t(RenderOrder::First) ||
           code == int32_t(RenderOrder::Last);
}

// A 10-character path gives 255 bytes, ending in zeros. A 300-character path gives 301 bytes.
std::vector<uint8_t> SourcePathBlock(const std::string& path) {
    // Paths that do not fit the stored field are written whole with their NUL.
    std::vector<uint8_t> block(std::max(kSourcePathSize, path.size() + 1), 0);
    std::copy(path.begin(), path.end(), block.begin());
    return block;
}

std::string FramesMessage(const std::string& path, int32_t count) {
    return "The model \"" + path + "\" has " + std::to_string(count) + " frames; an object can hold at most " +
           std::to_string(kMaxFramesPerObject) + ". It was loaded without its model.";
}

}  // namespace

// The offsets mirror ReadHeader's current layout, and unwritten fields stay zero. A frame without
// a binding stores use and slot 0, and a non-root frame stores render order 0.
std::vector<uint8_t> SaveFrameRecord(const Frame& frame, const RecordContext& context) {
    persist::BlockStore store;
    std::vector<uint8_t> header(kFrameHeaderSize, 0);
    StoreFixedString(header.data(), kFrameNameSize, frame.frameName());
    if (const MaterialBinding* binding = frame.materialBinding()) {
        StoreI32(&header[512], binding->use);
        StoreI32(&header[516], binding->slot);
    }
    StoreI32(&header[520], frame.isRoot() ? frame.renderOrderCode() : 0);
    StoreI32(&header[524], frame.extension() ? int32_t(frame.extension()->kind()) : 0);
    store.Put(kHeaderId, header);
    persist::PutIfPresent(kDefaultWrapId, store, context.defaultWrap);
    // Settings are written only for a root with an extension, which matches LoadFrameRecord
    // reading them only into roots.
    if (frame.extension() && frame.isRoot()) {
        persist::PutIfPresent(kSettingsId, store, frame.extension()->SaveSettings());
    }
    store.Put(kTransformId, frame.SaveTransformRecord());
    // The binding's own blocks are copied in under their own ids, after the fixed blocks.
    if (const MaterialBinding* binding = frame.materialBinding()) {
        const persist::BlockStore records = binding->Records();
        for (const auto& block : records.Blocks()) store.Put(block.id, block.bytes);
    }
    return store.Serialize();
}

bool LoadFrameRecord(Frame& frame, std::span<const uint8_t> bytes, RecordContext& context) {
    persist::BlockStore store;
    // A record that does not parse changes nothing on the frame or in `context`.
    if (store.Deserialize(bytes) != persist::LoadError::None) return false;

    bool old = false;
    const std::optional<Header> header = ReadHeader(store, old);
    if (header) {
        frame.SetFrameName(header->name);
        if (frame.isRoot()) frame.SetRenderOrder(IsRenderOrder(header->renderOrder) ? header->renderOrder : 0);
    }
    // An empty wrap block leaves the context's record alone, so one frame without a wrap does not
    // clear the one the other frames carry.
    if (auto wrap = store.Get(kDefaultWrapId); wrap && !wrap->empty()) {
        context.defaultWrap.assign(wrap->begin(), wrap->end());
    }
    if (auto transform = store.Get(kTransformId)) frame.LoadTransformRecord(*transform);

    // The binding is rebuilt from the record, so loading over an edited frame restores it.
    MaterialBinding binding;
    if (header) {
        binding.use = header->use;
        binding.slot = header->slot;
    }
    // Every block is offered to the binding, which takes the ids it reads. The header ids are
    // passed as well.
    for (const auto& block : store.Blocks()) binding.LoadBlock(block.id, block.bytes);
    if (old) {
        // Older records keep two stages per row under 20..27.
        for (int32_t id = kFirstOldWrapId; id <= kLastOldWrapId; ++id) {
            // Old ids pair up into rows of ten new ids. 20 and 21 become the first row's two
            // stages, 22 and 23 land at +10 and +11, and 27 lands at +31.
            const int32_t newId =
                MaterialBinding::kFirstWrapId + 10 * ((id - kFirstOldWrapId) / 2) + (id - kFirstOldWrapId) % 2;
            if (auto block = store.Get(id)) binding.LoadBlock(newId, *block);
        }
    }
    // With no header and nothing bound, the frame keeps its current binding. A header with use and
    // slot 0 and no binding blocks removes it.
    if (binding.use != 0 || binding.slot != 0 || !binding.empty()) {
        frame.Binding() = std::move(binding);
    } else if (header) {
        frame.DropBinding();
    }

    // Only a root carries an extension. One of the same kind stays and takes the settings; a kind
    // that cannot be made here is kept with its code and settings bytes.
    if (header && frame.isRoot()) {
        ObjectExtension* current = frame.extension();
        // An extension of another kind is destroyed before one for the stored kind is set.
        if (!current || int32_t(current->kind()) != header->kind) {
            if (current) current->Destroy();
            frame.SetExtension(ExtensionForRecord(header->kind));
        }
        // The settings go to whatever extension the frame now has. A frame left without one
        // ignores them.
        if (auto settings = store.Get(kSettingsId); settings && frame.extension()) {
            frame.extension()->LoadSettings(*settings);
        }
    }
    // This returns true even when every block was missing; only unparseable bytes give false.
    return true;
}

std::vector<uint8_t> SaveObjectRecord(const Frame& root, const RecordContext& context) {
    persist::BlockStore store;
    const std::vector<uint8_t>& kept = root.keptRecord();
    persist::BlockStore keptStore;
    // The kept path applies only while the root is still bare. Once a model or children are
    // present, the tree is saved normally. A kept record that no longer parses also falls through
    // to normal saving.
    if (!kept.empty() && !root.mesh() && !root.child() &&
        keptStore.Deserialize(kept) == persist::LoadError::None) {
        // The model is missing: every block goes back as it was read, but the root's own.
        bool rootWritten = false;
        // Repeated ids in the kept record collapse to their first copy. The source path block
        // passes through unchanged, so the next load asks for the model again.
        for (const auto& block : keptStore.Blocks()) {
            if (block.id == root.frameId() && !rootWritten) {
                store.Put(block.id, SaveFrameRecord(root, context));
                rootWritten = true;
            } else if (!store.Get(block.id)) {
                store.Put(block.id, block.bytes);
            }
        }
        // A kept record without the root's id still gets the root's current frame record.
        if (!rootWritten) store.Put(root.frameId(), SaveFrameRecord(root, context));
        return store.Serialize();
    }
    // Each frame's record goes under its frame id. The ids numbered at load time are therefore the
    // keys LoadObjectRecord looks up.
    root.ForEach([&](const Frame& f) { store.Put(f.frameId(), SaveFrameRecord(f, context)); });
    store.Put(kSourcePathId, SourcePathBlock(root.sourcePath()));
    return store.Serialize();
}

Status LoadObjectRecord(Frame& root, std::span<const uint8_t> bytes, const MeshLoader& loader, RecordContext& context) {
    persist::BlockStore store;
    // A damaged record leaves the root untouched: no path, no model and no frame records.
    if (const persist::LoadError e = store.Deserialize(bytes); e != persist::LoadError::None) {
        return Error{"The object record is damaged (" + std::string(persist::Describe(e)) + "); the object was left empty."};
    }
    Status status;
    std::string path;
    // A record without a path block loads as an object with no model and an empty path.
    if (auto block = store.Get(kSourcePathId)) path = LoadBlockString(*block);
    root.SetSourcePath(path);
    if (!path.empty()) {
        // Without a loader, every named model fails. The frame-count check runs only after a
        // successful load.
        status = loader ? loader(root, path) : Status(Error{"\"" + path + "\" cannot be loaded here."});
        if (status.ok() && root.CountFrames() > kMaxFramesPerObject) {
            status = Error{FramesMessage(path, root.CountFrames())};
        }
        if (!status.ok()) {
            // Whatever the loader built goes; the record is kept so that saving loses nothing.
            root.Destroy();
            // The whole incoming record is kept, so SaveObjectRecord can write it back while the
            // root stays bare.
            root.KeepRecord(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        }
    }
    // Numbering and bounds follow the model, so the frame ids match those the record was saved
    // under, and each record is found by that id. A frame with no block keeps what the loader gave
    // it.
    root.NumberFrames();
    root.ComputeBounds();
    root.ForEach([&](Frame& f) {
        if (auto block = store.Get(f.frameId())) LoadFrameRecord(f, *block, context);
    });
    return status;
}

bool ApplyObjectRecord(Frame& root, std::span<const uint8_t> bytes, RecordContext& context,
                       std::span<const uint8_t> held) {
    PlainBlocks record;
    // A root holding a kept record has no model to apply the record onto.
    if (!record.Read(bytes) || !root.keptRecord().empty()) return false;
    const auto path = record.Get(kSourcePathId);
    if (!path || LoadBlockString(*path) != root.sourcePath()) return false;
    // The record's frames are the tree's: one block per frame id, nothing beyond them.
    bool matches = record.size() == size_t(root.CountFrames()) + 1;
    root.ForEach([&](const Frame& f) { matches = matches && record.Get(f.frameId()).has_value(); });
    if (!matches) return false;
    PlainBlocks heldRecord;
    // An unreadable `held` acts as empty, so every frame takes its record.
    if (!heldRecord.Read(held)) heldRecord = {};
    const auto same = [&](int32_t id) {
        const auto a = record.Get(id), b = heldRecord.Get(id);
        // Blocks are compared byte for byte. An id that is absent from `held` counts as changed.
        return b && std::equal(a->begin(), a->end(), b->begin(), b->end());
    };
    // This check runs before any frame is loaded, so a refusal leaves the tree unchanged. The
    // root's own frame record is a plain store too, read here to get the stored kind.
    if (!same(root.frameId())) {
        PlainBlocks rootRecord;
        if (!rootRecord.Read(*record.Get(root.frameId()))) return false;
        bool old = false;
        const std::optional<Header> header = ReadHeader(rootRecord, old);
        const int32_t kind = root.extension() ? int32_t(root.extension()->kind()) : 0;
        // A record of another kind is refused instead of swapping the extension.
        if (!header || header->kind != kind) return false;
    }
    root.ForEach([&](Frame& f) {
        if (!same(f.frameId())) LoadFrameRecord(f, *record.Get(f.frameId()), context);
    });
    return true;
}

std::unique_ptr<Frame> CloneObject(const Frame& root, const MeshLoader& loader, const RecordContext& context,
                                   Status* status) {
    auto copy = std::make_unique<Frame>();
    // The copy joins the source's scene before its records load.
    copy->SetSceneForTree(root.sharedScene());
    // The copy's records carry the same default wrap, so the scene's stays as it is.
    RecordContext loadedContext = context;
    // loadedContext absorbs any wrap the records carry, leaving the caller's context as it was.
    Status loaded = LoadObjectRecord(*copy, SaveObjectRecord(root, context), loader, loadedContext);
    // Device objects are invalidated and then restored, so the loaded meshes get fresh ones.
    copy->InvalidateDeviceObjects();
    copy->RestoreDeviceObjects();
    // The copy is returned whatever the status. An error only says what was left out, such as the
    // model.
    if (status) *status = std::move(loaded);
    return copy;
}

}  // namespace orv::scene

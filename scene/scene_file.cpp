// scene/scene_file.cpp
#include "scene/scene_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "persist/media_lookup.h"
#include "platform/model_import/model_import.h"
#include "scene/model_source.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "scene/model_mesh.h"
#include "scene/record_bytes.h"
#include "scene/texture_shader.h"

namespace orv::scene {
namespace {

using persist::BlockStore;
using platform::LoadF32;
using platform::LoadI32;
using platform::LoadU32;
using platform::StoreF32;
using platform::StoreI32;
using platform::StoreU32;

// The first bytes of a file that is not an older scene.
constexpr uint8_t kNotOldScene[] = {0x44, 0x40, 0x5F};

// A view over the vector's bytes without copying them; it is valid only while the vector lives and
// is not resized.
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

// A NaN or infinity read from a file gives the fallback, so a damaged fog end of NaN becomes 150
// and a damaged speed becomes 1.
float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The plain store in `bytes`; nullopt when they are not one.
std::optional<BlockStore> PlainStore(std::span<const uint8_t> bytes) {
    // Any load error other than None gives nullopt, so callers treat unreadable bytes the same as
    // an absent table or list.
    BlockStore store;
    if (store.Deserialize(bytes) != persist::LoadError::None) return std::nullopt;
    return store;
}

std::vector<uint8_t> Header(const Scene& scene) {
    // The header starts zero-filled, so the bytes no store below touches (56 to 135, and any after
    // 139) are written as zeros.
    std::vector<uint8_t> h(kSceneHeaderSize, 0);
    const anim::AnimationClock& clock = scene.clock();
    StoreU32(&h[0], math::PackColor(scene.sceneColor()));
    StoreU32(&h[4], math::PackColor(scene.ambientLight()));
    StoreU32(&h[8], math::PackColor(scene.fogColor()));
    StoreI32(&h[12], scene.applyFog() ? 1 : 0);
    StoreF32(&h[16], scene.fogBegin());
    StoreF32(&h[20], scene.fogEnd());
    // The clock's times are narrowed to float here, so a saved and reloaded time can differ
    // slightly from the running one.
    StoreF32(&h[24], float(clock.time));
    StoreF32(&h[28], float(clock.lastAppTime));
    StoreF32(&h[32], float(clock.end));
    StoreF32(&h[36], float(scene.keysPerSecond()));
    StoreF32(&h[40], scene.speed());
    StoreI32(&h[44], clock.mode);
    StoreI32(&h[48], clock.direction);
    StoreI32(&h[52], scene.activeCamera());
    StoreI32(&h[136], scene.motionBlur() ? 1 : 0);
    return h;
}

// The caller must have checked that `h` holds at least kSceneHeaderSize bytes. Fog falls back to
// the field defaults 0 and 150, clock fields are loaded raw and then clamped by ClampLoaded, and
// the rate goes through SetKeysPerSecond, which clamps it to 1..100.
void ReadHeader(Scene& scene, std::span<const uint8_t> h) {
    scene.SetSceneColor(math::UnpackColor(LoadU32(&h[0])));
    scene.SetAmbientLight(math::UnpackColor(LoadU32(&h[4])));
    scene.SetFogColor(math::UnpackColor(LoadU32(&h[8])));
    scene.SetApplyFog(LoadI32(&h[12]) != 0);
    scene.SetFog(FiniteOr(LoadF32(&h[16]), 0), FiniteOr(LoadF32(&h[20]), 150));
    anim::AnimationClock& clock = scene.clock();
    clock.time = LoadF32(&h[24]);
    clock.lastAppTime = LoadF32(&h[28]);
    clock.end = LoadF32(&h[32]);
    clock.mode = LoadI32(&h[44]);
    clock.direction = LoadI32(&h[48]);
    clock.ClampLoaded();
    scene.SetKeysPerSecond(LoadF32(&h[36]));
    scene.SetSpeed(FiniteOr(LoadF32(&h[40]), 1.0f));
    const int32_t active = LoadI32(&h[52]);
    // A stored camera outside 0..kCameraSlots-1, for example 25 or -1, becomes camera 0; an
    // in-range slot is taken even when it holds no camera.
    scene.SetActiveCamera(active >= 0 && active < kCameraSlots ? active : 0);
    scene.SetMotionBlur(LoadI32(&h[136]) != 0);
}

// The five animated parameters in the order of their blocks.
std::array<const anim::AnimatedValue*, 5> Parameters(const Scene& scene) {
    // The order is the block order kFogBeginBlock+0..+4: fog begin, fog end, scene colour,
    // ambient, fog colour. Reordering it would load each track into the wrong parameter.
    return {&scene.fogBeginTrack(), &scene.fogEndTrack(), &scene.sceneColorTrack(), &scene.ambientTrack(),
            &scene.fogColorTrack()};
}
// The writable twin, used when records are loaded into the tracks.
std::array<anim::AnimatedValue*, 5> Parameters(Scene& scene) {
    return {&scene.fogBeginTrack(), &scene.fogEndTrack(), &scene.sceneColorTrack(), &scene.ambientTrack(),
            &scene.fogColorTrack()};
}

std::vector<uint8_t> RenderTarget(const Scene& scene) {
    // The block is value-initialised to zeros; only its first three int32 fields are written:
    // render to texture, interval and size.
    std::vector<uint8_t> b(kRenderTargetBlockSize);
    StoreI32(&b[0], scene.renderToTexture() ? 1 : 0);
    StoreI32(&b[4], scene.renderInterval());
    StoreI32(&b[8], scene.renderSize());
    return b;
}

// Calls `visit` with every model mesh of the scene's objects.
template <class Visit>
void ForEachModelMesh(const Scene& scene, Visit visit) {
    // Empty slots are skipped, and every frame of each object's tree is visited; frames whose mesh
    // is not a ModelMesh are passed over.
    for (const Frame* root : scene.Objects()) {
        if (root == nullptr) continue;
        root->ForEach([&](const Frame& frame) {
            if (const auto* mesh = dynamic_cast<const ModelMesh*>(frame.mesh())) visit(*mesh);
        });
    }
}

// Every file an object uses, in slot order: the model (where it was found, else as stored),
// with the files it reads beside itself, then its textures (an image embedded in a model travels
// with the model file).
std::vector<std::string> ObjectMediaPaths(const Scene& scene) {
    // Duplicates are kept here; WriteMediaPaths drops repeated file names.
    std::vector<std::string> paths;
    const TextureList& textures = scene.resources().textures();
    for (const Frame* root : scene.Objects()) {
        if (root == nullptr) continue;
        if (!root->sourcePath().empty()) {
            // The resolved location is pushed, so side files are looked up beside the file that
            // was actually found.
            paths.push_back(persist::FindMediaFile(root->sourcePath()).value_or(root->sourcePath()));
            for (std::string& side : SideFilesOf(paths.back())) paths.push_back(std::move(side));
        }
        if (const ObjectExtension* extension = root->extension())
            for (std::string& path : extension->MediaPaths()) paths.push_back(std::move(path));
        // Texture ids without an entry are skipped, as are embedded-image names, because those
        // images travel inside the model file.
        root->ForEach([&](const Frame& frame) {
            const auto* mesh = dynamic_cast<const ModelMesh*>(frame.mesh());
            if (mesh == nullptr) return;
            for (int32_t id : mesh->textureIds)
                if (const TextureEntry* entry = textures.Entry(id); entry && !model_import::SplitEmbeddedImageName(entry->filePath))
                    paths.push_back(entry->filePath);
        });
    }
    return paths;
}

// Texture slot `n` takes a table record's name, colour key and key flag; `s` is the slot the
// record was stored under.
void TakeTextureRecord(TextureList& textures, int32_t n, int32_t s, std::span<const uint8_t> record) {
    // The record holds its name at 0, its file path at 255, a colour key at 512 and the key flag
    // at 516. The stored slot is remembered only when it differs: a record stored as 7 and
    // acquired into 12 gives RememberStored(12, name, 7). The caller must make sure that slot `n`
    // has an entry.
    textures.RememberStored(n, LoadFixedString(record.subspan(0, kTextureStringSize)), n != s ? s : 0);
    const std::optional<uint32_t> key =
        LoadI32(&record[516]) != 0 ? std::optional<uint32_t>(LoadU32(&record[512])) : std::nullopt;
    // The texture is reloaded only when the key changes, so an unchanged texture is not reloaded;
    // the reload result is ignored.
    if (textures.Entry(n)->colorKey != key) (void)textures.ReloadWithColorKey(n, key);
}

// The records of a texture table whose slot does not hold their file: what a table read over a
// scene in use must acquire. A texture still held keeps its users and takes its record here.
std::vector<uint8_t> MissingTextures(TextureList& textures, std::span<const uint8_t> table) {
    // An unreadable table gives no bytes at all, so nothing further is acquired from it.
    const auto store = PlainStore(table);
    if (!store) return {};
    BlockStore missing;
    for (const BlockStore::Block& block : store->Blocks()) {
        const int32_t slot = block.id - kFirstTextureRecord;
        const TextureEntry* entry = textures.Entry(slot);
        // A full-size record whose slot already holds the same file path only takes its name and
        // key. Every other block, for example a short one or one whose slot now holds a different
        // file, is copied unchanged into the result.
        if (block.id >= kFirstTextureRecord && block.bytes.size() >= kTextureRecordSize && entry &&
            entry->filePath == LoadFixedString(block.bytes.subspan(255, kTextureStringSize))) {
            TakeTextureRecord(textures, slot, slot, block.bytes);
            continue;
        }
        missing.Put(block.id, block.bytes);
    }
    // The result is a store of the same form, so ReadTextureTable can read it as a table.
    return missing.Serialize();
}

// Lowercases byte by byte through unsigned char, which keeps std::tolower defined for bytes above
// 127. The result lets file names compare without regard to case.
std::string Lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

std::vector<int32_t> UsedTextures(const Scene& scene) {
    // The set sorts the ids and drops duplicates. Ids outside 1..kMaxFileId are never added,
    // material slot 0 is not scanned, and only fixed-function passes contribute stage textures.
    std::set<int32_t> ids;
    const auto add = [&](int32_t id) {
        if (id >= 1 && id <= TextureList::kMaxFileId) ids.insert(id);
    };
    for (int32_t slot = 1; slot < kMaterialSlots; ++slot) {
        const Material* material = scene.materials().at(slot);
        if (material == nullptr) continue;
        for (int32_t p = 0; p < material->passCount(); ++p)
            if (const TextureShader* pass = material->pass(p)->fixedFunction())
                for (const TextureStage& stage : pass->stages) add(stage.texture);
    }
    ForEachModelMesh(scene, [&](const ModelMesh& mesh) {
        for (int32_t id : mesh.textureIds) add(id);
    });
    return {ids.begin(), ids.end()};
}

std::vector<uint8_t> WriteTextureTable(const TextureList& textures, std::span<const int32_t> ids) {
    // Block 0 holds count() - 1. Each listed id gets a record at kFirstTextureRecord + id, and ids
    // without an entry are skipped.
    BlockStore table;
    std::vector<uint8_t> highest(4);
    StoreI32(highest.data(), textures.count() - 1);
    table.Put(0, highest);
    for (int32_t id : ids) {
        const TextureEntry* entry = textures.Entry(id);
        if (entry == nullptr) continue;
        std::vector<uint8_t> record(kTextureRecordSize, 0);
        // A name the texture was read under takes precedence over its current file name, so it
        // survives a save.
        StoreFixedString(&record[0], kTextureStringSize, entry->storedName.empty() ? entry->fileName : entry->storedName);
        StoreFixedString(&record[255], kTextureStringSize, entry->filePath);
        // Without a colour key, both the key and its flag are written as 0; a reader uses the flag
        // to tell "no key" from a key of 0.
        StoreU32(&record[512], entry->colorKey.value_or(0));
        StoreI32(&record[516], entry->colorKey ? 1 : 0);
        table.Put(kFirstTextureRecord + id, record);
    }
    return table.Serialize();
}

namespace {

// Acquires the textures first..999 of a table by file name. An entry that gets no id is passed
// over, or with `notMerged` mapped to 0 and listed there.
TextureRemap AcquireTable(TextureList& textures, std::span<const uint8_t> bytes, int32_t first,
                          std::vector<int32_t>* notMerged) {
    // For each full-size record from `first` up to kMaxFileId, the file at the record's path is
    // requested, with its stored slot passed along. A texture that lands in another slot adds a
    // pair: stored 5 acquired as 9 gives (5, 9). An empty remap therefore means nothing moved.
    TextureRemap remap;
    const auto table = PlainStore(bytes);
    if (!table) return remap;
    for (int32_t s = first; s <= TextureList::kMaxFileId; ++s) {
        const auto record = table->Get(kFirstTextureRecord + s);
        if (!record || record->size() < kTextureRecordSize) continue;
        const std::string path = LoadFixedString(record->subspan(255, kTextureStringSize));
        const int32_t n = textures.Acquire(path, s);
        // A failed acquisition is dropped silently for a plain read. For a merge it is mapped to 0
        // and listed, so materials that used it lose the texture rather than keep a stale id.
        if (n <= 0 || textures.Entry(n) == nullptr) {
            if (notMerged) {
                remap.emplace_back(s, 0);
                notMerged->push_back(s);
            }
            continue;
        }
        if (n != s) remap.emplace_back(s, n);
        TakeTextureRecord(textures, n, s, *record);
    }
    return remap;
}

}  // namespace

TextureRemap ReadTextureTable(TextureList& textures, std::span<const uint8_t> bytes) {
    // Starts at slot 0 and reports no failures.
    return AcquireTable(textures, bytes, 0, nullptr);
}

TextureRemap MergeTextureTable(TextureList& textures, std::span<const uint8_t> bytes, std::vector<int32_t>& notMerged) {
    // Starts at slot 1 and reports each failed texture in `notMerged`.
    return AcquireTable(textures, bytes, 1, &notMerged);
}

std::vector<uint8_t> WriteMediaPaths(const Scene& scene) {
    BlockStore list;
    std::set<std::string> names;
    // Paths are written under ids 2, 4, 6 and so on, each as bytes ending in a NUL. Only the first
    // path of each lowercased file name is kept, so "a/Tree.x" and "b/tree.X" give a single entry
    // at id 2.
    int32_t id = 2;
    for (const std::string& path : ObjectMediaPaths(scene)) {
        if (!names.insert(Lowered(persist::FileNamePart(path))).second) continue;
        std::vector<uint8_t> bytes(path.begin(), path.end());
        bytes.push_back(0);
        list.Put(id, bytes);
        id += 2;
    }
    return list.Serialize();
}

std::vector<uint8_t> WriteSceneRecord(const Scene& scene, int32_t id) {
    // Picks a record by block id. Object, camera and light ids are offsets from their first block,
    // bounded by the next range. An id that matches nothing ends at the light lookup and gives an
    // empty vector when no light is found there.
    if (id == kHeaderBlock) return Header(scene);
    if (id == kRenderTargetBlock) return RenderTarget(scene);
    if (id >= kFogBeginBlock && id < kCameraTrackBlock) return Parameters(scene)[size_t(id - kFogBeginBlock)]->Save();
    if (id == kCameraTrackBlock) return scene.cameraTrack().Save();
    if (id == kTextureTableBlock) return WriteTextureTable(scene.resources().textures(), UsedTextures(scene));
    if (id == kMaterialsBlock) return scene.materials().Serialize();
    if (const Frame* object = scene.object(id - kFirstObjectBlock); object && id < kFirstCameraBlock)
        return SaveObjectRecord(*object, scene.recordContext());
    if (const Camera* camera = scene.camera(id - kFirstCameraBlock); camera && id < kFirstLightBlock)
        return camera->SaveRecord();
    if (const Light* light = scene.light(id - kFirstLightBlock)) return light->SaveRecord();
    return {};
}

// The blocks are packed into the outer file form that ReadSceneStore unpacks.
std::vector<uint8_t> WriteSceneStore(const Scene& scene) { return WriteSceneBlocks(scene).Pack(); }

BlockStore WriteSceneBlocks(const Scene& scene) {
    BlockStore store;
    // Scene-wide blocks come first, then objects, cameras and lights in slot order, then the media
    // list, which is always put.
    for (int32_t id : {kHeaderBlock, kRenderTargetBlock, kFogBeginBlock, kFogBeginBlock + 1, kFogBeginBlock + 2,
                       kFogBeginBlock + 3, kFogBeginBlock + 4, kMaterialsBlock, kCameraTrackBlock})
        persist::PutIfPresent(id, store, WriteSceneRecord(scene, id));
    // The texture table is written even when it lists no texture.
    store.Put(kTextureTableBlock, WriteSceneRecord(scene, kTextureTableBlock));
    for (int32_t i = 0; i < kObjectSlots; ++i)
        persist::PutIfPresent(kFirstObjectBlock + i, store, WriteSceneRecord(scene, kFirstObjectBlock + i));
    for (int32_t i = 0; i < kCameraSlots; ++i)
        persist::PutIfPresent(kFirstCameraBlock + i, store, WriteSceneRecord(scene, kFirstCameraBlock + i));
    for (int32_t i = 0; i < kLightSlots; ++i)
        persist::PutIfPresent(kFirstLightBlock + i, store, WriteSceneRecord(scene, kFirstLightBlock + i));
    store.Put(kMediaPathsBlock, WriteMediaPaths(scene));
    return store;
}

void ClearPlayState(std::span<uint8_t> header) {
    // A header shorter than kSceneHeaderSize is left untouched. Otherwise only the playing state
    // is zeroed; colours, fog, end, rate, speed, camera and blur are kept.
    if (header.size() < kSceneHeaderSize) return;
    std::fill(header.begin() + 24, header.begin() + 32, uint8_t(0));  // time, lastAppTime
    std::fill(header.begin() + 44, header.begin() + 52, uint8_t(0));  // mode, direction
}

void ApplySceneRecords(Scene& scene, std::span<const SceneRecord> records) {
    // Applies records to a scene in use. When an id appears twice, the later record wins. Applying
    // in this order matters: lights, then objects, then the texture table, materials and cameras,
    // then reselection and publishing.
    std::map<int32_t, const SceneRecord*> byId;
    for (const SceneRecord& record : records) byId[record.id] = &record;
    const auto find = [&](int32_t id) -> const std::span<const uint8_t>* {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : &it->second->bytes;
    };
    // Calls `apply` with each record of the slots first..first + count - 1 and its slot.
    const auto forSlots = [&](int32_t first, int32_t count, const auto& apply) {
        // The map is ordered, so lower_bound visits only ids inside the range, in ascending slot
        // order.
        for (auto it = byId.lower_bound(first); it != byId.end() && it->first < first + count; ++it)
            apply(it->first - first, *it->second);
    };
    // Set only when the header or a camera changed, the two things that move the published rate or
    // camera.
    bool publish = false;

    if (const auto* b = find(kRenderTargetBlock); b && b->size() >= kRenderTargetBlockSize) {
        scene.SetRenderToTexture(LoadI32(&(*b)[0]) != 0);
        scene.SetRenderInterval(LoadI32(&(*b)[4]));
        scene.SetRenderSize(LoadI32(&(*b)[8]));
    }
    if (const auto* b = find(kHeaderBlock); b && b->size() >= kSceneHeaderSize) {
        anim::AnimationClock& clock = scene.clock();
        // The header's time, last app time, mode and direction are put back, so applying records
        // does not interrupt playback; end, rate and the other settings come from the record.
        const anim::AnimationClock running = clock;
        ReadHeader(scene, *b);
        clock.time = running.time;
        clock.lastAppTime = running.lastAppTime;
        clock.mode = running.mode;
        clock.direction = running.direction;
        publish = true;
    }
    const auto parameters = Parameters(scene);
    // A parameter whose load fails is left as its Load leaves it; the results are ignored.
    forSlots(kFogBeginBlock, 5, [&](int32_t i, const SceneRecord& r) { (void)parameters[size_t(i)]->Load(r.bytes); });
    if (const auto* b = find(kCameraTrackBlock)) (void)scene.cameraTrack().Load(*b);

    forSlots(kFirstLightBlock, kLightSlots, [&](int32_t i, const SceneRecord& r) {
        auto light = std::make_unique<Light>();
        // An empty or unreadable light record empties the slot and switches device light `i` off
        // when there is a device.
        if (!r.bytes.empty() && light->LoadRecord(r.bytes)) {
            scene.PutLight(i, std::move(light));
            return;
        }
        scene.PutLight(i, nullptr);
        if (gfx::Device* device = scene.resources().device()) device->LightEnable(uint32_t(i), false);
    });
    // Created only when some object needs a fresh load; objects loaded together then share parsed
    // models.
    std::optional<ModelCache> models;
    forSlots(kFirstObjectBlock, kObjectSlots, [&](int32_t i, const SceneRecord& r) {
        if (r.bytes.empty()) {
            scene.PutObject(i, nullptr);
            return;
        }
        Frame* current = scene.object(i);
        // An existing object first tries to take the record in place with the record's held flag;
        // only when that fails is a new object built.
        if (current && ApplyObjectRecord(*current, r.bytes, scene.recordContext(), r.held)) return;
        auto root = std::make_unique<Frame>();
        // The context is set before loading so the record reads this scene's rate and time.
        root->SetScene(scene.context());
        if (!models) models.emplace();
        (void)LoadObjectRecord(*root, r.bytes, XFileLoader(scene.resources(), &*models), scene.recordContext());
        // The scene's device objects already exist, so this object is restored now instead of
        // waiting for CreateDeviceObjects.
        if (scene.deviceObjectsReady()) root->RestoreDeviceObjects();
        scene.PutObject(i, std::move(root));
    });
    // After the objects, which hold their models' textures: a table read acquires only those
    // that nothing holds.
    TextureRemap remap;
    if (const auto* b = find(kTextureTableBlock))
        remap = ReadTextureTable(scene.resources().textures(), MissingTextures(scene.resources().textures(), *b));
    std::vector<int32_t> slots;
    // With a materials block, the list is rebuilt and only its returned slots are remapped.
    // Without one, every occupied slot from 1 up is remapped when some texture moved.
    if (const auto* b = find(kMaterialsBlock)) {
        scene.materials().Clear();
        slots = scene.materials().Deserialize(*b, false);
    } else if (!remap.empty()) {
        for (int32_t slot = 1; slot < kMaterialSlots; ++slot)
            if (scene.materials().at(slot)) slots.push_back(slot);
    }
    if (!remap.empty()) scene.materials().RemapTextures(remap, slots);

    forSlots(kFirstCameraBlock, kCameraSlots, [&](int32_t i, const SceneRecord& r) {
        auto camera = std::make_unique<Camera>(i);
        // An empty or unreadable camera record empties that slot.
        scene.PutCamera(i, !r.bytes.empty() && camera->LoadRecord(r.bytes) ? std::move(camera) : nullptr);
        publish = true;
    });
    // Reselects the same kind and index; if a record emptied that slot, nothing stays selected.
    scene.Select(scene.selectionKind(), scene.selectedIndex());
    if (publish) scene.PublishContext();
}

// Fills a fresh scene. Unlike ApplySceneRecords, the texture table comes before the objects, and a
// record that fails leaves its slot empty. Failing to unpack the file, or a missing or short
// header, is an error naming the file.
Status ReadSceneStore(Scene& scene, std::span<const uint8_t> packed, std::string_view fileName) {
    BlockStore store;
    if (const persist::LoadError error = store.Unpack(packed); error != persist::LoadError::None)
        return Error{std::string(fileName) + ": not a scene file: " + std::string(persist::Describe(error))};
    const auto header = store.Get(kHeaderBlock);
    if (!header || header->size() < kSceneHeaderSize)
        return Error{std::string(fileName) + ": not a scene file: the scene header is missing or short"};

    if (const auto b = store.Get(kRenderTargetBlock); b && b->size() >= kRenderTargetBlockSize) {
        scene.SetRenderToTexture(LoadI32(&(*b)[0]) != 0);
        scene.SetRenderInterval(LoadI32(&(*b)[4]));
        scene.SetRenderSize(LoadI32(&(*b)[8]));
    }
    ReadHeader(scene, *header);
    const auto parameters = Parameters(scene);
    for (int32_t i = 0; i < 5; ++i)
        if (const auto b = store.Get(kFogBeginBlock + i)) (void)parameters[size_t(i)]->Load(*b);
    if (const auto b = store.Get(kCameraTrackBlock)) (void)scene.cameraTrack().Load(*b);

    DeviceResources& resources = scene.resources();
    TextureRemap remap;
    // The remap is applied only to the material slots just deserialized.
    if (const auto b = store.Get(kTextureTableBlock)) remap = ReadTextureTable(resources.textures(), *b);
    if (const auto b = store.Get(kMaterialsBlock)) {
        const std::vector<int32_t> slots = scene.materials().Deserialize(*b, false);
        if (!remap.empty()) scene.materials().RemapTextures(remap, slots);
    }

    for (int32_t i = 0; i < kLightSlots; ++i) {
        const auto b = store.Get(kFirstLightBlock + i);
        if (!b) continue;
        auto light = std::make_unique<Light>();
        if (light->LoadRecord(*b)) scene.PutLight(i, std::move(light));
    }
    ModelCache models;  // objects sharing a model parse it once
    const MeshLoader loader = XFileLoader(resources, &models);
    for (int32_t i = 0; i < kObjectSlots; ++i) {
        const auto b = store.Get(kFirstObjectBlock + i);
        if (!b) continue;
        auto root = std::make_unique<Frame>();
        root->SetScene(scene.context());
        const Status status = LoadObjectRecord(*root, *b, loader, scene.recordContext());
        // Bytes that are not a record fail before the source path is read: treated as missing.
        if (!status.ok() && root->sourcePath().empty()) continue;
        scene.PutObject(i, std::move(root));
    }
    for (int32_t i = 0; i < kCameraSlots; ++i) {
        const auto b = store.Get(kFirstCameraBlock + i);
        if (!b) continue;
        auto camera = std::make_unique<Camera>(i);
        if (camera->LoadRecord(*b)) scene.PutCamera(i, std::move(camera));
    }
    // The older materials block is read after everything else; its result is ignored.
    if (const auto b = store.Get(kOlderMaterialsBlock)) (void)scene.materials().ImportOlder(*b);
    // Published once, after all cameras are in their slots, so the context carries the active
    // camera's matrix.
    scene.PublishContext();
    return {};
}

Status SaveScene(Scene& scene, const std::string& path) {
    // Name, path and the scene folder change only after the whole file is written; a failed write
    // returns its status with the scene unchanged.
    if (path.empty()) return Error{"cannot save a scene without a file name"};
    const std::vector<uint8_t> packed = WriteSceneStore(scene);
    if (Status written = platform::WriteWholeFile(path, Bytes(packed)); !written.ok()) return written;
    scene.SetName(persist::FileNamePart(path));
    scene.SetPath(path);
    persist::Media().sceneFolder = std::string(persist::FolderPart(path));
    return {};
}

// Reads into a fresh scene and swaps only after success, so a failed read leaves the current scene
// untouched.
Status LoadScene(Scene& scene, const std::string& path) {
    if (path.empty()) return Error{"cannot load a scene without a file name"};
    if (!platform::FileExists(path)) return Error{path + ": file not found"};
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes.ok()) return bytes.error();

    persist::MediaFolders& media = persist::Media();
    const std::string previousFolder = media.sceneFolder;
    // Set before reading so models named by the scene are looked for beside it; restored if the
    // read fails.
    media.sceneFolder = std::string(persist::FolderPart(path));
    Scene fresh(scene.resources(), scene.prompter());
    fresh.Reset();
    fresh.SetName(persist::FileNamePart(path));
    fresh.SetPath(path);
    if (Status read = ReadSceneStore(fresh, Bytes(*bytes), path); !read.ok()) {
        media.sceneFolder = previousFolder;
        return read;
    }
    // Captured before the release, so the new content is restored exactly when the old one had
    // device objects.
    const bool ready = scene.deviceObjectsReady();
    scene.ReleaseDeviceObjects();
    // After the swap, `fresh` holds the old content, which is destroyed on return.
    scene.Swap(fresh);
    scene.PublishContext();
    if (ready) scene.CreateDeviceObjects();
    return {};
}

int32_t ImportOldScene(Scene& scene, const std::string& path) {
    // Resets first, so even a failed import leaves a new scene. Returns 1 when the file is read,
    // even with no objects, and 0, with a message, when it is missing, unreadable or not an older
    // scene.
    scene.Reset();
    if (path.empty() || !platform::FileExists(path)) {
        platform::ShowEditorMessage(scene.prompter(), "Scene not found");
        return 0;
    }
    auto bytes = platform::ReadWholeFile(path);
    const auto fail = [&] {
        platform::ShowEditorMessage(scene.prompter(), "ERR");
        return 0;
    };
    if (!bytes.ok()) return fail();
    // Models named by the older scene are looked for beside it, as for a scene file.
    persist::Media().sceneFolder = std::string(persist::FolderPart(path));
    const std::vector<uint8_t>& data = *bytes;
    // A file beginning with these bytes is rejected as not an older scene.
    if (data.size() >= 3 && std::equal(std::begin(kNotOldScene), std::end(kNotOldScene), data.begin())) return fail();
    const auto file = PlainStore(Bytes(data));
    if (!file) return fail();
    const auto objectList = file->Get(0);
    // A missing or empty object list is a successful import of an empty scene.
    if (!objectList || objectList->empty()) return 1;
    const auto objects = PlainStore(*objectList);
    if (!objects) return 1;

    for (const BlockStore::Block& entry : objects->Blocks()) {
        const auto entryStore = PlainStore(entry.bytes);
        if (!entryStore) continue;
        const auto record = entryStore->Get(0);
        // Each entry's record needs 680 bytes: position at 640, direction at 652, up at 664, a
        // scale step at 676, and the model name after 680. Shorter records are skipped.
        if (!record || record->size() < 680) continue;
        const uint8_t* r = record->data();
        const std::string model = LoadBlockString(record->subspan(680));
        const int32_t slot = scene.AddMeshObject(model);
        // A full object table ends the import, which still returns 1.
        if (slot < 0) break;
        Frame& object = *scene.object(slot);
        object.SetDirectionAndUp(LoadVec3(r + 652), LoadVec3(r + 664));
        const Vec3 position = LoadVec3(r + 640) * 0.1f;
        object.SetPosition(position.x, position.y, position.z);
        const float step = LoadF32(r + 676);
        float scale = 0.1f;
        // Each step scales by 2%: step 2.5 rounds up to 3, giving 0.1 × 1.02³ ≈ 0.106, and step -1
        // gives 0.098. A zero or NaN step fails both tests and keeps 0.1.
        if (step > 0) scale = 0.1f * std::pow(1.02f, std::ceil(std::min(step, 1e4f)));
        if (step < 0) scale = 0.1f * std::pow(0.98f, std::ceil(std::min(-step, 1e4f)));
        object.SetScale(scale, scale, scale);
    }
    return 1;
}

}  // namespace orv::scene

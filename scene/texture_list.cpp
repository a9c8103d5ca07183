// scene/texture_list.cpp
#include "scene/texture_list.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/animation_clock.h"
#include "persist/media_lookup.h"
#include "platform/model_import/model_import.h"
#include "platform/file_io.h"
#include "platform/image/texture_file.h"

namespace orv::scene {
namespace {

// Compares case-insensitively over the full length once the sizes match: "Fire.BMP" matches
// "fire.bmp", but "fire.bmp" does not match "fire.bmpx".
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "%.2d" pads to at least two digits: ("fire", 3, ".bmp") gives "fire03.bmp", and 12 or 100 are
// written as they are.
std::string Numbered(std::string_view prefix, int32_t number, std::string_view suffix) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.2d", number);
    return std::string(prefix) + digits + std::string(suffix);
}

// Drops the images of `entry`; it stays a placeholder of its file.
void Unload(TextureEntry& entry) {
    // Name, path, colour key, reference count and message state are left alone, so LoadTexture can
    // later load the same file again.
    entry.texture.reset();
    entry.frames.clear();
    entry.frameCount = 0;
    entry.currentFrame = 0;
    entry.position = 0.0f;
}

}  // namespace

TextureList::~TextureList() = default;

// Old device resources go first; then every file entry and every render cube is made again on the
// new device, each at its old id, so ids handed out earlier stay valid.
void TextureList::DeviceCreated(gfx::Device& device) {
    DeviceLost();
    device_ = &device;
    for (auto& entry : entries_)
        if (entry) LoadTexture(*entry);
    for (auto& entry : renderTextures_)
        if (entry) MakeRenderTexture(*entry);
}

// Entries and their ids survive; only device resources go, and with device_ cleared LoadTexture
// and MakeRenderTexture do nothing until DeviceCreated.
void TextureList::DeviceLost() {
    for (auto& entry : entries_)
        if (entry) Unload(*entry);
    for (auto& entry : renderTextures_)
        if (entry) entry->texture.reset(), entry->depth.reset();
    device_ = nullptr;
}

// A text equal to the last one reported for this entry is not shown again, so a file that keeps
// failing in the same way raises one message box.
void TextureList::Report(TextureEntry& entry, const std::string& text) {
    if (text == entry.lastError) return;
    entry.lastError = text;
    prompter_.ShowMessage(kMessageCaption, text, platform::MessageIcon::Warning, platform::MessageButtons::Ok);
}

// Loader warnings go to the log at most once per entry; nothing here clears the flag.
void TextureList::Warn(TextureEntry& entry, const std::string& text) {
    if (entry.warned) return;
    entry.warned = true;
    log_.ShowMessage(kMessageCaption, text, platform::MessageIcon::Warning, platform::MessageButtons::Ok);
}

// An embedded-image name reads its model by the same lookup and extracts the image, with side
// files looked for in the model's folder; any other name is looked for in the archive first, then
// on disk. Any failure gives nullopt.
std::optional<std::vector<uint8_t>> TextureList::ReadFile(const std::string& path) {
    if (auto embedded = model_import::SplitEmbeddedImageName(path)) {
        auto model = ReadFile(embedded->first);
        if (!model) return std::nullopt;
        model_import::SideFiles sides;
        sides.folder = std::string(persist::FolderPart(embedded->first));
        auto image = model_import::EmbeddedImage(*model, embedded->first, embedded->second, sides);
        if (!image) return std::nullopt;
        return std::move(*image);
    }
    if (auto bytes = persist::FindInArchive(path)) return std::vector<uint8_t>(bytes->begin(), bytes->end());
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes.ok()) return std::nullopt;
    return std::move(*bytes);
}

// Gives an id from 1 to kMaxFileId, or -1 for an empty file name or a full table. A file already
// held is shared by its file name alone, whatever the folder, and its count rises; the last
// caller's quality flag replaces the earlier one. kAnyIdFullQuality means kAnyId plus full
// quality.
int32_t TextureList::Acquire(std::string_view name, int32_t start) {
    bool fullQuality = false;
    if (start == kAnyIdFullQuality) start = kAnyId, fullQuality = true;
    const std::string_view file = persist::FileNamePart(name);
    if (file.empty()) return -1;

    // count_ is one past the highest used id, so this covers every id that can be occupied.
    for (int32_t id = 1; id < count_; ++id)
        if (auto& entry = entries_[id]; entry && SameName(entry->fileName, file)) {
            ++entry->refCount;
            entry->fullQuality = fullQuality;
            return id;
        }

    // A preferred start that is in range and free is used as it is; otherwise the loop below takes
    // the lowest free id.
    int32_t id = start >= 1 && start <= kMaxFileId && !entries_[start] ? start : -1;
    for (int32_t i = 1; id < 0 && i <= kMaxFileId; ++i)
        if (!entries_[i]) id = i;
    if (id < 0) return -1;

    auto entry = std::make_unique<TextureEntry>();
    entry->fileName = std::string(file);
    entry->fullQuality = fullQuality;
    entry->refCount = 1;
    entry->found = true;
    const auto embedded = model_import::SplitEmbeddedImageName(name);
    // An embedded image is found where its model is.
    const std::string_view lookup = embedded ? std::string_view(embedded->first) : name;
    const std::string suffix = embedded ? "#" + std::to_string(embedded->second) : std::string();
    // An archive entry keeps only the bare file name and a media file its full found path, each
    // followed by the "#n" image suffix when the name was embedded.
    if (persist::FindInArchive(lookup)) {
        entry->filePath = std::string(persist::FileNamePart(lookup)) + suffix;
    } else if (auto path = persist::FindMediaFile(lookup)) {
        entry->filePath = *path + suffix;
    } else {
        // Not found: the entry keeps the reference as stored, without an image. The message
        // shows a relative name as a person types it here, with '/' between folders; a Windows
        // path ("D:\\...") stays as written.
        entry->filePath = std::string(name);
        entry->found = false;
        std::string shown(name);
        if (shown.size() < 2 || shown[1] != ':') std::replace(shown.begin(), shown.end(), '\\', '/');
        Report(*entry, shown + ": texture file not found");
    }
    // An entry is made even for a missing file, so the reference keeps an id; LoadTexture returns
    // at once for it.
    LoadTexture(*entry);
    entries_[id] = std::move(entry);
    count_ = std::max(count_, id + 1);
    return id;
}

// Unloading first means a reload, such as one with a new colour key, never mixes old and new
// frames. With no device or an unfound file the entry stays empty; otherwise frames[0] is the base
// image and any sequence follows it.
void TextureList::LoadTexture(TextureEntry& entry) {
    Unload(entry);
    if (device_ == nullptr || !entry.found) return;
    auto bytes = ReadFile(entry.filePath);
    if (!bytes) {
        Report(entry, entry.filePath + ": cannot read the texture file");
        return;
    }
    image::TextureLoadOptions options;
    options.colorKey = entry.colorKey;
    options.warn = [&](const std::string& warning) { Warn(entry, warning); };
    auto texture = image::CreateTextureFromFile(*device_, *bytes, entry.filePath, options);
    if (!texture.ok()) {
        Report(entry, texture.error().message);
        return;
    }
    entry.texture = *texture;
    entry.frames = {entry.texture};
    LoadSequence(entry);
}

void TextureList::LoadSequence(TextureEntry& entry) {
    // "fire00.bmp" is the base of "fire01.bmp", "fire02.bmp", ...: the name is cut at its first
    // '0' and the two characters from there are replaced by the image number.
    const std::string_view loaded = persist::FileNamePart(entry.filePath);
    const size_t zero = loaded.find('0');
    if (zero == std::string_view::npos) return;
    const std::string_view prefix = loaded.substr(0, zero);
    // min keeps the cut inside the name when '0' is its last character: "tex0" gives an empty
    // suffix, so the next images are "tex01", "tex02".
    const std::string_view suffix = loaded.substr(std::min(loaded.size(), zero + 2));
    const std::string folder(persist::FolderPart(entry.filePath));

    std::vector<std::string> paths;
    // Numbers are tried from 1 upwards and the search stops at the first one missing: with fire00,
    // fire01 and fire03, only fire01 is added. Archive names are bare; disk names are relative to
    // the base image's folder.
    for (int32_t i = 1; i <= kMaxSequenceImages; ++i) {
        const std::string name = Numbered(prefix, i, suffix);
        if (persist::FindInArchive(name)) {
            paths.push_back(name);
        } else if (auto path = persist::ExistingPath(folder + name)) {
            paths.push_back(*path);
        } else {
            break;
        }
    }
    if (paths.empty()) return;
    image::TextureLoadOptions options;
    options.colorKey = entry.colorKey;
    options.warn = [&](const std::string& warning) { Warn(entry, warning); };
    for (const std::string& path : paths) {
        auto bytes = ReadFile(path);
        auto texture = bytes ? image::CreateTextureFromFile(*device_, *bytes, path, options)
                             : Result<std::shared_ptr<gfx::BaseTexture>>(Error{path + ": cannot read the file"});
        if (!texture.ok()) {
            // Stops at the first image that fails; the frames loaded before it stay.
            Report(entry, "err66452");
            break;
        }
        entry.frames.push_back(*texture);
    }
    entry.currentFrame = 0;
    // frameCount counts every name found, even when loading stopped early, so frames can hold
    // fewer images; Resolve falls back to frame 0 when the index it computes has no image.
    entry.frameCount = int32_t(paths.size());
    // frameCount × position grows by 30 × frameDelta, so images change 30 times a second whatever
    // their number: with 3 images, after 0.05 s position is 0.5 and the frame is floor(1.5) = 1.
    entry.step = 30.0f / float(entry.frameCount);
}

// Ids out of range or already empty are ignored. The entry goes only when its count reaches zero;
// empty ids at the top are then trimmed from count_, which never drops below 1.
void TextureList::Release(int32_t id) {
    if (id < 1 || id > kMaxFileId || !entries_[id]) return;
    if (--entries_[id]->refCount > 0) return;
    entries_[id].reset();
    while (count_ > 1 && !entries_[count_ - 1]) --count_;
}

// 1..kMaxFileId are file textures, then come the render cubes; the forwarded and camera ranges go
// to their callbacks with a zero-based index. Any other id gives null.
std::shared_ptr<gfx::BaseTexture> TextureList::Resolve(int32_t id, double applicationTime, double frameDelta) {
    if (id >= 1 && id <= kMaxFileId) {
        TextureEntry* entry = entries_[id].get();
        if (entry == nullptr) return nullptr;
        if (entry->frameCount < 1) return entry->texture;
        // Position advances once per application time, so several objects resolving the same id in
        // one frame do not speed up the sequence.
        if (applicationTime != entry->lastUpdate) {
            entry->position += float(frameDelta) * entry->step;
            entry->lastUpdate = applicationTime;
        }
        const float frame = std::floor(float(entry->frameCount) * entry->position);
        // A negative, NaN or too-large value becomes frameCount+1, which is past the end of frames
        // (at most frameCount+1 images), so the check below sends the sequence back to frame 0.
        entry->currentFrame = frame >= 0.0f && frame <= float(entry->frameCount) ? int32_t(frame) : entry->frameCount + 1;
        if (entry->currentFrame >= int32_t(entry->frames.size()) || !entry->frames[entry->currentFrame]) {
            entry->currentFrame = 0;
            entry->position = 0.0f;
        }
        return entry->frames[entry->currentFrame];
    }
    if (id >= kFirstCubeId && id < kFirstCubeId + kCubeCount) {
        const auto& entry = renderTextures_[id - kFirstCubeId];
        return entry ? entry->texture : nullptr;
    }
    if (id >= kFirstForwardedId && id <= kLastForwardedId)
        return secondTable_ ? secondTable_(id - kFirstForwardedId) : nullptr;
    if (id >= kFirstCameraId && id <= kLastCameraId)
        return cameraOutputs_ ? cameraOutputs_(id - kFirstCameraId) : nullptr;
    return nullptr;
}

// Sets the per-frame flag on a loaded file or render texture; other ids and empty slots are
// ignored, and nothing here clears the flag.
void TextureList::MarkUsed(int32_t id) {
    if (id >= 1 && id <= kMaxFileId && entries_[id]) entries_[id]->usedThisFrame = 1;
    if (id >= kFirstCubeId && id < kFirstCubeId + kCubeCount && renderTextures_[id - kFirstCubeId])
        renderTextures_[id - kFirstCubeId]->usedThisFrame = 1;
}

// Drops every file entry whatever its reference count; render textures stay.
void TextureList::ReleaseAll() {
    for (auto& entry : entries_) entry.reset();
    count_ = 1;
}

// Records the name and slot on an existing entry only; loading is not affected.
void TextureList::RememberStored(int32_t id, std::string_view name, int32_t storedSlot) {
    if (id < 1 || id > kMaxFileId || !entries_[id]) return;
    entries_[id]->storedName = std::string(name);
    entries_[id]->storedSlot = storedSlot;
}

// Reloads the whole entry, sequence included, with the new key (nullopt for none); returns false
// for an empty id or when no base image loads, for instance with no device.
bool TextureList::ReloadWithColorKey(int32_t id, std::optional<uint32_t> colorKey) {
    if (id < 1 || id > kMaxFileId || !entries_[id]) return false;
    TextureEntry& entry = *entries_[id];
    entry.colorKey = colorKey;
    LoadTexture(entry);
    return entry.texture != nullptr;
}

// An empty chosen path counts as a cancel, so callers get either nullopt or a non-empty path.
std::optional<std::string> TextureList::SelectTextureFile(platform::Prompter& prompter, std::string_view initial) {
    auto path = prompter.OpenFileName("Select Texture", kTextureFilter, initial);
    if (path && path->empty()) return std::nullopt;
    return path;
}

// The old resources go first, so a failure leaves the entry with neither. The cube has one level
// and is a render target in the back buffer's format, or X8R8G8B8 with no back buffer, with a D32
// depth surface of the same edge.
bool TextureList::MakeRenderTexture(RenderTextureEntry& entry) {
    entry.texture.reset();
    entry.depth.reset();
    if (device_ == nullptr) return false;
    auto backBuffer = device_->GetBackBuffer();
    const gfx::Format format = backBuffer ? backBuffer->GetFormat() : gfx::Format::X8R8G8B8;
    auto cube = device_->CreateCubeTexture(entry.size, 1, gfx::Usage::RenderTarget, format);
    if (!cube.ok()) return false;
    auto depth = device_->CreateDepthStencilSurface(entry.size, entry.size, gfx::Format::D32);
    if (!depth.ok()) return false;
    entry.texture = *cube;
    entry.depth = *depth;
    return true;
}

// Returns kFirstCubeId + slot, or -1. A size of 0 reuses the owner's existing size and fails when
// the owner has none; name and interval come from this call. If making the textures fails, an
// owner's earlier entry is left in its slot.
int32_t TextureList::CreateRenderTexture(const void* owner, uint16_t size, int32_t interval, std::string_view name) {
    if (owner == nullptr || device_ == nullptr) return -1;
    // An owner that has one already gets it made again, keeping its id.
    int32_t slot = -1;
    for (int32_t i = 0; i < kCubeCount && slot < 0; ++i)
        if (renderTextures_[i] && renderTextures_[i]->owner == owner) slot = i;
    if (size == 0) size = slot >= 0 ? renderTextures_[slot]->size : 0;
    if (size == 0) return -1;
    // Runs only when the owner has no slot yet; it takes the lowest free slot.
    for (int32_t i = 0; i < kCubeCount && slot < 0; ++i)
        if (!renderTextures_[i]) slot = i;
    if (slot < 0) return -1;
    auto entry = std::make_unique<RenderTextureEntry>();
    entry->name = std::string(name);
    entry->size = size;
    entry->owner = owner;
    entry->interval = interval;
    if (!MakeRenderTexture(*entry)) return -1;
    renderTextures_[slot] = std::move(entry);
    return kFirstCubeId + slot;
}

// Frees the slot at once, whoever still holds its id; ids out of range are ignored.
void TextureList::ReleaseRenderTexture(int32_t id) {
    if (id >= kFirstCubeId && id < kFirstCubeId + kCubeCount) renderTextures_[id - kFirstCubeId].reset();
}

RenderTextureEntry* TextureList::RenderTexture(int32_t id) {
    if (id < kFirstCubeId || id >= kFirstCubeId + kCubeCount) return nullptr;
    return renderTextures_[id - kFirstCubeId].get();
}

// Gives null for id 0, ids out of range and empty ids.
const TextureEntry* TextureList::Entry(int32_t id) const {
    if (id < 1 || id > kMaxFileId) return nullptr;
    return entries_[id].get();
}

}  // namespace orv::scene

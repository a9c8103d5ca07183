// scene/texture_list.h
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/prompter.h"

namespace orv::scene {

// A texture loaded from a file, shared by every subset that names the same file. An entry whose
// file could not be found or read keeps its name and path without an image, so the reference
// survives saving while a media folder is offline.
struct TextureEntry {
    std::string fileName;  // file name without folder, as first requested; the key for sharing
    std::string filePath;  // where it was loaded from (the stored name when it was not found)
    std::shared_ptr<gfx::BaseTexture> texture;  // the first image; null for a placeholder
    // [0] = texture, [1..frameCount] = the numbered images loaded; shorter when one failed.
    std::vector<std::shared_ptr<gfx::BaseTexture>> frames;
    int32_t currentFrame = 0;
    double lastUpdate = 30.0;  // application time of the last advance
    int32_t frameCount = 0;    // numbered images beside the base file; 0 for a still texture
    float step = 0.0f;         // advance of `position` per second: 30 / frameCount
    float position = 0.0f;     // 0..1 through the sequence
    int32_t refCount = 0;
    int32_t usedThisFrame = 0;
    int32_t fullQuality = 0;
    std::optional<uint32_t> colorKey;  // A8R8G8B8 colour drawn transparent
    std::string storedName;  // the name a scene file's texture table gave it; empty: fileName
    int32_t storedSlot = 0;  // the slot that table numbered it with when it landed elsewhere
    bool found = false;     // `filePath` names a file that exists (in the archive or on disk)
    std::string lastError;  // the last load error shown for this entry; not shown again in a row
    bool warned = false;    // a decoder warning (damage it worked around) was logged once
};

// A cube texture that an object renders its surroundings into.
struct RenderTextureEntry {
    std::string name;
    std::shared_ptr<gfx::CubeTexture> texture;
    std::shared_ptr<gfx::Surface> depth;
    uint16_t size = 0;
    const void* owner = nullptr;
    int32_t interval = 0;
    int32_t usedThisFrame = 0;
};

// The table of textures by id of one device: 1..999 file textures, 1000..1029 cube render
// textures, 2001..2049 forwarded to a second table, 2100..2119 the render-to-texture outputs of
// the current scene's cameras. Id 0 and every other id name no texture. Its owner tells it when
// its device is created and lost; without a device, entries are placeholders that load on the
// next one.
class TextureList {
public:
    static constexpr int32_t kAnyId = -1;
    static constexpr int32_t kAnyIdFullQuality = 1234;
    static constexpr int32_t kMaxFileId = 999;
    static constexpr int32_t kFirstCubeId = 1000;
    static constexpr int32_t kCubeCount = 30;
    static constexpr int32_t kFirstForwardedId = 2001, kLastForwardedId = 2049;
    static constexpr int32_t kFirstCameraId = 2100, kLastCameraId = 2119;
    static constexpr int32_t kMaxSequenceImages = 199;

    // The stored filter of the texture file dialog.
    static constexpr std::string_view kTextureFilter =
        "Texture Files (*.BMP;*.JPG;*.TGA;*.DDS)|*.BMP;*.bmp;*.JPG;*.jpg;*.TGA;*.tga;*.DDS;*.dds||";

    // The caption of the message boxes that report load errors.
    static constexpr std::string_view kMessageCaption = "Message";

    // A forwarded texture for an index within its range (0-based); it marks it used itself.
    using Forwarder = std::function<std::shared_ptr<gfx::BaseTexture>(int32_t index)>;

    // Each load error is shown once through `prompter`, with the file named: the editor's
    // dialogs, or a LogPrompter in a saver.
    explicit TextureList(platform::Prompter& prompter) : prompter_(prompter) {}
    ~TextureList();
    TextureList(const TextureList&) = delete;
    TextureList& operator=(const TextureList&) = delete;

    // Textures are made on `device` from now on: every entry of a found file loads again on it
    // and every cube render texture is made again (one that cannot be keeps its entry, empty).
    void DeviceCreated(gfx::Device& device);
    // Releases every texture made on the device and forgets it. Entries keep their ids, users
    // and files as placeholders; cube render entries keep their owner and size.
    void DeviceLost();
    // The device textures are made on; null between DeviceLost and DeviceCreated.
    gfx::Device* GetDevice() const { return device_; }
    // Where load errors are shown; models loaded for this table report there too.
    platform::Prompter& prompter() const { return prompter_; }
    void SetSecondTable(Forwarder forwarder) { secondTable_ = std::move(forwarder); }
    void SetCameraOutputs(Forwarder forwarder) { cameraOutputs_ = std::move(forwarder); }

    // The id of the file texture `name` (a stored path or file name, or "<model>#<n>" for an
    // image embedded in a glTF model, read from the model): an entry of the same file
    // name (case ignored) gains a user; otherwise a new entry in `start` when it is 1..999 and
    // free, else in the first free id. kAnyIdFullQuality asks for any id with full quality.
    // A file that cannot be found or read keeps a placeholder entry. -1 for an empty name or a
    // full table.
    int32_t Acquire(std::string_view name, int32_t start = kAnyId);
    // One user less; the last one frees the entry and its id. Other ids are ignored.
    void Release(int32_t id);
    // The texture to draw for `id` at the animation time (advancing sequences); null for none.
    std::shared_ptr<gfx::BaseTexture> Resolve(int32_t id, double applicationTime, double frameDelta);
    void MarkUsed(int32_t id);
    // Releases every file entry; `count` returns to 1.
    void ReleaseAll();
    // Reloads a file texture with `colorKey` drawn transparent (none: opaque); false when it could
    // not be loaded.
    bool ReloadWithColorKey(int32_t id, std::optional<uint32_t> colorKey);
    // Keeps what a scene file's texture table said of the texture in `id`: its name, and the slot
    // it was numbered with there (0 when it kept that number). Other ids are ignored.
    void RememberStored(int32_t id, std::string_view name, int32_t storedSlot);

    // Asks for a texture file with the "Select Texture" dialog; nullopt when cancelled.
    static std::optional<std::string> SelectTextureFile(platform::Prompter& prompter, std::string_view initial = {});

    // A cube render texture for `owner` of edge `size`, id 1000..1029; an owner that has one gets
    // it made again under the same id, and a size of 0 then keeps its size. -1 without an owner,
    // without a device, without a size, with the table full or when the device cannot make it.
    int32_t CreateRenderTexture(const void* owner, uint16_t size, int32_t interval, std::string_view name = {});
    void ReleaseRenderTexture(int32_t id);
    RenderTextureEntry* RenderTexture(int32_t id);

    // The file entry of `id`; null for an empty or out-of-range id.
    const TextureEntry* Entry(int32_t id) const;
    // One more than the highest file id in use.
    int32_t count() const { return count_; }

private:
    void LoadTexture(TextureEntry& entry);
    void LoadSequence(TextureEntry& entry);
    // Makes the cube and depth surface of `entry` on the device; false when it cannot.
    bool MakeRenderTexture(RenderTextureEntry& entry);
    std::optional<std::vector<uint8_t>> ReadFile(const std::string& path);
    // Logs a decoder's warning about `entry`'s file, the first time only.
    void Warn(TextureEntry& entry, const std::string& text);
    // Shows `text` unless it is the error `entry` reported last.
    void Report(TextureEntry& entry, const std::string& text);

    platform::Prompter& prompter_;
    // Damage a decoder worked around is logged, once per texture, never shown in a dialog.
    platform::LogPrompter log_{std::cerr};
    gfx::Device* device_ = nullptr;
    Forwarder secondTable_, cameraOutputs_;
    std::array<std::unique_ptr<TextureEntry>, kMaxFileId + 1> entries_;  // [0] unused
    std::array<std::unique_ptr<RenderTextureEntry>, kCubeCount> renderTextures_;
    int32_t count_ = 1;
};

// The list of the process-wide DeviceResources, for callers without an owner at hand. Main
// thread only (checked in debug builds).
TextureList& Textures();

}  // namespace orv::scene

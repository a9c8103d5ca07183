// project/project_file.cpp
#include "project/project_file.h"

#include <algorithm>
#include <cstring>

#include "anim/animation_clock.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"

namespace orv::project {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies `text` into a field of `size` bytes at `at`, cut so that a NUL always ends it.
void PutText(Bytes& block, size_t at, size_t size, std::string_view text) {
    // Keeps at most size - 1 bytes and writes no terminator itself. Callers pass zero-filled
    // blocks, so the byte after the copy is already NUL. A 300-character title in the 256-byte
    // slot keeps 255 characters, and byte 255 stays 0.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(block.data() + at, text.data(), n);
}

// The text of a field of `size` bytes at `at`, within the block; its last byte reads as NUL.
std::string GetText(std::span<const uint8_t> block, size_t at, size_t size) {
    // Clips the field to what the block holds, so a block shorter than its layout yields empty or
    // shortened text rather than a read past its end.
    if (at >= block.size()) return {};
    size = std::min(size, block.size() - at);
    if (size == 0) return {};
    const char* p = reinterpret_cast<const char*>(block.data() + at);
    // strnlen looks at no more than size - 1 bytes, so a field with no NUL still stops before its
    // last byte: 300 bytes of 'o' in a 255-byte path slot give 254 characters.
    return std::string(p, strnlen(p, size - 1));
}

Bytes PathBlock(std::string_view path) {
    Bytes block(kPathBlockSize, 0);
    PutText(block, 0, kPathBlockSize, path);
    return block;
}

}  // namespace

std::vector<uint8_t> WriteProjectStore(const ProjectFile& file) {
    const ProjectSettings& s = file.settings;
    persist::BlockStore store;
    // The file keeps blocks in the order of these Put calls: scene paths, then clock, header,
    // flash, track, output and identifier.
    for (int i = 0; i < kSceneSlots; ++i)
        if (!file.scenePaths[i].empty()) store.Put(kFirstSceneBlock + i, PathBlock(file.scenePaths[i]));

    Bytes clock(kClockBlockSize, 0);
    platform::StoreF32(&clock[0], float(s.end));
    platform::StoreI32(&clock[4], s.mode);
    store.Put(kClockBlock, clock);

    Bytes header(kHeaderBlockSize, 0);
    PutText(header, 0, 256, s.title);
    platform::StoreF32(&header[256], float(s.keysPerSecond));
    PutText(header, 260, 126, s.musicPath);
    PutText(header, 386, 225, s.author);
    PutText(header, 611, 225, s.authorUrl);
    store.Put(kHeaderBlock, header);

    Bytes flash(kFlashBlockSize, 0);
    PutText(flash, 0, 225, s.setupFlashPath);
    PutText(flash, 225, 225, s.previewFlashPath);
    store.Put(kFlashBlock, flash);

    if (!file.sceneTrack.empty()) anim::PutTrack(kTrackBlock, store, &file.sceneTrack);
    // The output block is written even when its path is empty, unlike the scene paths, the track
    // and the identifier.
    store.Put(kOutputBlock, PathBlock(s.outputPath));
    if (!s.scrId.empty()) store.Put(kScrIdBlock, PathBlock(s.scrId));
    return store.Serialize();
}

Status ReadProjectStore(ProjectFile& file, std::span<const uint8_t> plain, std::string_view fileName) {
    persist::BlockStore store;
    if (const auto error = store.Deserialize(plain); error != persist::LoadError::None)
        return Error{std::string(fileName) + ": not a project file (" + std::string(persist::Describe(error)) + ")"};

    ProjectSettings& s = file.settings;
    const auto older = store.Get(kOlderHeaderBlock);
    const auto header = store.Get(kHeaderBlock);
    // The older header takes precedence when present and long enough; it has no URL slot, so the
    // author URL then keeps whatever `file` already held.
    if (older && older->size() >= kOlderHeaderMinSize) {
        s.title = GetText(*older, 0, 256);
        s.keysPerSecond = anim::ClampKeysPerSecond(platform::LoadF32(older->data() + 256), 10.0);
        s.musicPath = GetText(*older, 260, 126);
        s.author = GetText(*older, 386, 225);
    } else if (header && header->size() >= kHeaderBlockSize) {
        s.title = GetText(*header, 0, 256);
        s.keysPerSecond = anim::ClampKeysPerSecond(platform::LoadF32(header->data() + 256), 10.0);
        s.musicPath = GetText(*header, 260, 126);
        s.author = GetText(*header, 386, 225);
        s.authorUrl = GetText(*header, 611, 225);
    }
    if (const auto flash = store.Get(kFlashBlock); flash && flash->size() >= kFlashBlockSize) {
        s.setupFlashPath = GetText(*flash, 0, 225);
        s.previewFlashPath = GetText(*flash, 225, 225);
    }
    if (const auto clock = store.Get(kClockBlock); clock && clock->size() >= kClockBlockSize) {
        // A scratch clock is used only to run ClampLoaded on the stored end; a stored end of -4
        // comes out as the clock's minimum end.
        anim::AnimationClock c;
        c.end = platform::LoadF32(clock->data());
        c.ClampLoaded();
        s.end = c.end;
        s.mode = platform::LoadI32(clock->data() + 4);
    }
    // Every slot is overwritten, so a path left in `file` from before is cleared when the store
    // has no block for that slot.
    for (int i = 0; i < kSceneSlots; ++i) {
        const auto path = store.Get(kFirstSceneBlock + i);
        file.scenePaths[i] = path ? GetText(*path, 0, kPathBlockSize) : std::string();
    }
    // The track is emptied first and again when its block fails to parse, so a damaged track loads
    // as no keys rather than a partial one.
    file.sceneTrack.Clear();
    if (const auto track = store.Get(kTrackBlock)) {
        if (!file.sceneTrack.Deserialize(*track)) file.sceneTrack.Clear();
    }
    if (const auto output = store.Get(kOutputBlock)) s.outputPath = GetText(*output, 0, kPathBlockSize);
    if (const auto scrId = store.Get(kScrIdBlock)) s.scrId = GetText(*scrId, 0, kPathBlockSize);
    return {};
}

Status ReadProjectFile(ProjectFile& file, const std::string& path) {
    // Checking existence first gives the plain "file not found" message; other read failures pass
    // on the error from ReadWholeFile.
    if (!platform::FileExists(path)) return Error{path + ": file not found"};
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes.ok()) return bytes.error();
    return ReadProjectStore(file, *bytes, path);
}

}  // namespace orv::project

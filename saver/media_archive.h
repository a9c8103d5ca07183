// saver/media_archive.h
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "persist/block_store.h"
#include "persist/media_lookup.h"
#include "platform/result.h"

namespace orv::saver {

// Block ids of a media archive: 0 the path list, 1..n the files in list order, then the project.
inline constexpr int32_t kPathListBlock = 0;
inline constexpr int32_t kProjectBlock = 10001;
// The module player library that packages from the older platform may carry; never unpacked.
inline constexpr std::string_view kModulePlayerName = "sound32.dll";

// The media a built saver carries: every listed file's bytes by bare name, and the project.
class MediaArchive final : public persist::MediaArchive {
public:
    // One usable entry of the path list.
    struct Entry {
        int32_t block = 0;   // 1 for the first valid entry, 2 for the next ...
        std::string path;    // as stored
        std::string name;    // its bare file name (split on '/' and '\')
        std::span<const uint8_t> bytes;  // empty when its block is missing
    };

    // Unpacks the compressed "scrdata" envelope and reads block 0 as the path list. The error
    // says why the archive is unusable.
    Status Open(std::span<const uint8_t> envelope);
    // The same for an archive stored without compression (the "thumbs" chunk).
    Status OpenPlain(std::span<const uint8_t> plain);

    std::optional<std::span<const uint8_t>> Find(std::string_view name) const override;

    // The serialized project (block 10001); nullopt without one.
    std::optional<std::span<const uint8_t>> Project() const { return store_.Get(kProjectBlock); }
    const std::vector<Entry>& entries() const { return entries_; }

    // What an extraction did: the files written and the entries passed over, with the reason.
    struct Extraction {
        std::vector<std::string> written;
        std::vector<std::string> skipped;
    };
    // Writes every entry that is not a mesh or a picture (".x", ".jpg", ".bmp", ".png", ".tga",
    // ".ppm", ".dds") into `folder` under its bare name. Names that are empty, "." or "..", hold
    // control characters or run over 255 bytes are passed over, as is the module player library;
    // a file is only ever created new (mode 0600, never through a link), so the first entry of a
    // name wins. Fails only when the folder cannot be made or opened.
    Result<Extraction> ExtractFiles(const std::string& folder) const;
    // The same for every entry, whatever its extension.
    Result<Extraction> ExtractAll(const std::string& folder) const;

private:
    Status ReadPathList();
    Result<Extraction> Extract(const std::string& folder, bool media) const;

    persist::BlockStore store_;
    std::vector<Entry> entries_;
};

// The archive's path list from a file list's path store, its files' bytes (one per listed path,
// in order) and, when given, the serialized project: the plain form of the store Open reads,
// written in one pass.
// The packed envelope of that plain form, compressed straight from the files' bytes.
std::vector<uint8_t> PackArchive(const persist::BlockStore& pathStore, std::span<const std::vector<uint8_t>> files,
                                 std::optional<std::span<const uint8_t>> project);
std::vector<uint8_t> SerializeArchive(const persist::BlockStore& pathStore, std::span<const std::vector<uint8_t>> files,
                                      std::optional<std::span<const uint8_t>> project);

// Why a bare name cannot be written as a file; empty when it can.
std::string UnsafeNameReason(std::string_view name);

}  // namespace orv::saver

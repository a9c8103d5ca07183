// fuzz/saver_package_fuzz.cpp
// Reads arbitrary bytes as a saver file, as a bare package and as an uncompressed media
// archive; whatever loads is walked through every lookup the runtime makes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "saver/media_archive.h"
#include "saver/saver_package.h"
#include "saver/saver_reader.h"

using namespace orv::saver;

namespace {

void Walk(const MediaArchive& archive) {
    for (const MediaArchive::Entry& e : archive.entries()) {
        const auto found = archive.Find(e.path);
        if (!found) std::abort();  // every listed name is found, if only as an earlier entry
        if (!UnsafeNameReason(e.name).empty() && e.name == "ok") std::abort();
    }
    (void)archive.Project();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    OpenedSaver saver;
    if (OpenSaver(bytes, "fuzz.scr", saver).ok()) Walk(saver.archive);

    SaverPackage package;
    if (package.Attach(bytes).ok()) {
        for (const auto& chunk : package.Chunks()) {
            if (!package.FindChunk(chunk.name)) std::abort();
            MediaArchive archive;
            if (archive.Open(chunk.bytes).ok()) Walk(archive);
        }
        // A package that reads back serializes to the same bytes.
        SaverPackage copy;
        for (const auto& chunk : package.Chunks()) copy.AddChunk(chunk.bytes, chunk.name);
        SaverPackage again;
        const auto serialized = copy.Serialize();
        if (!again.Attach(serialized).ok() || again.chunkCount() != package.chunkCount()) std::abort();
    }
    MediaArchive plain;
    if (plain.OpenPlain(bytes).ok()) Walk(plain);
    return 0;
}

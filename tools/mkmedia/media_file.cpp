// tools/mkmedia/media_file.cpp
#include "tools/mkmedia/media_file.h"

#include <cstdio>

#include "platform/file_io.h"

namespace orv::mkmedia {

bool WriteMediaFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // An empty span counts as an encoder failure. For example, EncodeImage returns {} for an
    // unknown extension. Because of this check a zero-byte file is never written.
    if (bytes.empty()) {
        std::fprintf(stderr, "mkmedia: %s: nothing to write (encoding failed)\n", path.c_str());
        return false;
    }
    if (auto status = platform::WriteWholeFile(path, bytes); !status) {
        std::fprintf(stderr, "mkmedia: %s\n", status.error().message.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace orv::mkmedia

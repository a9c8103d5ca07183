// tools/orvtool/dds_command.cpp
// orvtool dds: describes a DDS texture as JSON.
#include <cstdio>
#include <string>

#include "platform/file_io.h"
#include "platform/image/dds_reader.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"

namespace orv::tool {
namespace {

// RunDds gets its one file through SingleFileArgument and reads the file's bytes. It decodes them
// with image::ReadDds and sums the sizes of the decoded level buffers. It then prints one JSON
// line; a read or decode failure prints the error's message and returns 1.
constexpr const char* kUsage =
    "usage: orvtool dds FILE\n"
    "\n"
    "Reads a DDS texture as the editor does and prints\n"
    "{\"format\": NAME, \"width\": W, \"height\": H, \"levels\": N, \"faces\": 1 or 6, \"bytes\": B}.\n"
    "A file the editor cannot use is reported with the reason and exit code 1.\n";

// Any format not named here prints as "unknown" rather than failing the command.
const char* FormatName(gfx::Format format) {
    switch (format) {
    case gfx::Format::A8R8G8B8: return "A8R8G8B8";
    case gfx::Format::X8R8G8B8: return "X8R8G8B8";
    case gfx::Format::R5G6B5: return "R5G6B5";
    case gfx::Format::X1R5G5B5: return "X1R5G5B5";
    case gfx::Format::A1R5G5B5: return "A1R5G5B5";
    case gfx::Format::A4R4G4B4: return "A4R4G4B4";
    case gfx::Format::Dxt1: return "DXT1";
    case gfx::Format::Dxt2: return "DXT2";
    case gfx::Format::Dxt3: return "DXT3";
    case gfx::Format::Dxt4: return "DXT4";
    case gfx::Format::Dxt5: return "DXT5";
    default: return "unknown";
    }
}

}  // namespace

int RunDds(std::span<const std::string_view> args) {
    int exitCode = 0;
    // On nullopt, exitCode already holds 0 for --help or 2 for a usage error, and the usage or
    // error has been printed.
    const auto file = SingleFileArgument("dds", args, kUsage, &exitCode);
    if (!file) return exitCode;
    const auto bytes = platform::ReadWholeFile(*file);
    if (!bytes) {
        std::fprintf(stderr, "orvtool: %s\n", bytes.error().message.c_str());
        return 1;
    }
    const auto image = image::ReadDds(*bytes, *file);
    if (!image.ok()) {
        std::fprintf(stderr, "orvtool: %s\n", image.error().message.c_str());
        return 1;
    }
    size_t total = 0;
    // "bytes" is the total size of every buffer in image->levels, not the file size.
    for (const auto& level : image->levels) total += level.size();
    std::printf("{\"format\": \"%s\", \"width\": %u, \"height\": %u, \"levels\": %u, \"faces\": %u, \"bytes\": %zu}\n",
                FormatName(image->format), image->width, image->height, image->levelCount, image->faceCount, total);
    return 0;
}

}  // namespace orv::tool

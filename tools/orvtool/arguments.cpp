// tools/orvtool/arguments.cpp
#include "tools/orvtool/arguments.h"

#include <cstdio>

namespace orv::tool {

std::optional<std::string> SingleFileArgument(std::string_view command, std::span<const std::string_view> args,
                                              const char* usage, int* exitCode) {
    std::string file;
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", usage);
            *exitCode = 0;
            return std::nullopt;
        }
        if (arg.starts_with("-") || !file.empty()) {
            std::fprintf(stderr, "orvtool %.*s: unexpected argument '%.*s'\n%s", int(command.size()), command.data(),
                         int(arg.size()), arg.data(), usage);
            *exitCode = 2;
            return std::nullopt;
        }
        file = arg;
    }
    if (file.empty()) {
        std::fprintf(stderr, "orvtool %.*s: no file given\n%s", int(command.size()), command.data(), usage);
        *exitCode = 2;
        return std::nullopt;
    }
    return file;
}

}  // namespace orv::tool

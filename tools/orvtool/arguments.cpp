// tools/orvtool/arguments.cpp
#include "tools/orvtool/arguments.h"

#include <cstdio>

namespace orv::tool {

// Shared argument handling for the orvtool subcommands. UsageError and Failure print to stderr and
// return the exit codes 2 and 1. TakeFile claims a leftover argument as the command's one file.
// SingleFileArgument parses a whole argument list for commands that take only a file and --help,
// and reports the outcome through *exitCode.
int UsageError(std::string_view command, std::string_view message, const char* usage) {
    // The views are printed with %.*s and explicit lengths because a string_view need not end in a
    // null.
    std::fprintf(stderr, "orvtool %.*s: %.*s\n%s", int(command.size()), command.data(), int(message.size()), message.data(),
                 usage);
    return 2;
}

int Failure(std::string_view message) {
    std::fprintf(stderr, "orvtool: %.*s\n", int(message.size()), message.data());
    return 1;
}

std::optional<std::string> TakeFile(std::string_view arg, std::string& file) {
    if (arg.starts_with("-")) return "unknown option '" + std::string(arg) + "'";
    // A second bare argument is refused, so `file` keeps the first one.
    if (!file.empty()) return "more than one file given";
    file = arg;
    return std::nullopt;
}

std::optional<std::string> SingleFileArgument(std::string_view command, std::span<const std::string_view> args,
                                              const char* usage, int* exitCode) {
    std::string file;
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", usage);
            *exitCode = 0;
            return std::nullopt;
        }
        // Arguments are checked in order, so with "a b --help" the error about 'b' is reported and
        // --help is never reached. A lone "-" is rejected too.
        if (arg.starts_with("-") || !file.empty()) {
            *exitCode = UsageError(command, "unexpected argument '" + std::string(arg) + "'", usage);
            return std::nullopt;
        }
        file = arg;
    }
    if (file.empty()) {
        *exitCode = UsageError(command, "no file given", usage);
        return std::nullopt;
    }
    return file;
}

}  // namespace orv::tool

// tools/orvtool/arguments.h
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::tool {

// Prints "orvtool COMMAND: MESSAGE" and the command's usage on stderr; gives the exit code of a
// usage error (2).
int UsageError(std::string_view command, std::string_view message, const char* usage);

// Prints "orvtool: MESSAGE" (a message that names the file) on stderr; gives the exit code of a
// command that failed (1).
int Failure(std::string_view message);

// Takes `arg`, which no option of the command matched, as its one FILE. Gives the usage problem
// when it looks like an option ("unknown option '-x'") or a file was already given; nullopt
// when it was taken.
std::optional<std::string> TakeFile(std::string_view arg, std::string& file);

// Reads the arguments of a command that takes one FILE and --help. Gives the file; otherwise it
// has printed the usage (for --help, `*exitCode` = 0) or a usage error (`*exitCode` = 2).
std::optional<std::string> SingleFileArgument(std::string_view command, std::span<const std::string_view> args,
                                              const char* usage, int* exitCode);

}  // namespace orv::tool

// tools/orvtool/arguments.h
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::tool {

// Reads the arguments of a command that takes one FILE and --help. Gives the file; otherwise it
// has printed the usage (for --help, `*exitCode` = 0) or a usage error (`*exitCode` = 2).
std::optional<std::string> SingleFileArgument(std::string_view command, std::span<const std::string_view> args,
                                              const char* usage, int* exitCode);

}  // namespace orv::tool

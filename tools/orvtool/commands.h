// tools/orvtool/commands.h
#pragma once

#include <span>
#include <string_view>

namespace orv::tool {

// One subcommand of orvtool: its name, a line for the overview and its entry point, which gets
// the arguments after the name and returns the exit code (0 done, 1 bad input, 2 bad usage).
struct Command {
    std::string_view name;
    std::string_view summary;
    int (*run)(std::span<const std::string_view> args);
};

int RunBlocks(std::span<const std::string_view> args);
int RunPlay(std::span<const std::string_view> args);
int RunDds(std::span<const std::string_view> args);
int RunXInfo(std::span<const std::string_view> args);
int RunRenderMesh(std::span<const std::string_view> args);
int RunRender(std::span<const std::string_view> args);
int RunScene(std::span<const std::string_view> args);
int RunProject(std::span<const std::string_view> args);
int RunBuildSaver(std::span<const std::string_view> args);
int RunSaverInfo(std::span<const std::string_view> args);
int RunTextMesh(std::span<const std::string_view> args);
int RunLibrary(std::span<const std::string_view> args);
int RunAquarium(std::span<const std::string_view> args);

}  // namespace orv::tool

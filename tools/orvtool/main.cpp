// tools/orvtool/main.cpp
// orvtool: the headless companion of the editor, for people and scripts.
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/orvtool/commands.h"

namespace {

using orv::tool::Command;

// kCommands lists each subcommand's name, summary and entry point. main matches the first argument
// exactly against the names and hands the remaining arguments to the matching run function.
// PrintHelp lists the same table, so a row added here appears in both dispatch and help. Exit
// codes are 0 for help and version, and 2 when no command is given or the name is unknown.
constexpr Command kCommands[] = {
    {"blocks", "list the blocks of a block store file, or print one block", orv::tool::RunBlocks},
    {"play", "play a music file (MIDI, WAV, MP3, ASF or a tracker module)", orv::tool::RunPlay},
    {"dds", "describe a DDS texture: format, size, mip levels", orv::tool::RunDds},
    {"xinfo", "show the frames, meshes and animation sets of a model (.x, .gltf, .glb, .obj) as JSON", orv::tool::RunXInfo},
    {"scene", "show a scene file as JSON, write a new one or convert an older scene", orv::tool::RunScene},
    {"project", "show a project file as JSON or write a new one from scene files", orv::tool::RunProject},
    {"render-mesh", "draw an .X model with its textures into a PNG", orv::tool::RunRenderMesh},
    {"render", "play a scene or project headless into PNG images or a video", orv::tool::RunRender},
    {"build-saver", "build a stand-alone screen saver from a project", orv::tool::RunBuildSaver},
    {"saver-info", "describe a built screen saver's package as JSON", orv::tool::RunSaverInfo},
    {"text-mesh", "build the mesh of a line of 3D text and write it as an .X model", orv::tool::RunTextMesh},
    {"library", "show a material library (.qmt) as JSON, merge it into a scene or save one", orv::tool::RunLibrary},
    {"aquarium", "run a scene or project with an aquarium headless and print its state as JSON", orv::tool::RunAquarium},
};

// "%-11.*s" pads each name to 11 columns, so the summaries line up. "render-mesh" is exactly 11
// characters and gets no padding.
void PrintHelp() {
    std::printf(
        "usage: orvtool [--help] [--version] COMMAND [ARGS]\n"
        "\n"
        "Inspects and converts Orvane Dorur files without a display.\n"
        "\n"
        "commands:\n");
    for (const Command& c : kCommands)
        std::printf("  %-11.*s %.*s\n", int(c.name.size()), c.name.data(), int(c.summary.size()),
                    c.summary.data());
    std::printf("\n'orvtool COMMAND --help' describes a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program name, is skipped.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // With no arguments the help goes to stdout, but the exit code is 2, as for a usage error.
    if (args.empty()) {
        PrintHelp();
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp();
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("orvtool %s\n", ORV_VERSION);
        return 0;
    }
    // The first exact name match wins. subspan(1) drops the command name, so each command sees
    // only its own arguments.
    for (const Command& c : kCommands)
        if (args[0] == c.name) return c.run(std::span(args).subspan(1));
    std::fprintf(stderr, "orvtool: unknown command '%.*s'; 'orvtool --help' lists the commands\n",
                 int(args[0].size()), args[0].data());
    return 2;
}

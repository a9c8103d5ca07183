// tools/orvtool/blocks_command.cpp
// orvtool blocks: lists a block store's ids and sizes as JSON, or writes one block.
#include <charconv>
#include <cstdio>
#include <string>

#include "persist/block_store.h"
#include "platform/file_io.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"

namespace orv::tool {
namespace {

// RunBlocks parses its options, reads the whole file and picks the form from --plain or --packed,
// or else from persist::LooksPacked. It loads the bytes into a persist::BlockStore with Unpack for
// the packed form or Deserialize for the plain one. With --block it writes that one block raw or
// as hex; otherwise it prints every block's id and size as JSON.
constexpr const char* kUsage =
    "usage: orvtool blocks FILE [--plain | --packed] [--block ID [--hex]]\n"
    "\n"
    "Reads a block store file in plain form (projects, records) or packed form (scenes, material\n"
    "libraries, saver archives). The form is detected from the zlib header at offset 8 unless\n"
    "--plain or --packed says which.\n"
    "\n"
    "Without --block, prints {\"form\": ..., \"blocks\": [{\"id\": N, \"size\": S}, ...]} in slot order.\n"
    "With --block ID, writes that block's bytes to standard output, as hex digits with --hex.\n";

// Detect is only the starting value; it is replaced by Plain or Packed before the store is loaded.
enum class Form : uint8_t { Detect, Plain, Packed };

int UsageError(const std::string& message) { return tool::UsageError("blocks", message, kUsage); }

// Unlike tool::Failure, this puts the file name before the message itself; it returns 1 for bad
// input.
int InputError(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "orvtool: %s: %s\n", file.c_str(), message.c_str());
    return 1;
}

// Writes the high nibble first, so the byte 0xA3 becomes "a3". The whole line is built first and
// written with a single fwrite.
void WriteHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string line;
    line.reserve(bytes.size() * 2 + 1);
    for (uint8_t b : bytes) {
        line += kDigits[b >> 4];
        line += kDigits[b & 15];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int RunBlocks(std::span<const std::string_view> args) {
    std::string file;
    Form form = Form::Detect;
    std::optional<int32_t> block;
    bool hex = false;
    // Options may come in any order. A later --plain or --packed overrides an earlier one, and a
    // repeated --block keeps the last id.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (arg == "--plain") {
            form = Form::Plain;
        } else if (arg == "--packed") {
            form = Form::Packed;
        } else if (arg == "--hex") {
            hex = true;
        } else if (arg == "--block") {
            // The id is the next argument; ++i consumes it so the loop does not also treat it as
            // the file.
            if (++i == args.size()) return UsageError("--block needs an id");
            int32_t id = -1;
            const auto [end, ec] = std::from_chars(args[i].data(), args[i].data() + args[i].size(), id);
            // from_chars stops at the first non-digit, so the end check rejects "12x". An
            // out-of-range value sets ec, and "-3" parses but fails the sign check.
            if (ec != std::errc() || end != args[i].data() + args[i].size() || id < 0)
                return UsageError("--block needs a non-negative id, not '" + std::string(args[i]) + "'");
            block = id;
        } else if (auto problem = TakeFile(arg, file)) {
            return UsageError(*problem);
        }
    }
    if (file.empty()) return UsageError("no file given");
    // This is checked after the loop, so "--hex" may appear before or after "--block".
    if (hex && !block) return UsageError("--hex goes with --block");

    const auto bytes = platform::ReadWholeFile(file);
    if (!bytes) {
        std::fprintf(stderr, "orvtool: %s\n", bytes.error().message.c_str());
        return 1;
    }
    if (form == Form::Detect) form = persist::LooksPacked(*bytes) ? Form::Packed : Form::Plain;

    persist::BlockStore store;
    // A load failure is reported with the form that was tried, whether it was forced or detected.
    const persist::LoadError error = form == Form::Packed ? store.Unpack(*bytes) : store.Deserialize(*bytes);
    const char* formName = form == Form::Packed ? "packed" : "plain";
    if (error != persist::LoadError::None) {
        return InputError(file, std::string("not a ") + formName + " block store: " +
                                    std::string(persist::Describe(error)));
    }

    if (block) {
        const auto data = store.Get(*block);
        if (!data) return InputError(file, "no block with id " + std::to_string(*block));
        if (hex) {
            WriteHex(*data);
        } else {
            std::fwrite(data->data(), 1, data->size(), stdout);
        }
        // The exit code comes from the flush, so a failed write to standard output returns 1 even
        // though the block was found.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    std::string json = std::string("{\"form\": \"") + formName + "\", \"blocks\": [";
    bool first = true;
    for (const auto& [id, data] : store.Blocks()) {
        // A separator goes before every entry but the first; an empty store prints "blocks": [].
        json += first ? "" : ", ";
        first = false;
        json += "{\"id\": " + std::to_string(id) + ", \"size\": " + std::to_string(data.size()) + "}";
    }
    json += "]}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

}  // namespace orv::tool

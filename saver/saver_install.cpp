// saver/saver_install.cpp
#include "saver/saver_install.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/file_io.h"

namespace orv::saver {
namespace {

namespace fs = std::filesystem;

// Writes `bytes` to `path` through a file beside it, with `mode`.
Status WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, fs::perms mode) {
    // The temporary file lies beside the target so the rename replaces it in one step; a leftover
    // from an earlier try is removed first.
    const std::string temp = path + ".tmp";
    std::error_code ec;
    fs::remove(temp, ec);
    if (Status written = platform::WriteWholeFile(temp, bytes); !written.ok()) return written;
    fs::permissions(temp, mode, ec);
    // ec is reused here, so only the rename's outcome decides success.
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Error{path + ": cannot write (" + ec.message() + ")"};
    }
    return {};
}

}  // namespace

// XDG_DATA_HOME counts only when set and non-empty; otherwise $HOME/.local/share is used, which
// becomes "/.local/share" when HOME is unset too.
std::string SaversFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base = data && *data ? data : "";
    if (base.empty()) base = std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.local/share";
    return base + "/OrvaneDorurV2/savers/";
}

Result<Installed> InstallSaver(const std::string& program, const std::string& folder, const std::string& fileName,
                               const std::string& saverName, const std::string& hostSettings) {
    Installed done;
    done.target = folder + fileName;
    auto bytes = platform::ReadWholeFile(program);
    if (!bytes.ok()) return bytes.error();
    const auto existing = platform::ReadWholeFile(done.target);
    // The copy is skipped only when the existing target reads and matches byte for byte; an
    // unreadable target counts as different.
    if (!existing.ok() || *existing != *bytes) {
        std::error_code ec;
        // A failure to create the folder is not reported here; the write that follows fails and
        // names the file.
        fs::create_directories(folder, ec);
        if (Status copied = WriteAtomically(done.target, *bytes, fs::perms(0755)); !copied.ok()) return copied.error();
        done.copied = true;
    }

    done.entry = "GL: \"" + saverName + "\" '" + done.target + "' -root";
    auto settings = platform::ReadWholeFile(hostSettings);
    // Missing or unreadable host settings still return success, with entryPresent false.
    if (!settings.ok()) return done;
    std::string text(settings->begin(), settings->end());
    // The target in single quotes already names the copy, so the file is left unchanged.
    if (text.find("'" + done.target + "'") != std::string::npos) {
        done.entryPresent = true;
        return done;
    }
    size_t at = text.find("\nprograms:");
    // "programs:" must start a line: at the start of the text, or just after a newline, so +1
    // skips that newline; for "a\nprograms: x" this gives 2.
    at = text.starts_with("programs:") ? 0 : at == std::string::npos ? at : at + 1;
    if (at == std::string::npos) return done;
    const size_t lineEnd = text.find('\n', at);
    // The new entry goes right after the programs: line, ending with a literal "\n" and a
    // backslash before the newline so the list continues.
    const std::string line = "  " + done.entry + " \\n\\\n";
    text.insert(lineEnd == std::string::npos ? text.size() : lineEnd + 1, line);
    const std::span<const uint8_t> out(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (Status written = WriteAtomically(hostSettings, out, fs::perms(0644)); !written.ok()) return written.error();
    done.entryAdded = done.entryPresent = true;
    return done;
}

}  // namespace orv::saver

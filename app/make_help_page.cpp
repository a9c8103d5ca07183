// app/make_help_page.cpp
// Writes the editor's help page: make_help_page OUT.html
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/help_page.h"
#include "platform/file_io.h"

// Exactly one argument that is not "--help" names the output file; a lone "--help" prints the
// usage to stdout and exits 0, and any other argument count prints it to stderr and exits 2.
int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: make_help_page OUT.html\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string html = orv::app::HelpPageHtml();
    const std::filesystem::path out = argv[1];
    std::error_code ignored;
    // A failure to create the parent folders is not checked here; only the write's status decides
    // between exit 0 and 1.
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ignored);
    const auto* bytes = reinterpret_cast<const uint8_t*>(html.data());
    if (const orv::Status written = orv::platform::WriteWholeFile(out, {bytes, html.size()}); !written.ok()) {
        std::fprintf(stderr, "make_help_page: %s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}

// platform/testing/temp_dir.h
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orv::testing {

// A private folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    // mkdtemp replaces the six X's inside the string's buffer and creates the folder; if that
    // fails the process aborts, so a TempDir always has a real folder.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    // Errors from removal go into ec, so the destructor never throws.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so that exactly one object removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace orv::testing

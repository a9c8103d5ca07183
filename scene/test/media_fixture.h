// scene/test/media_fixture.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "persist/media_lookup.h"
#include "platform/testing/temp_dir.h"

namespace orv::scene::test {

// A solid 4 x 4 BMP of colour `argb`.
void WriteSolidBmp(const std::filesystem::path& path, uint32_t argb);

// A text .X file with one frame holding a quad from (-1, -1) to (1, 1) in the z = 0 plane,
// texture coordinates 0..1 and one white material naming `texture` (none when empty).
std::string QuadX(const std::string& texture);

// Media folders pointing at a fresh temporary folder, restored on destruction.
class MediaFolder {
public:
    MediaFolder() : saved_(persist::Media()) {
        persist::Media() = {};
        persist::Media().programFolder = dir_.path().string() + "/";
        persist::Media().sceneFolder = persist::Media().programFolder;
    }
    ~MediaFolder() { persist::Media() = saved_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    testing::TempDir dir_;
    persist::MediaFolders saved_;
};

}  // namespace orv::scene::test

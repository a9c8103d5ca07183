// platform/glyphs/font_match.h
#pragma once

#include <cstdint>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/result.h"

namespace orv::glyphs {

// What a font is asked for by: a family name (one that is not installed resolves to the closest
// installed font), a weight on the 100..900 scale (0: regular) and a slant.
struct FontRequest {
    std::string family;
    int32_t weight = 400;
    bool italic = false;
};

// An installed font file and the face inside it.
struct FontFile {
    std::string path;
    int index = 0;
};

// The installed scalable font that fontconfig finds closest to `request`; an empty path when
// there is none.
FontFile MatchFont(const FontRequest& request);

// Owns a FreeType library and one face opened from a font file.
class FreeTypeFace {
public:
    FreeTypeFace() = default;
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    // Opens the face; the error names the file.
    Status Open(const FontFile& file);
    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace orv::glyphs

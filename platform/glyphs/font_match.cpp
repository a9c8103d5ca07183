// platform/glyphs/font_match.cpp
#include "platform/glyphs/font_match.h"

#include <algorithm>

#include <fontconfig/fontconfig.h>

namespace orv::glyphs {

FontFile MatchFont(const FontRequest& request) {
    FontFile found;
    // A configuration of our own, released after the match, so nothing stays allocated.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
    // A weight of 0 or less means regular (400). Any other weight is clamped into the OpenType
    // range 1..1000 and then converted to fontconfig's own weight scale.
    const int weight = request.weight <= 0 ? 400 : std::clamp(request.weight, 1, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration substitution and then default substitution must both run before FcFontMatch,
    // which expects a fully substituted pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* path = nullptr;
        // The string belongs to `match`, so it is copied into found.path before `match` is
        // destroyed below.
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            found.path = reinterpret_cast<const char*>(path);
        int index = 0;
        // This is the face number inside a collection file. It stays 0 when the match has none.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) found.index = index;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

FreeTypeFace::~FreeTypeFace() {
    // The face is released before the library it was created from.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
}

Status FreeTypeFace::Open(const FontFile& file) {
    // A face from an earlier Open is closed first, while the library is kept and reused. On
    // failure face_ goes back to null so the destructor does not release it.
    if (face_) FT_Done_Face(face_), face_ = nullptr;
    if (!library_ && FT_Init_FreeType(&library_)) return Error{"the font engine could not start"};
    if (FT_New_Face(library_, file.path.c_str(), file.index, &face_)) {
        face_ = nullptr;
        return Error{"the font file \"" + file.path + "\" cannot be read"};
    }
    return Status::Ok();
}

}  // namespace orv::glyphs

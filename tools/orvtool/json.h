// tools/orvtool/json.h
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/json_text.h"

namespace orv::tool {

// Appends `s` as a JSON string: quotes and backslashes escaped, control characters as \u00XX.
inline void Quoted(std::string& out, std::string_view s) { platform::JsonQuoted(out, s); }

// Appends the shortest text that reads back as `f`; NaN and infinities become 0, which JSON can hold.
inline void Number(std::string& out, float f) {
    if (!std::isfinite(f)) f = 0.0f;
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, f);
    out.append(buffer, r.ptr);
}

}  // namespace orv::tool

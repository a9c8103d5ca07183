// tools/orvtool/json.h
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orv::tool {

// Appends `s` as a JSON string: quotes and backslashes escaped, control characters as \u00XX.
inline void Quoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uint8_t(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Appends the shortest text that reads back as `f`; NaN and infinities become 0, which JSON can hold.
inline void Number(std::string& out, float f) {
    if (!std::isfinite(f)) f = 0.0f;
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, f);
    out.append(buffer, r.ptr);
}

}  // namespace orv::tool

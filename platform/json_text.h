// platform/json_text.h
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orv::platform {

// Appends `s` as a JSON string: quotes and backslashes escaped, control characters as \u00XX.
inline void JsonQuoted(std::string& out, std::string_view s) {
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

}  // namespace orv::platform

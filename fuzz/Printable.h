#pragma once

// An input as a fuzz target's failure report shows it: printable ASCII as it
// is, every other byte and the backslash as \xNN.

#include <cstdio>
#include <string>
#include <string_view>

namespace vantorel::fuzz {

inline std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        }
    }
    return out;
}

} // namespace vantorel::fuzz

#pragma once
// Texts as the desktop tools and nbhost write them in messages and logs; names compare as
// core::SameText compares them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.hpp"

namespace vz::desktop {

using core::FoldCase;
using core::SameText;

// The text in double quotes, with a quote inside written twice (the script's own notation).
inline std::string Quoted(std::string_view s) {
    std::string q = "\"";
    for (char c : s) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

// Quoted, cut short after `limit` characters with the full length told.
inline std::string Excerpt(std::string_view s, std::size_t limit = 160) {
    if (s.size() <= limit) return Quoted(s);
    return Quoted(s.substr(0, limit)) + "... (" + std::to_string(s.size()) + " characters)";
}

// A text that may be absent: its Excerpt, or `absent`.
inline std::string Shown(const std::optional<std::string>& s, std::string_view absent, std::size_t limit = 160) {
    return s ? Excerpt(*s, limit) : std::string(absent);
}

// A number as `digits` hexadecimal digits (capitals), the lowest ones.
inline std::string Hex(std::uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) s += kDigits[(value >> shift) & 0xF];
    return s;
}

// An address or handle as C writes one: "0x" and eight digits.
inline std::string Hex(const void* p) { return "0x" + Hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)), 8); }

} // namespace vz::desktop

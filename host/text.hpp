#pragma once
// Texts on the host's side: names compare as core::SameText compares them.
#include <string>
#include <string_view>

#include "core/text.hpp"

namespace vz::host {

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

// Quoted, cut short after `limit` bytes with the full length told, for the run's log.
inline std::string Excerpt(std::string_view s, std::size_t limit = 160) {
    if (s.size() <= limit) return Quoted(s);
    return Quoted(s.substr(0, limit)) + "... (" + std::to_string(s.size()) + " bytes)";
}

} // namespace vz::host

#pragma once
// Names on the host's side (variables, objects, actions) are compared without regard to the case
// of the letters A-Z, as the authoring host compares them; every other byte compares exactly.
#include <string>
#include <string_view>

namespace vz::host {

inline char FoldChar(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string FoldCase(std::string_view s) {
    std::string folded(s);
    for (char& c : folded) c = FoldChar(c);
    return folded;
}

inline bool SameText(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

// The text in double quotes, with a quote inside written twice (the script's own notation).
inline std::string Quoted(std::string_view s) {
    std::string q = "\"";
    for (char c : s) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

} // namespace vz::host

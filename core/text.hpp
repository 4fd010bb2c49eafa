#pragma once
// Names the host and the plug-in exchange (objects, variables, actions) compare without regard to
// the case of the letters A-Z, as the authoring host compares them; every other byte compares
// exactly, whatever the code page.
#include <cstddef>
#include <string>
#include <string_view>

namespace vz::core {

constexpr char FoldChar(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string FoldCase(std::string_view s) {
    std::string folded(s);
    for (char& c : folded) c = FoldChar(c);
    return folded;
}

constexpr bool SameText(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

} // namespace vz::core

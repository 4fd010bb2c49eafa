/*
 * Turns names into Windows codes by table lookup, then, for keys, by rules tried from the
 * narrowest to the widest; a name that fits nothing gives an empty optional.
 */
#include "desktop/keys.hpp"

#include <utility>

#include "desktop/text.hpp"

namespace vz::desktop {

std::optional<int> EdgeHitCode(std::string_view name) {
    static const std::pair<const char*, int> kEdges[] = {
        {"left", HTLEFT},         {"right", HTRIGHT},           {"top", HTTOP},
        {"bottom", HTBOTTOM},     {"top-left", HTTOPLEFT},      {"top-right", HTTOPRIGHT},
        {"bottom-left", HTBOTTOMLEFT}, {"bottom-right", HTBOTTOMRIGHT},
    };
    // Compared exactly, so "Left" is not found.
    for (const auto& [word, code] : kEdges)
        if (name == word) return code;
    return std::nullopt;
}

std::optional<WORD> KeyCode(std::string_view name) {
    static const std::pair<const char*, WORD> kKeys[] = {
        {"escape", VK_ESCAPE}, {"enter", VK_RETURN}, {"space", VK_SPACE}, {"tab", VK_TAB},
        {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"left", VK_LEFT}, {"right", VK_RIGHT},
        {"up", VK_UP},         {"down", VK_DOWN},    {"home", VK_HOME},   {"end", VK_END},
    };
    for (const auto& [word, code] : kKeys)
        if (SameText(name, word)) return code;
    // The virtual-key codes of letters are the capitals' character codes: both "a" and "A" give
    // 65.
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return static_cast<WORD>(core::FoldChar(name[0]) - 'a' + 'A');
    // Comes before the decimal codes, so "5" is the digit key, code 53, while "05" is code 5.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return static_cast<WORD>(name[0]);
    if (name.size() >= 2 && (name[0] == 'f' || name[0] == 'F')) {
        int n = 0;
        for (char c : name.substr(1)) {
            // Testing n before it grows keeps it at 249 or less, however many digits follow.
            if (c < '0' || c > '9' || n > 24) return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 12) return static_cast<WORD>(VK_F1 + n - 1);
        return std::nullopt;
    }
    int code = 0;
    for (char c : name) {
        // The same guard: code never passes 2559.
        if (c < '0' || c > '9' || code > 255) return std::nullopt;
        code = code * 10 + (c - '0');
    }
    if (name.empty() || code < 1 || code > 254) return std::nullopt;
    return static_cast<WORD>(code);
}

} // namespace vz::desktop

#include "desktop/windows.hpp"

#include <commctrl.h>

#include <algorithm>
#include <new>
#include <optional>

#include "core/error.hpp"
#include "desktop/text.hpp"
#include "desktop/wait.hpp"

namespace vz::desktop {

namespace {

struct Collected {
    std::vector<HWND> windows;
    bool visibleOnly;
    bool full = false; // a window found no room in the list
};

// Records a failed allocation in `full` and stops the walk, since the exception must not pass
// through the system's enumeration; AllThreadWindows throws it anew afterwards.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) noexcept {
    auto* l = reinterpret_cast<Collected*>(list);
    try {
        if (!l->visibleOnly || IsWindowVisible(window)) l->windows.push_back(window);
        return TRUE;
    } catch (...) {
        l->full = true;
        return FALSE;
    }
}

// A list that ran out of memory fails: a window missing from it would pass for a new one.
std::vector<HWND> AllThreadWindows(DWORD thread, bool visibleOnly) {
    Collected list{{}, visibleOnly};
    EnumThreadWindows(thread, &CollectWindow, reinterpret_cast<LPARAM>(&list));
    if (list.full) throw std::bad_alloc();
    return std::move(list.windows);
}

} // namespace

std::vector<HWND> ThreadWindows(DWORD thread) { return AllThreadWindows(thread, true); }

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    // GetWindowTextA also writes a terminating null, hence the extra character. The reported
    // length can exceed the real one, so the string is then cut to what was copied.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c)) children.push_back(c);
    return children;
}

HWND EditField(HWND dialog, int number) {
    int seen = 0;
    // The class test comes first, so `seen` advances on edit fields only: with a label, an edit, a
    // button and an edit, number 2 gives the last. A number below 1 matches nothing.
    for (HWND c : Children(dialog))
        if (SameText(ClassOf(c), "Edit") && ++seen == number) return c;
    return nullptr;
}

HWND ChildWithText(HWND dialog, std::string_view text) {
    // Turns a caption into the text on display: "&Save && exit" becomes "Save & exit". An "&" at
    // the very end has nothing to mark and is kept.
    auto shown = [](std::string s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '&' && i + 1 < s.size()) ++i; // "&&" shows one "&"
            out += s[i];
        }
        return out;
    };
    // The first match that is not a button, such as a label, is held back until no button with the
    // same text has turned up.
    HWND other = nullptr;
    for (HWND c : Children(dialog)) {
        if (shown(WindowText(c)) != text) continue;
        if (SameText(ClassOf(c), "Button")) return c;
        if (!other) other = c;
    }
    return other;
}

RECT WindowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

POINT CentreOf(HWND window) {
    const RECT r = WindowRect(window);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
           std::to_string(r.bottom - r.top);
}

std::optional<POINT> HintedPoint(HWND dialog, std::string_view hint) {
    // Tooltip windows are hidden top-level windows owned by the dialog.
    for (HWND w : AllThreadWindows(GetWindowThreadProcessId(dialog, nullptr), false)) {
        if (!SameText(ClassOf(w), TOOLTIPS_CLASSA) || GetWindow(w, GW_OWNER) != dialog) continue;
        const auto count = static_cast<int>(SendMessageA(w, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[1024] = {};
            TOOLINFOA tool{};
            // The V2 size leaves out the structure's last field, which common controls before
            // version 6 do not accept.
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            tool.lpszText = text;
            if (!SendMessageA(w, TTM_ENUMTOOLSA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool))) continue;
            if (hint != text) continue;
            // With this flag uId is the control's window handle. Otherwise the tool is an area in
            // the client coordinates of tool.hwnd, which need converting to the screen.
            if (tool.uFlags & TTF_IDISHWND) return CentreOf(reinterpret_cast<HWND>(tool.uId));
            POINT p{(tool.rect.left + tool.rect.right) / 2, (tool.rect.top + tool.rect.bottom) / 2};
            ClientToScreen(tool.hwnd, &p);
            return p;
        }
    }
    return std::nullopt;
}

std::optional<POINT> CloseBoxPoint(HWND window) {
    // The middle of the area the window itself calls its close box: its edges may belong to the
    // frame for the button's own tracking.
    RECT r{};
    GetWindowRect(window, &r);
    // Limits the scan to the caption and a little more, as each probe is a message to the window:
    // a caption height of 23 gives at most 31 rows, of up to 79 columns each.
    const int bottom = std::min<LONG>(r.bottom, r.top + GetSystemMetrics(SM_CYCAPTION) + 8);
    // Starts inside out, so that the first hit sets all four edges; with no hit left stays beyond
    // right, which is the test for "none" below.
    RECT box{r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < bottom; ++y)
        for (int x = r.right - 1; x > std::max<LONG>(r.left, r.right - 80); --x)
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                box.left = std::min<LONG>(box.left, x);
                box.right = std::max<LONG>(box.right, x);
                box.top = std::min<LONG>(box.top, y);
                box.bottom = std::max<LONG>(box.bottom, y);
            }
    if (box.left > box.right) return std::nullopt;
    return POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
}

ScreenPixels CaptureWindow(HWND window, int margin) {
    RECT r{};
    GetWindowRect(window, &r);
    InflateRect(&r, margin, margin);
    // On any monitor: the virtual screen.
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const RECT screen{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    IntersectRect(&r, &r, &screen);
    return ReadScreen(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void SaveScreenshot(const ScreenPixels& pixels, const std::string& path) {
    // The search starts at index 3 to step over a drive root: "C:\a\b\x.png" makes "C:\a", then
    // "C:\a\b". Results are ignored because an existing folder also fails; a folder really lacking
    // shows up when WritePng cannot open the file.
    for (std::size_t slash = path.find_first_of("/\\", 3); slash != std::string::npos;
         slash = path.find_first_of("/\\", slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    WritePng(path, pixels);
}

// ---- menus

OpenMenu WaitForMenu(DWORD limit) {
    const DWORD self = GetCurrentProcessId();
    OpenMenu open;
    PollUntil([&] {
        // The search covers menus of every process on the desktop, hence the process test on each
        // one found.
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == self && IsWindowVisible(w)) {
                open = {w, reinterpret_cast<HMENU>(SendMessageA(w, 0x01E1 /* MN_GETHMENU */, 0, 0))};
                return true;
            }
        }
        return false;
    }, limit);
    return open;
}

} // namespace vz::desktop

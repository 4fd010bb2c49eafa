#include "magnifier/lens_drag.hpp"

#include <windowsx.h>

#include <string>

#include "forms/platform.hpp"
#include "magnifier/capture.hpp"

namespace vz::magnifier {

namespace {

// The setting as Wine's X11 driver reads it: a first letter of y, t or 1 is on; none when the
// key or the value is absent.
std::optional<bool> ManagedSetting(const std::string& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
    char value[16] = {};
    DWORD type = 0, size = sizeof value - 1;
    const LSTATUS read = RegQueryValueExA(opened, "Managed", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(opened);
    if (read != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    const char c = value[0];
    return c == 'y' || c == 'Y' || c == 't' || c == 'T' || c == '1';
}

} // namespace

bool WindowManagerMayMove() noexcept {
    if (!forms::UnderWine()) return false;
    try {
        // This program's own setting first, under its file name, then the one for all.
        char path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string name(path, length < MAX_PATH ? length : 0);
        name.erase(0, name.find_last_of("\\/") + 1);
        if (!name.empty())
            if (const std::optional<bool> own =
                    ManagedSetting("Software\\Wine\\AppDefaults\\" + name + "\\X11 Driver"))
                return *own;
        return ManagedSetting("Software\\Wine\\X11 Driver").value_or(true);
    } catch (...) {
        return true; // no memory for a key's name: the drag that works either way
    }
}

void LensDrag::Begin(HWND window, POINT pointer) noexcept {
    RECT r{};
    GetWindowRect(window, &r);
    start_ = {r.left, r.top};
    grab_ = POINT{pointer.x - r.left, pointer.y - r.top};
    SetCapture(window);
}

bool LensDrag::Take(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (!grab_) return false;
    switch (msg) {
    case WM_MOUSEMOVE: {
        // The release went elsewhere: the drag is over, and this is the first move after it.
        if (!(wParam & MK_LBUTTON)) {
            End(window);
            return false;
        }
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(window, &p);
        MoveTo(window, {p.x - grab_->x, p.y - grab_->y});
        return true;
    }
    case WM_LBUTTONUP:
        End(window);
        return true;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != window) grab_.reset();
        return false;
    case WM_WINDOWPOSCHANGING: {
        // Wine makes each place the window manager reports for the X window a change of its own,
        // also a place the drag has left since (the reply to an earlier move): the drag's place
        // stands. A change of size goes on as ever, at that place.
        auto& pos = *reinterpret_cast<WINDOWPOS*>(lParam);
        if (moving_ || (pos.flags & SWP_NOMOVE)) return false;
        RECT r{};
        GetWindowRect(window, &r);
        pos.x = r.left;
        pos.y = r.top;
        pos.flags |= SWP_NOMOVE;
        return (pos.flags & SWP_NOSIZE) != 0;
    }
    case WM_KEYDOWN:
        if (wParam != VK_ESCAPE) return false;
        MoveTo(window, start_);
        End(window);
        return true;
    default:
        return false;
    }
}

void LensDrag::MoveTo(HWND window, POINT topLeft) noexcept {
    RECT r{};
    GetWindowRect(window, &r);
    if (r.left == topLeft.x && r.top == topLeft.y) return;
    // With the size, as the system's loop proposes each place: the change goes to a magnifier's
    // own position handler as the loop's do.
    moving_ = true;
    SetWindowPos(window, nullptr, topLeft.x, topLeft.y, r.right - r.left, r.bottom - r.top,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    moving_ = false;
}

void LensDrag::End(HWND window) noexcept {
    grab_.reset();
    if (GetCapture() == window) ReleaseCapture();
}

} // namespace vz::magnifier

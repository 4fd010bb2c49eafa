#include "magnifier/layered_window.hpp"

#include "forms/handles.hpp"

namespace vz::magnifier {

namespace {

// ULW_ALPHA alone decides; no colour of a 24-bit picture can be this.
constexpr COLORREF kUnusedColourKey = 0x1FFFFFFF;

UpdateLayeredWindowProc Entry = nullptr;
bool Replaced = false; // by a test

// The module's load binds it; USER32 is always loaded in a process that has windows.
const bool kBoundAtLoad = (BindUpdateLayeredWindow(GetModuleHandleA("USER32")), true);

} // namespace

UpdateLayeredWindowProc UpdateLayeredWindowEntry() noexcept {
    return Entry;
}

UpdateLayeredWindowProc ReplaceUpdateLayeredWindow(UpdateLayeredWindowProc entry) noexcept {
    const UpdateLayeredWindowProc previous = Entry;
    Entry = entry;
    Replaced = true;
    return previous;
}

UpdateLayeredWindowProc BindUpdateLayeredWindowAgain() noexcept {
    if (!Entry && !Replaced) BindUpdateLayeredWindow(GetModuleHandleA("USER32"));
    return Entry;
}

void BindUpdateLayeredWindow(HMODULE user32) noexcept {
    Entry = user32 ? reinterpret_cast<UpdateLayeredWindowProc>(
                         reinterpret_cast<void*>(GetProcAddress(user32, "UpdateLayeredWindow")))
                   : nullptr;
}

bool PushLayeredPicture(HWND window, HDC picture, const core::Size& size) {
    if (!Entry) return false;
    forms::ClientDC screen;
    SIZE extent{size.width, size.height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return Entry(window, screen.get(), nullptr, &extent, picture, &origin, kUnusedColourKey, &blend, ULW_ALPHA) !=
           FALSE;
}

} // namespace vz::magnifier

#include "magnifier/layered_window.hpp"

namespace vz::magnifier {

namespace {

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

} // namespace vz::magnifier

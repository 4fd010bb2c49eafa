/*
 * Recognises a module's windows by the module handle stored in their window class. The calling
 * thread's top-level windows are walked with their descendants, then the message-only windows;
 * both walks fill one WindowList through Keep. FindLens picks from that list by style.
 */
#include "desktop/plugin_windows.hpp"

namespace vz::desktop {

namespace {

struct Collect {
    HMODULE plugin;
    WindowList* list;
};

// Catches here because its callers are noexcept: an exception leaving them would end the program.
void Keep(WindowList& list, HWND window) noexcept {
    try {
        list.windows.push_back(window);
    } catch (...) {
        ++list.unlisted; // out of memory: counted, and the walk goes on
    }
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) noexcept {
    auto* c = reinterpret_cast<Collect*>(param);
    if (IsPlugInWindow(window, c->plugin)) Keep(*c->list, window);
    return TRUE;
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) noexcept {
    CollectChild(window, param);
    EnumChildWindows(window, &CollectChild, param); // every descendant
    return TRUE;
}

} // namespace

bool IsPlugInWindow(HWND window, HMODULE plugin) noexcept {
    // GetClassLongPtrA gives 0 on failure, so without the first test a null plugin would match a
    // window already destroyed.
    return plugin && reinterpret_cast<HMODULE>(GetClassLongPtrA(window, GCLP_HMODULE)) == plugin;
}

WindowList PlugInWindows(HMODULE plugin) noexcept {
    WindowList list;
    Collect c{plugin, &list};
    const DWORD thread = GetCurrentThreadId();
    EnumThreadWindows(thread, &CollectTopLevel, reinterpret_cast<LPARAM>(&c));
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr))
        if (GetWindowThreadProcessId(w, nullptr) == thread && IsPlugInWindow(w, plugin)) Keep(list, w);
    return list;
}

HWND FindLens(HMODULE plugin) noexcept {
    for (HWND w : PlugInWindows(plugin).windows) {
        const LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
        const LONG_PTR ex = GetWindowLongPtrA(w, GWL_EXSTYLE);
        // For a top-level popup GetParent gives the owner, so an owned window is passed over as
        // well.
        if ((style & WS_CHILD) == 0 && (style & WS_VISIBLE) && (ex & WS_EX_LAYERED) && GetParent(w) == nullptr)
            return w;
    }
    return nullptr;
}

} // namespace vz::desktop

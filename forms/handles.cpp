#include "forms/handles.hpp"

#include <atomic>
#include <cstring>

#include "core/error.hpp"
#include "forms/module_hold.hpp"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace vz::forms {

namespace {

LiveCounts Live;

} // namespace

namespace detail {
// The counts are kept atomically: tests' helper threads read the screen through these owners too.
void Count(int LiveCounts::*count, int delta) noexcept { std::atomic_ref<int>(Live.*count).fetch_add(delta); }

// The window count belongs to the window base; it reports here.
void CountWindow(int delta) noexcept {
    Count(&LiveCounts::windows, delta);
    WindowsLive(CountLive().windows);
}
} // namespace detail

HINSTANCE ThisModule() noexcept { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

LiveCounts CountLive() noexcept {
    LiveCounts now;
    for (int LiveCounts::*count : {&LiveCounts::gdiObjects, &LiveCounts::windows, &LiveCounts::menus,
                                   &LiveCounts::timers, &LiveCounts::modules, &LiveCounts::hooks})
        now.*count = std::atomic_ref<int>(Live.*count).load();
    return now;
}

WindowTimer::WindowTimer(HWND window, UINT_PTR id, UINT milliseconds) {
    if (milliseconds == 0) return;
    if (!SetTimer(window, id, milliseconds, nullptr)) {
        throw core::Error("Cannot start a timer (error " + std::to_string(GetLastError()) + ")");
    }
    reset(window, id);
}

Module Module::Load(const std::string& nameOrPath) noexcept {
    return Module(LoadLibraryA(nameOrPath.c_str()));
}

Module Module::LoadSystem(const std::string& fileName) noexcept {
    // The path is made in a buffer of its own: nothing here can run out of memory and so pass for
    // a library that is not there.
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return Module();
    if (path[n - 1] != '\\') path[n++] = '\\';
    if (n + fileName.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE); // no such file can be there
        return Module();
    }
    std::memcpy(path + n, fileName.c_str(), fileName.size() + 1);
    // A full path is never searched for; the altered search path keeps the DLL's own
    // dependencies in the system directory too.
    return Module(LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

} // namespace vz::forms

#include "forms/handles.hpp"

#include <cstring>

#include "core/error.hpp"
#include "forms/module_hold.hpp"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace vz::forms {

namespace {

LiveCounts Live;

} // namespace

namespace detail {
void Count(int LiveCounts::*count, int delta) noexcept { Live.*count += delta; }

// The window count belongs to the window base; it reports here.
void CountWindow(int delta) noexcept {
    Live.windows += delta;
    WindowsLive(Live.windows);
}
} // namespace detail

HINSTANCE ThisModule() noexcept { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

LiveCounts CountLive() noexcept { return Live; }

ClientDC::ClientDC(HWND window) noexcept : ClientDC(window, GetDC(window)) {}

ClientDC::ClientDC(HWND window, HDC dc) noexcept : window_(window), dc_(dc) {
    if (dc_) ++Live.gdiObjects;
}

ClientDC::~ClientDC() {
    if (dc_) {
        ReleaseDC(window_, dc_);
        --Live.gdiObjects;
    }
}

ClientDC::ClientDC(ClientDC&& o) noexcept : window_(o.window_), dc_(std::exchange(o.dc_, nullptr)) {}

MemoryDC::MemoryDC(HDC compatibleWith) noexcept : dc_(CreateCompatibleDC(compatibleWith)) {
    if (dc_) ++Live.gdiObjects;
}

MemoryDC::~MemoryDC() { Release(); }

MemoryDC::MemoryDC(MemoryDC&& o) noexcept : dc_(std::exchange(o.dc_, nullptr)) {}

MemoryDC& MemoryDC::operator=(MemoryDC&& o) noexcept {
    if (this != &o) {
        Release();
        dc_ = std::exchange(o.dc_, nullptr);
    }
    return *this;
}

void MemoryDC::Release() noexcept {
    if (dc_) {
        DeleteDC(dc_);
        --Live.gdiObjects;
        dc_ = nullptr;
    }
}

PaintDC::PaintDC(HWND window) noexcept : window_(window), dc_(BeginPaint(window, &ps_)) {
    if (dc_) ++Live.gdiObjects;
}

PaintDC::~PaintDC() {
    // EndPaint also validates the area when BeginPaint gave no DC.
    EndPaint(window_, &ps_);
    if (dc_) --Live.gdiObjects;
}

WindowTimer::WindowTimer(HWND window, UINT_PTR id, UINT milliseconds) {
    if (milliseconds == 0) return;
    if (!SetTimer(window, id, milliseconds, nullptr)) {
        throw core::Error("Cannot start a timer (error " + std::to_string(GetLastError()) + ")");
    }
    window_ = window;
    id_ = id;
    ++Live.timers;
}

WindowTimer::WindowTimer(WindowTimer&& o) noexcept : window_(std::exchange(o.window_, nullptr)), id_(o.id_) {}

WindowTimer& WindowTimer::operator=(WindowTimer&& o) noexcept {
    if (this != &o) {
        reset();
        window_ = std::exchange(o.window_, nullptr);
        id_ = o.id_;
    }
    return *this;
}

void WindowTimer::reset() noexcept {
    if (window_) {
        KillTimer(window_, id_);
        --Live.timers;
        window_ = nullptr;
    }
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

#pragma once
// Owners of every Win32 resource the plug-in touches, each released in its destructor, and the
// live counts that tests read to prove nothing leaks (Wine's GetGuiResources is a stub that
// answers 0). All of them are move-only and used on the UI thread only.
#include <windows.h>

#include <string>
#include <utility>

namespace vz::forms {

// The module this code is linked into (the plug-in DLL, or a test program): classes, menus and
// resources use it, never the host's module.
HINSTANCE ThisModule() noexcept;

// What this layer holds right now, process-wide.
struct LiveCounts {
    int gdiObjects = 0; // bitmaps, brushes, pens, fonts, regions, memory DCs and borrowed DCs
    int windows = 0;    // windows of this layer's classes (Window objects with a handle)
    int menus = 0;      // menu handles
    int timers = 0;     // running window timers
    int modules = 0;    // libraries this layer loaded
    friend bool operator==(const LiveCounts&, const LiveCounts&) = default;
};
LiveCounts CountLive() noexcept;

// One owner for a handle that a single call releases, for what this layer does not count (the
// counted owners, CountedHandle below, are a type of their own so that their counts stay exact).
// Traits gives `Handle`, `static Handle Empty() noexcept` and `static void Close(Handle) noexcept`.
template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& o) noexcept : handle_(std::exchange(o.handle_, Traits::Empty())) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.handle_, Traits::Empty()));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::Empty(); }
    // The owned slot itself, for an API that writes a handle into it; whatever it holds at the
    // end is released.
    Handle* slot() noexcept { return &handle_; }
    Handle release() noexcept { return std::exchange(handle_, Traits::Empty()); }
    void reset(Handle handle = Traits::Empty()) noexcept {
        if (handle_ != Traits::Empty()) Traits::Close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Traits::Empty();
};

// Traits of the uncounted owners: each handle's empty value is null.
namespace traits {
#define VZ_NULL_EMPTY_TRAITS(Name, H, close)                                                   \
    struct Name {                                                                               \
        using Handle = H;                                                                       \
        static constexpr Handle Empty() noexcept { return nullptr; }                            \
        static void Close(Handle h) noexcept { close; }                                         \
    }
VZ_NULL_EMPTY_TRAITS(Icon, HICON, DestroyIcon(h));
VZ_NULL_EMPTY_TRAITS(Kernel, HANDLE, CloseHandle(h));
VZ_NULL_EMPTY_TRAITS(Library, HMODULE, FreeLibrary(h));
VZ_NULL_EMPTY_TRAITS(MemoryDC, HDC, DeleteDC(h));
VZ_NULL_EMPTY_TRAITS(ScreenDC, HDC, ReleaseDC(nullptr, h));
VZ_NULL_EMPTY_TRAITS(GdiObject, HGDIOBJ, DeleteObject(h));
VZ_NULL_EMPTY_TRAITS(WinEventHook, HWINEVENTHOOK, UnhookWinEvent(h));
VZ_NULL_EMPTY_TRAITS(WindowsHook, HHOOK, UnhookWindowsHookEx(h));
VZ_NULL_EMPTY_TRAITS(Window, HWND, if (IsWindow(h)) DestroyWindow(h));
#undef VZ_NULL_EMPTY_TRAITS
} // namespace traits

// Uncounted owners, for what is not the plug-in's own windows' (nbhost, tests, other threads).
using ScopedIcon = UniqueHandle<traits::Icon>;
using KernelHandle = UniqueHandle<traits::Kernel>;      // an event, thread or process handle
using LoadedLibrary = UniqueHandle<traits::Library>;    // from LoadLibrary, freed with FreeLibrary
using ScopedMemoryDC = UniqueHandle<traits::MemoryDC>;  // from CreateCompatibleDC
using ScopedScreenDC = UniqueHandle<traits::ScreenDC>;  // GetDC(nullptr), given back with ReleaseDC
using ScopedGdiObject = UniqueHandle<traits::GdiObject>; // a bitmap or other GDI object
// From SetWinEventHook. An out-of-context hook's events wait in the thread's queue of sent
// messages: one that came in before the unhook is still delivered after it.
using ScopedWinEventHook = UniqueHandle<traits::WinEventHook>;
using ScopedWindowsHook = UniqueHandle<traits::WindowsHook>; // from SetWindowsHookEx
// A window of any class (standard controls, test windows), destroyed with DestroyWindow.
// Windows of this layer's own classes are owned by their Window object instead.
using UniqueWindow = UniqueHandle<traits::Window>;

namespace detail {
void Count(int LiveCounts::*count, int delta) noexcept;
} // namespace detail

// One owner for a handle this layer counts: the count rises when it takes a handle and falls when
// it lets one go. Traits gives `Handle`, `static void Close(Handle) noexcept` and `kCount`, the
// count it belongs to. Adopting null is allowed and owns nothing: drawing results are not examined.
template <typename Traits>
class CountedHandle {
public:
    using Handle = typename Traits::Handle;

    CountedHandle() noexcept = default;
    explicit CountedHandle(Handle handle) noexcept { reset(handle); }
    ~CountedHandle() { reset(); }
    CountedHandle(CountedHandle&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    CountedHandle& operator=(CountedHandle&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    CountedHandle(const CountedHandle&) = delete;
    CountedHandle& operator=(const CountedHandle&) = delete;

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void reset(Handle handle = nullptr) noexcept {
        if (handle_) {
            Traits::Close(handle_);
            detail::Count(Traits::kCount, -1);
        }
        handle_ = handle;
        if (handle_) detail::Count(Traits::kCount, 1);
    }
    // Hands the handle to the caller, who releases it; it no longer counts as held here.
    Handle release() noexcept {
        if (handle_) detail::Count(Traits::kCount, -1);
        return std::exchange(handle_, nullptr);
    }

private:
    Handle handle_ = nullptr;
};

namespace traits {
template <typename H>
struct CountedGdiObject {
    using Handle = H;
    static constexpr int LiveCounts::*kCount = &LiveCounts::gdiObjects;
    static void Close(Handle h) noexcept { DeleteObject(h); }
};
struct Menu {
    using Handle = HMENU;
    static constexpr int LiveCounts::*kCount = &LiveCounts::menus;
    static void Close(Handle h) noexcept { DestroyMenu(h); }
};
struct CountedLibrary {
    using Handle = HMODULE;
    static constexpr int LiveCounts::*kCount = &LiveCounts::modules;
    static void Close(Handle h) noexcept { FreeLibrary(h); }
};
} // namespace traits

// A GDI object (HBITMAP, HBRUSH, HPEN, HFONT, HRGN) owned and counted; DeleteObject at the end.
template <typename H>
using GdiObject = CountedHandle<traits::CountedGdiObject<H>>;
using Bitmap = GdiObject<HBITMAP>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Font = GdiObject<HFONT>;
using Region = GdiObject<HRGN>;

// GetDC/ReleaseDC: the screen's DC (no window) or a window's client-area DC.
class ClientDC {
public:
    explicit ClientDC(HWND window = nullptr) noexcept;
    ~ClientDC();
    ClientDC(ClientDC&& o) noexcept;
    ClientDC& operator=(ClientDC&&) = delete;
    ClientDC(const ClientDC&) = delete;
    HDC get() const noexcept { return dc_; }

protected:
    // Takes over a DC of `window` that ReleaseDC gives back.
    ClientDC(HWND window, HDC dc) noexcept;

private:
    HWND window_;
    HDC dc_;
};

// GetWindowDC/ReleaseDC: the DC of a window's whole rectangle, frame and children included.
class WindowDC : public ClientDC {
public:
    explicit WindowDC(HWND window) noexcept : ClientDC(window, GetWindowDC(window)) {}
};

// CreateCompatibleDC/DeleteDC; MemoryDC(nullptr) is compatible with the screen, MemoryDC() is empty.
class MemoryDC {
public:
    MemoryDC() noexcept = default;
    explicit MemoryDC(HDC compatibleWith) noexcept;
    ~MemoryDC();
    MemoryDC(MemoryDC&& o) noexcept;
    MemoryDC& operator=(MemoryDC&& o) noexcept;
    MemoryDC(const MemoryDC&) = delete;
    HDC get() const noexcept { return dc_; }

private:
    void Release() noexcept;
    HDC dc_ = nullptr;
};

// BeginPaint/EndPaint, for WM_PAINT.
class PaintDC {
public:
    explicit PaintDC(HWND window) noexcept;
    ~PaintDC();
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC get() const noexcept { return dc_; }
    const PAINTSTRUCT& paint() const noexcept { return ps_; }

private:
    HWND window_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// SelectObject for a scope: the DC gets its previous object back at the end.
class SelectScope {
public:
    SelectScope(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectScope() {
        if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A menu handle (CreatePopupMenu/CreateMenu), destroyed with DestroyMenu, counted.
using MenuHandle = CountedHandle<traits::Menu>;

// SetTimer on a window with an id / KillTimer; counted. The window's procedure gets WM_TIMER.
class WindowTimer {
public:
    WindowTimer() noexcept = default;
    // Starts at once; an interval of 0 starts nothing. Throws vz::core::Error when refused.
    WindowTimer(HWND window, UINT_PTR id, UINT milliseconds);
    ~WindowTimer() { reset(); }
    WindowTimer(WindowTimer&& o) noexcept;
    WindowTimer& operator=(WindowTimer&& o) noexcept;
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;
    bool running() const noexcept { return window_ != nullptr; }
    void reset() noexcept;

private:
    HWND window_ = nullptr;
    UINT_PTR id_ = 0;
};

// A loaded library, freed at the end; counted.
class Module : public CountedHandle<traits::CountedLibrary> {
public:
    using CountedHandle::CountedHandle; // adopts a handle from LoadLibrary*

    // LoadLibrary by name or path; empty when it cannot be loaded.
    static Module Load(const std::string& nameOrPath) noexcept;
    // An optional system DLL ("DWMAPI.DLL"), loaded by its full path in the system directory
    // only, so no file along the search path can stand in for it; empty when absent.
    static Module LoadSystem(const std::string& fileName) noexcept;

    // A procedure by name, cast to its type; null when absent (or when nothing is loaded).
    template <typename F>
    F Proc(const char* name) const noexcept {
        return ProcFrom<F>(get(), name);
    }
    template <typename F>
    static F ProcFrom(HMODULE module, const char* name) noexcept {
        if (!module) return nullptr;
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

} // namespace vz::forms

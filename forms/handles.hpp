#pragma once
// Owners of every Win32 resource the plug-in touches, each released in its destructor, and the
// live counts that tests read to prove nothing leaks (Wine's GetGuiResources is a stub that
// answers 0). None can be copied; the owners of a handle can be moved, while PaintDC and
// SelectScope belong to the scope that made them. Window resources are used on the thread
// that made them; the counts may be touched from any thread.
#include <windows.h>

#include <string>
#include <type_traits>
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
    int hooks = 0;      // event hooks and windows hooks
    friend bool operator==(const LiveCounts&, const LiveCounts&) = default;
};
LiveCounts CountLive() noexcept;

// One owner for a handle that a single call releases, for what this layer does not count: the
// handles that belong to no window resource of this layer (an icon while its pixels are read, kernel
// objects, windows of other classes). Traits gives `Handle`, `static Handle Empty() noexcept`
// and `static void Close(Handle) noexcept`.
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
VZ_NULL_EMPTY_TRAITS(Window, HWND, if (IsWindow(h)) DestroyWindow(h));
#undef VZ_NULL_EMPTY_TRAITS
} // namespace traits

using ScopedIcon = UniqueHandle<traits::Icon>;
using KernelHandle = UniqueHandle<traits::Kernel>; // an event, thread or process handle
// A window of any class (standard controls, test windows), destroyed with DestroyWindow.
// Windows of this layer's own classes are owned by their Window object instead.
using UniqueWindow = UniqueHandle<traits::Window>;

namespace detail {
void Count(int LiveCounts::*count, int delta) noexcept;
// What a release needs beside the handle, for the handles that need nothing more.
struct Nothing {
    friend bool operator==(Nothing, Nothing) = default;
};
template <typename Traits> struct WithOf {
    using type = Nothing;
};
template <typename Traits>
    requires requires { typename Traits::With; }
struct WithOf<Traits> {
    using type = typename Traits::With;
};
} // namespace detail

// One owner for a handle this layer counts: the count rises when it takes a handle and falls when
// it lets one go. Traits gives `Handle`, `static void Close(Handle) noexcept` and `kCount`, the
// count it belongs to; a handle whose release needs more (the window of a borrowed DC, a timer's
// id) gives that as `With`, and `Close(Handle, With)`. Adopting null is allowed and owns nothing:
// drawing results are not examined. Taking over the very handle already held (a timer started
// again under its window and id replaces itself) keeps it: it is not released.
template <typename Traits>
class CountedHandle {
public:
    using Handle = typename Traits::Handle;
    using With = typename detail::WithOf<Traits>::type;

    CountedHandle() noexcept = default;
    explicit CountedHandle(Handle handle, With with = {}) noexcept { reset(handle, with); }
    ~CountedHandle() { reset(); }
    CountedHandle(CountedHandle&& o) noexcept
        : handle_(std::exchange(o.handle_, nullptr)), with_(std::exchange(o.with_, With{})) {}
    CountedHandle& operator=(CountedHandle&& o) noexcept {
        if (this != &o) {
            const With with = std::exchange(o.with_, With{});
            reset(o.release(), with);
        }
        return *this;
    }
    CountedHandle(const CountedHandle&) = delete;
    CountedHandle& operator=(const CountedHandle&) = delete;

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void reset(Handle handle = nullptr, With with = {}) noexcept {
        if (handle_ && handle == handle_ && with == with_) return;
        if (handle_) {
            if constexpr (std::is_same_v<With, detail::Nothing>) Traits::Close(handle_);
            else Traits::Close(handle_, with_);
            detail::Count(Traits::kCount, -1);
        }
        handle_ = handle;
        with_ = with;
        if (handle_) detail::Count(Traits::kCount, 1);
    }
    // Hands the handle to the caller, who releases it; it no longer counts as held here.
    Handle release() noexcept {
        if (handle_) detail::Count(Traits::kCount, -1);
        with_ = With{};
        return std::exchange(handle_, nullptr);
    }

protected:
    const With& with() const noexcept { return with_; }

private:
    Handle handle_ = nullptr;
    [[no_unique_address]] With with_{};
};

namespace traits {
#define VZ_COUNTED_TRAITS(Name, H, count, close)                                               \
    struct Name {                                                                               \
        using Handle = H;                                                                       \
        static constexpr int LiveCounts::*kCount = &LiveCounts::count;                          \
        static void Close(Handle h) noexcept { close; }                                         \
    }
template <typename H>
VZ_COUNTED_TRAITS(GdiObject, H, gdiObjects, DeleteObject(h));
VZ_COUNTED_TRAITS(MemoryDC, HDC, gdiObjects, DeleteDC(h));
// BeginPaint's DC goes back with EndPaint, which PaintDC calls whether or not it got a DC.
VZ_COUNTED_TRAITS(PaintedDC, HDC, gdiObjects, (void)h);
VZ_COUNTED_TRAITS(Menu, HMENU, menus, DestroyMenu(h));
VZ_COUNTED_TRAITS(Library, HMODULE, modules, FreeLibrary(h));
VZ_COUNTED_TRAITS(WinEventHook, HWINEVENTHOOK, hooks, UnhookWinEvent(h));
VZ_COUNTED_TRAITS(WindowsHook, HHOOK, hooks, UnhookWindowsHookEx(h));
#undef VZ_COUNTED_TRAITS
struct BorrowedDC {
    using Handle = HDC;
    using With = HWND; // the window it belongs to; null for the screen
    static constexpr int LiveCounts::*kCount = &LiveCounts::gdiObjects;
    static void Close(Handle h, With window) noexcept { ReleaseDC(window, h); }
};
struct Timer {
    using Handle = HWND;  // the window that gets WM_TIMER
    using With = UINT_PTR; // the timer's id on it
    static constexpr int LiveCounts::*kCount = &LiveCounts::timers;
    static void Close(Handle window, With id) noexcept { KillTimer(window, id); }
};
} // namespace traits

// A GDI object (HBITMAP, HBRUSH, HPEN, HFONT, HRGN) owned and counted; DeleteObject at the end.
template <typename H>
using GdiObject = CountedHandle<traits::GdiObject<H>>;
using Bitmap = GdiObject<HBITMAP>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Font = GdiObject<HFONT>;
using Region = GdiObject<HRGN>;

// GetDC/ReleaseDC: the screen's DC (no window) or a window's client-area DC.
class ClientDC : public CountedHandle<traits::BorrowedDC> {
public:
    explicit ClientDC(HWND window = nullptr) noexcept : ClientDC(window, GetDC(window)) {}

protected:
    // Takes over a DC of `window` that ReleaseDC gives back.
    ClientDC(HWND window, HDC dc) noexcept : CountedHandle(dc, window) {}
};

// GetWindowDC/ReleaseDC: the DC of a window's whole rectangle, frame and children included.
class WindowDC : public ClientDC {
public:
    explicit WindowDC(HWND window) noexcept : ClientDC(window, GetWindowDC(window)) {}
};

// CreateCompatibleDC/DeleteDC; MemoryDC(nullptr) is compatible with the screen, MemoryDC() is empty.
class MemoryDC : public CountedHandle<traits::MemoryDC> {
public:
    MemoryDC() noexcept = default;
    explicit MemoryDC(HDC compatibleWith) noexcept : CountedHandle(CreateCompatibleDC(compatibleWith)) {}
};

// BeginPaint/EndPaint, for WM_PAINT.
class PaintDC {
public:
    explicit PaintDC(HWND window) noexcept : window_(window), dc_(BeginPaint(window, &ps_)) {}
    // EndPaint also validates the area when BeginPaint gave no DC.
    ~PaintDC() { EndPaint(window_, &ps_); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC get() const noexcept { return dc_.get(); }
    const PAINTSTRUCT& paint() const noexcept { return ps_; }

private:
    HWND window_;
    PAINTSTRUCT ps_{};
    CountedHandle<traits::PaintedDC> dc_;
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

// From SetWinEventHook. An out-of-context hook's events wait in the thread's queue of sent
// messages: one that came in before the unhook is still delivered after it.
using ScopedWinEventHook = CountedHandle<traits::WinEventHook>;
using ScopedWindowsHook = CountedHandle<traits::WindowsHook>; // from SetWindowsHookEx

// SetTimer on a window with an id / KillTimer; counted. The window's procedure gets WM_TIMER.
// Starting a timer under the window and id of one that runs replaces it (SetTimer's own rule),
// and assigning the new owner over the old one keeps it running.
class WindowTimer : public CountedHandle<traits::Timer> {
public:
    WindowTimer() noexcept = default;
    // Starts at once; an interval of 0 starts nothing. Throws vz::core::Error when refused.
    WindowTimer(HWND window, UINT_PTR id, UINT milliseconds);
    bool running() const noexcept { return static_cast<bool>(*this); }
};

// A loaded library, freed at the end; counted.
class Module : public CountedHandle<traits::Library> {
public:
    Module() noexcept = default;
    explicit Module(HMODULE module) noexcept : CountedHandle(module) {} // from LoadLibrary*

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

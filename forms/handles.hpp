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
// counted owners below keep their own types so that their counts stay exact). Traits gives
// `Handle`, `static Handle Empty() noexcept` and `static void Close(Handle) noexcept`.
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

// A GDI object (HBITMAP, HBRUSH, HPEN, HFONT, HRGN) owned and counted; DeleteObject at the end.
// Adopting null is allowed and owns nothing: drawing results are not examined.
template <typename H>
class GdiObject {
public:
    GdiObject() noexcept = default;
    explicit GdiObject(H handle) noexcept : handle_(handle) { Count(handle_ != nullptr ? 1 : 0); }
    ~GdiObject() { reset(); }
    GdiObject(GdiObject&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    GdiObject& operator=(GdiObject&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    H get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void reset(H handle = nullptr) noexcept {
        if (handle_) {
            DeleteObject(handle_);
            Count(-1);
        }
        handle_ = handle;
        if (handle_) Count(1);
    }

private:
    static void Count(int delta) noexcept;
    H handle_ = nullptr;
};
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
class MenuHandle {
public:
    MenuHandle() noexcept = default;
    explicit MenuHandle(HMENU menu) noexcept;
    ~MenuHandle() { reset(); }
    MenuHandle(MenuHandle&& o) noexcept : menu_(std::exchange(o.menu_, nullptr)) {}
    MenuHandle& operator=(MenuHandle&& o) noexcept;
    MenuHandle(const MenuHandle&) = delete;
    MenuHandle& operator=(const MenuHandle&) = delete;
    HMENU get() const noexcept { return menu_; }
    explicit operator bool() const noexcept { return menu_ != nullptr; }
    void reset() noexcept;

private:
    HMENU menu_ = nullptr;
};

// A window of any class (standard controls, test windows), destroyed with DestroyWindow.
// Windows of this layer's own classes are owned by their Window object instead.
class UniqueWindow {
public:
    UniqueWindow() noexcept = default;
    explicit UniqueWindow(HWND window) noexcept : window_(window) {}
    ~UniqueWindow() { reset(); }
    UniqueWindow(UniqueWindow&& o) noexcept : window_(std::exchange(o.window_, nullptr)) {}
    UniqueWindow& operator=(UniqueWindow&& o) noexcept;
    UniqueWindow(const UniqueWindow&) = delete;
    UniqueWindow& operator=(const UniqueWindow&) = delete;
    HWND get() const noexcept { return window_; }
    explicit operator bool() const noexcept { return window_ != nullptr; }
    HWND release() noexcept { return std::exchange(window_, nullptr); }
    void reset(HWND window = nullptr) noexcept;

private:
    HWND window_ = nullptr;
};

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
class Module {
public:
    Module() noexcept = default;
    explicit Module(HMODULE module) noexcept; // adopts a handle from LoadLibrary*
    ~Module() { reset(); }
    Module(Module&& o) noexcept : module_(std::exchange(o.module_, nullptr)) {}
    Module& operator=(Module&& o) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // LoadLibrary by name or path; empty when it cannot be loaded.
    static Module Load(const std::string& nameOrPath) noexcept;
    // An optional system DLL ("DWMAPI.DLL"), loaded by its full path in the system directory
    // only, so no file along the search path can stand in for it; empty when absent.
    static Module LoadSystem(const std::string& fileName) noexcept;

    HMODULE get() const noexcept { return module_; }
    explicit operator bool() const noexcept { return module_ != nullptr; }
    void reset() noexcept;
    // Hands the library to the caller, who frees it; it no longer counts as held here.
    HMODULE release() noexcept;
    // A procedure by name, cast to its type; null when absent (or when nothing is loaded).
    template <typename F>
    F Proc(const char* name) const noexcept {
        return ProcFrom<F>(module_, name);
    }
    template <typename F>
    static F ProcFrom(HMODULE module, const char* name) noexcept {
        if (!module) return nullptr;
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

private:
    HMODULE module_ = nullptr;
};

} // namespace vz::forms

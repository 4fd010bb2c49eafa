#include "forms/window.hpp"

#include <array>
#include <cstring>

#include "core/error.hpp"
#include "forms/boundary.hpp"
#include "forms/handles.hpp"
#include "forms/module_hold.hpp"

namespace vz::forms {

namespace detail {
void CountWindow(int delta) noexcept;
} // namespace detail

namespace {

struct ClassEntry {
    char name[48];
    int live;
    bool registered;
};

// Plain data with nothing to destroy: windows destroyed by other modules' clean-up at unload,
// in whatever order it runs, still find the table intact.
std::array<ClassEntry, 16> Classes{};
std::size_t ClassCount = 0;
bool AppDestroying = false;

ClassEntry* FindClass(const char* name) noexcept {
    if (!name) return nullptr;
    for (std::size_t i = 0; i < ClassCount; ++i)
        if (std::strcmp(Classes[i].name, name) == 0) return &Classes[i];
    return nullptr;
}

void UnregisterIdleClasses() noexcept {
    for (std::size_t i = 0; i < ClassCount; ++i) {
        ClassEntry& c = Classes[i];
        if (c.registered && c.live == 0 && UnregisterClassA(c.name, ThisModule())) c.registered = false;
    }
}

// Marks a window procedure of ours on the stack for as long as it runs.
struct ProcedureFrame {
    ProcedureFrame() noexcept { detail::EnterProcedure(); }
    ~ProcedureFrame() { detail::LeaveProcedure(); }
    ProcedureFrame(const ProcedureFrame&) = delete;
    ProcedureFrame& operator=(const ProcedureFrame&) = delete;
};

// The module's static clean-up runs when the host frees the library (or the process ends):
// from then on the application is going, and no class of ours may stay behind.
struct ModuleLifetime {
    ModuleLifetime() = default;
    ModuleLifetime(const ModuleLifetime&) = delete;
    ModuleLifetime& operator=(const ModuleLifetime&) = delete;
    ~ModuleLifetime() {
        AppDestroying = true;
        UnregisterIdleClasses();
    }
} Lifetime;

ClassEntry& EntryFor(const WindowClass& wc) {
    if (ClassEntry* entry = FindClass(wc.name)) return *entry;
    const std::size_t n = std::strlen(wc.name);
    if (ClassCount == Classes.size() || n >= sizeof Classes[0].name)
        throw core::Error("Cannot register the window class " + std::string(wc.name) + ": no room");
    ClassEntry& entry = Classes[ClassCount++];
    std::memcpy(entry.name, wc.name, n + 1);
    entry.live = 0;
    entry.registered = false;
    return entry;
}

} // namespace

bool ClassRegistered(const char* name) noexcept {
    const ClassEntry* c = FindClass(name);
    return c && c->registered;
}

bool ApplicationDestroying() noexcept { return AppDestroying; }
void SetApplicationDestroying(bool destroying) noexcept { AppDestroying = destroying; }

const std::string& LastWindowFailure() noexcept { return LastBoundaryFailure(); }
int WindowFailureCount() noexcept { return BoundaryFailureCount(); }

Window::~Window() { DestroyHandle(); }

Window* Window::FromHandle(HWND window) noexcept {
    if (!window) return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId()) return nullptr;
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) != &Window::StaticWndProc) return nullptr;
    return reinterpret_cast<Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void Window::CreateHandle(const WindowClass& windowClass, const WindowParams& params) {
    if (hwnd_) throw core::Error("The window already exists");
    ClassEntry& entry = EntryFor(windowClass);
    if (!entry.registered) {
        WNDCLASSEXA cls{};
        cls.cbSize = sizeof cls;
        cls.style = windowClass.style;
        cls.lpfnWndProc = &Window::StaticWndProc;
        cls.hInstance = ThisModule();
        cls.hCursor = windowClass.cursor ? LoadCursorA(nullptr, windowClass.cursor) : nullptr;
        cls.hbrBackground = windowClass.background;
        cls.lpszClassName = windowClass.name;
        if (!RegisterClassExA(&cls)) {
            const DWORD error = GetLastError();
            // Left behind by an earlier copy of this module (or by a window we do not know):
            // take it over only if it is ours in this module.
            WNDCLASSEXA existing{};
            existing.cbSize = sizeof existing;
            if (!(error == ERROR_CLASS_ALREADY_EXISTS &&
                  GetClassInfoExA(ThisModule(), windowClass.name, &existing) &&
                  existing.lpfnWndProc == &Window::StaticWndProc))
                throw core::Error("Cannot register the window class " + std::string(windowClass.name) +
                                  " (error " + std::to_string(error) + ")");
        }
        entry.registered = true;
    }
    className_ = entry.name;
    HWND created = CreateWindowExA(params.exStyle, windowClass.name, params.text.c_str(), params.style, params.x,
                                   params.y, params.width, params.height, params.parent, params.menuOrId,
                                   ThisModule(), this);
    if (!created) {
        const DWORD error = GetLastError();
        if (hwnd_) {
            // The system gave up after WM_NCCREATE without telling us at WM_NCDESTROY.
            hwnd_ = nullptr;
            --entry.live;
            detail::CountWindow(-1);
        }
        UnregisterIdleClasses();
        throw core::Error("Cannot create a window (error " + std::to_string(error) + ")");
    }
}

void Window::DestroyHandle() noexcept {
    if (hwnd_) DestroyWindow(hwnd_);
    UnregisterIdleClasses();
}

LRESULT Window::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) { return DefaultHandler(msg, wParam, lParam); }

LRESULT Window::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (!hwnd_) return 0;
    // The system's handling may run a modal loop (moving, sizing, the system menu) that dispatches
    // the host's messages: it runs under the host's own floating-point words.
    HostFloatingPoint hostWords;
    return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK Window::StaticWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    const ProcedureFrame frame;
    MaskedFloatingPoint fp;
    Window* self;
    if (msg == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = window;
        if (ClassEntry* c = FindClass(self->className_)) ++c->live;
        detail::CountWindow(1);
    } else {
        self = reinterpret_cast<Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    }
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) and after WM_NCDESTROY have no object.
    if (!self) return DefWindowProcA(window, msg, wParam, lParam);

    ++self->depth_;
    // The mask above holds for the whole procedure: the body only needs its failures caught.
    const LRESULT result = CaughtOr<LRESULT>(
        0,
        [&]() -> LRESULT {
            if (msg == kReleaseMessage) {
                self->Released();
                return 0;
            }
            if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
                // Forms of ours around this window see the key first when they ask for it.
                HWND up = window;
                while ((GetWindowLongA(up, GWL_STYLE) & WS_CHILD) && (up = GetParent(up)) != nullptr) {
                    if (Window* outer = FromHandle(up))
                        if (outer->PreviewKeyDown(wParam, lParam) || wParam == 0) return 0;
                }
            }
            return self->WndProc(msg, wParam, lParam);
        },
        ReportFailure);

    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        if (ClassEntry* c = FindClass(self->className_)) --c->live;
        detail::CountWindow(-1);
        self->HandleDestroyed();
    }
    if (--self->depth_ == 0 && self->deletePending_) {
        self->deletePending_ = false;
        self->DeleteDeferred(); // may delete self: nothing touches it afterwards
    }
    return result;
}

} // namespace vz::forms

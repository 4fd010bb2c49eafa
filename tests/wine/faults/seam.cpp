#include "tests/wine/faults/seam.hpp"

#include <commctrl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "desktop/pe.hpp"

namespace vz::faults {

namespace {

// ---- the table
//
// F(dll, function, failure value, last error): in the matrix.
// O(dll, function, reason): hooked for the books, never failed.
// L(dll, function, reason): not hooked.
// R(dll, function, failure value, last error): looked up by name at run time; in the matrix.
// Every import of the plug-in must be one of these (Install reports any it does not know).
constexpr char kRelease[] =
    "a release: it fails only for a handle that is not valid, which the plug-in's are, and a failed "
    "release leaves nothing the caller could retry with";
constexpr char kAnswer[] = "answers a question: FALSE or null is an answer, not a failure";
constexpr char kCannot[] = "cannot fail (no failure is documented)";
constexpr char kRuntime[] =
    "the static runtime's own (start-up, thread support, locale, I/O): outside the plug-in's code, "
    "and the runtime ends the process when it fails";
constexpr char kNeverReturns[] = "never returns: watched so that a call ends the run with its reason";
constexpr char kSameThread[] =
    "to a window of the calling thread it is a plain call of that window's procedure: its result is "
    "the procedure's answer, not a failure";

#define VZ_FAULT_TABLE(F, O, L, R)                                                                  \
    O("ADVAPI32.DLL", RegCloseKey, kRelease)                                                       \
    F("ADVAPI32.DLL", RegOpenKeyExA, ERROR_NOT_ENOUGH_MEMORY, kUntouched)                          \
    F("ADVAPI32.DLL", RegQueryValueExA, ERROR_NOT_ENOUGH_MEMORY, kUntouched)                       \
    F("COMCTL32.DLL", InitCommonControlsEx, FALSE, kUntouched)                                     \
    F("GDI32.DLL", BitBlt, FALSE, kUntouched)                                                      \
    F("GDI32.DLL", CreateCompatibleDC, 0, kUntouched)                                              \
    F("GDI32.DLL", CreateDIBSection, 0, ERROR_INVALID_PARAMETER)                                   \
    F("GDI32.DLL", CreateFontA, 0, kUntouched)                                                     \
    F("GDI32.DLL", CreateRectRgn, 0, kUntouched)                                                   \
    F("GDI32.DLL", CreateSolidBrush, 0, kUntouched)                                                \
    O("GDI32.DLL", DeleteDC, kRelease)                                                             \
    O("GDI32.DLL", DeleteObject, kRelease)                                                         \
    F("GDI32.DLL", GdiAlphaBlend, FALSE, kUntouched)                                               \
    F("GDI32.DLL", GdiFlush, FALSE, kUntouched)                                                    \
    F("GDI32.DLL", GetDIBits, 0, ERROR_INVALID_PARAMETER)                                          \
    F("GDI32.DLL", GetObjectA, 0, kUntouched)                                                      \
    F("GDI32.DLL", GetStockObject, 0, kUntouched)                                                  \
    F("GDI32.DLL", IntersectClipRect, ERROR, kUntouched)                                           \
    F("GDI32.DLL", OffsetRgn, ERROR, kUntouched)                                                   \
    F("GDI32.DLL", RestoreDC, FALSE, kUntouched)                                                   \
    F("GDI32.DLL", SaveDC, 0, kUntouched)                                                          \
    F("GDI32.DLL", SelectClipRgn, ERROR, kUntouched)                                               \
    F("GDI32.DLL", SelectObject, 0, kUntouched)                                                    \
    F("GDI32.DLL", SetBkColor, CLR_INVALID, kUntouched)                                            \
    F("GDI32.DLL", SetBkMode, 0, kUntouched)                                                       \
    F("GDI32.DLL", SetTextColor, CLR_INVALID, kUntouched)                                          \
    F("GDI32.DLL", TextOutA, FALSE, kUntouched)                                                    \
    L("KERNEL32.DLL", CloseHandle, kRelease)                                                       \
    L("KERNEL32.DLL", CreateSemaphoreW, kRuntime)                                                  \
    L("KERNEL32.DLL", DeleteCriticalSection, kCannot)                                              \
    L("KERNEL32.DLL", EnterCriticalSection, kCannot)                                               \
    F("KERNEL32.DLL", FindResourceA, 0, ERROR_RESOURCE_NAME_NOT_FOUND)                             \
    O("KERNEL32.DLL", FreeLibrary, kRelease)                                                       \
    L("KERNEL32.DLL", GetCurrentProcessId, kCannot)                                                \
    L("KERNEL32.DLL", GetCurrentThreadId, kCannot)                                                 \
    L("KERNEL32.DLL", GetLastError, kCannot)                                                       \
    F("KERNEL32.DLL", GetModuleFileNameA, 0, ERROR_INSUFFICIENT_BUFFER)                            \
    F("KERNEL32.DLL", GetModuleHandleA, 0, ERROR_MOD_NOT_FOUND)                                    \
    F("KERNEL32.DLL", GetModuleHandleExA, FALSE, ERROR_MOD_NOT_FOUND)                              \
    L("KERNEL32.DLL", GetModuleHandleW, kRuntime)                                                  \
    F("KERNEL32.DLL", GetProcAddress, 0, ERROR_PROC_NOT_FOUND)                                     \
    F("KERNEL32.DLL", GetSystemDirectoryA, 0, ERROR_NOT_ENOUGH_MEMORY)                             \
    F("KERNEL32.DLL", GetVersionExA, FALSE, ERROR_INSUFFICIENT_BUFFER)                             \
    F("KERNEL32.DLL", GlobalAlloc, 0, ERROR_NOT_ENOUGH_MEMORY)                                     \
    O("KERNEL32.DLL", GlobalFree, kRelease)                                                        \
    L("KERNEL32.DLL", InitializeCriticalSection, kCannot)                                          \
    L("KERNEL32.DLL", IsDBCSLeadByteEx, kRuntime)                                                  \
    L("KERNEL32.DLL", LeaveCriticalSection, kCannot)                                               \
    F("KERNEL32.DLL", LoadLibraryA, 0, ERROR_MOD_NOT_FOUND)                                        \
    F("KERNEL32.DLL", LoadLibraryExA, 0, ERROR_MOD_NOT_FOUND)                                      \
    L("KERNEL32.DLL", LoadLibraryW, kRuntime)                                                      \
    F("KERNEL32.DLL", LoadResource, 0, ERROR_RESOURCE_DATA_NOT_FOUND)                              \
    F("KERNEL32.DLL", LockResource, 0, kUntouched)                                                 \
    L("KERNEL32.DLL", MultiByteToWideChar, kRuntime)                                               \
    O("KERNEL32.DLL", OutputDebugStringA, kCannot)                                                 \
    L("KERNEL32.DLL", ReleaseSemaphore, kRuntime)                                                  \
    L("KERNEL32.DLL", SetLastError, kCannot)                                                       \
    F("KERNEL32.DLL", SizeofResource, 0, ERROR_RESOURCE_DATA_NOT_FOUND)                            \
    L("KERNEL32.DLL", Sleep, kCannot)                                                              \
    L("KERNEL32.DLL", TlsAlloc, kRuntime)                                                          \
    L("KERNEL32.DLL", TlsFree, kRuntime)                                                           \
    L("KERNEL32.DLL", TlsGetValue, kRuntime)                                                       \
    L("KERNEL32.DLL", TlsSetValue, kRuntime)                                                       \
    L("KERNEL32.DLL", VirtualProtect, kRuntime)                                                    \
    L("KERNEL32.DLL", VirtualQuery, kRuntime)                                                      \
    L("KERNEL32.DLL", WaitForSingleObject, kRuntime)                                               \
    L("KERNEL32.DLL", WideCharToMultiByte, kRuntime)                                               \
    F("USER32.DLL", AdjustWindowRectEx, FALSE, ERROR_INVALID_PARAMETER)                            \
    F("USER32.DLL", BeginPaint, 0, kUntouched)                                                     \
    F("USER32.DLL", ClientToScreen, FALSE, kUntouched)                                             \
    F("USER32.DLL", CreatePopupMenu, 0, ERROR_NOT_ENOUGH_MEMORY)                                   \
    F("USER32.DLL", CreateWindowExA, 0, ERROR_NOT_ENOUGH_MEMORY)                                   \
    L("USER32.DLL", DefWindowProcA, "its result is the message's default answer, not a failure")   \
    O("USER32.DLL", DestroyIcon, kRelease)                                                         \
    O("USER32.DLL", DestroyMenu, kRelease)                                                         \
    L("USER32.DLL", DestroyWindow, kRelease)                                                       \
    L("USER32.DLL", DispatchMessageA, "its result is the window procedure's answer")               \
    L("USER32.DLL", CallNextHookEx, "passes on the next hook's answer; no failure is documented")  \
    F("USER32.DLL", DrawEdge, FALSE, kUntouched)                                                   \
    F("USER32.DLL", DrawTextA, 0, kUntouched)                                                      \
    L("USER32.DLL", EnableWindow, "returns the window's previous state; no failure is documented") \
    O("USER32.DLL", EndPaint, "always returns nonzero")                                            \
    F("USER32.DLL", EnumDesktopWindows, FALSE, kUntouched)                                         \
    F("USER32.DLL", EnumDisplayMonitors, FALSE, kUntouched)                                        \
    F("USER32.DLL", EnumThreadWindows, FALSE, kUntouched)                                          \
    F("USER32.DLL", FillRect, 0, kUntouched)                                                       \
    F("USER32.DLL", GetActiveWindow, 0, kUntouched)                                                \
    F("USER32.DLL", GetAncestor, 0, kUntouched)                                                    \
    L("USER32.DLL", GetAsyncKeyState, kAnswer)                                                     \
    F("USER32.DLL", GetCapture, 0, kUntouched)                                                     \
    F("USER32.DLL", GetClassInfoExA, FALSE, ERROR_CLASS_DOES_NOT_EXIST)                            \
    F("USER32.DLL", GetClientRect, FALSE, ERROR_INVALID_WINDOW_HANDLE)                             \
    F("USER32.DLL", GetCursorPos, FALSE, ERROR_ACCESS_DENIED)                                      \
    F("USER32.DLL", GetDC, 0, kUntouched)                                                          \
    F("USER32.DLL", GetDlgCtrlID, 0, ERROR_INVALID_WINDOW_HANDLE)                                  \
    F("USER32.DLL", GetFocus, 0, kUntouched)                                                       \
    F("USER32.DLL", GetIconInfo, FALSE, ERROR_INVALID_PARAMETER)                                   \
    L("USER32.DLL", GetKeyState, kCannot)                                                          \
    F("USER32.DLL", GetMessageA, -1, ERROR_INVALID_WINDOW_HANDLE)                                  \
    F("USER32.DLL", GetLayeredWindowAttributes, FALSE, ERROR_INVALID_PARAMETER)                    \
    F("USER32.DLL", GetMonitorInfoA, FALSE, kUntouched)                                            \
    F("USER32.DLL", GetNextDlgTabItem, 0, ERROR_INVALID_WINDOW_HANDLE)                             \
    F("USER32.DLL", GetParent, 0, ERROR_INVALID_WINDOW_HANDLE)                                     \
    L("USER32.DLL", GetSysColor, kCannot)                                                          \
    F("USER32.DLL", GetSystemMetrics, 0, kUntouched)                                               \
    F("USER32.DLL", GetThreadDesktop, 0, ERROR_INVALID_PARAMETER)                                  \
    F("USER32.DLL", GetTopWindow, 0, ERROR_INVALID_WINDOW_HANDLE)                                  \
    F("USER32.DLL", GetWindow, 0, ERROR_INVALID_WINDOW_HANDLE)                                     \
    F("USER32.DLL", GetWindowDC, 0, kUntouched)                                                    \
    F("USER32.DLL", GetWindowLongA, 0, ERROR_INVALID_WINDOW_HANDLE)                                \
    F("USER32.DLL", GetWindowRect, FALSE, ERROR_INVALID_WINDOW_HANDLE)                             \
    F("USER32.DLL", GetWindowRgn, ERROR, kUntouched)                                               \
    F("USER32.DLL", GetWindowTextA, 0, ERROR_INVALID_WINDOW_HANDLE)                                \
    F("USER32.DLL", GetWindowTextLengthA, 0, ERROR_INVALID_WINDOW_HANDLE)                          \
    F("USER32.DLL", GetWindowThreadProcessId, 0, ERROR_INVALID_WINDOW_HANDLE)                      \
    F("USER32.DLL", InsertMenuItemA, FALSE, ERROR_NOT_ENOUGH_MEMORY)                               \
    F("USER32.DLL", InvalidateRect, FALSE, ERROR_INVALID_WINDOW_HANDLE)                            \
    L("USER32.DLL", IsChild, kAnswer)                                                              \
    L("USER32.DLL", IsDialogMessageA, kAnswer)                                                     \
    L("USER32.DLL", IsIconic, kAnswer)                                                             \
    L("USER32.DLL", IsWindow, kAnswer)                                                             \
    L("USER32.DLL", IsWindowEnabled, kAnswer)                                                      \
    L("USER32.DLL", IsWindowVisible, kAnswer)                                                      \
    L("USER32.DLL", KillTimer, kRelease)                                                           \
    F("USER32.DLL", LoadCursorA, 0, ERROR_RESOURCE_NAME_NOT_FOUND)                                 \
    F("USER32.DLL", LoadImageA, 0, ERROR_NOT_ENOUGH_MEMORY)                                        \
    F("USER32.DLL", MapWindowPoints, 0, ERROR_INVALID_WINDOW_HANDLE)                               \
    F("USER32.DLL", MessageBoxA, 0, ERROR_NOT_ENOUGH_MEMORY)                                       \
    F("USER32.DLL", MonitorFromWindow, 0, kUntouched)                                              \
    L("USER32.DLL", PeekMessageA, kAnswer)                                                         \
    F("USER32.DLL", PostMessageA, FALSE, ERROR_NOT_ENOUGH_QUOTA)                                   \
    L("USER32.DLL", PostQuitMessage, kCannot)                                                      \
    F("USER32.DLL", PostThreadMessageA, FALSE, ERROR_NOT_ENOUGH_QUOTA)                             \
    L("USER32.DLL", PtInRect, kAnswer)                                                             \
    F("USER32.DLL", RegisterClassExA, 0, ERROR_NOT_ENOUGH_MEMORY)                                  \
    F("USER32.DLL", ReleaseCapture, FALSE, kUntouched)                                             \
    O("USER32.DLL", ReleaseDC, kRelease)                                                           \
    L("USER32.DLL", SendMessageA, kSameThread)                                                     \
    F("USER32.DLL", SetActiveWindow, 0, kUntouched)                                                \
    L("USER32.DLL", SetCapture, "returns the previous capture; no failure is documented")          \
    F("USER32.DLL", SetFocus, 0, ERROR_INVALID_WINDOW_HANDLE)                                      \
    F("USER32.DLL", SetForegroundWindow, FALSE, kUntouched)                                        \
    F("USER32.DLL", SetParent, 0, ERROR_INVALID_WINDOW_HANDLE)                                     \
    F("USER32.DLL", SetTimer, 0, ERROR_NOT_ENOUGH_MEMORY)                                          \
    F("USER32.DLL", SetWinEventHook, 0, kUntouched)                                                \
    F("USER32.DLL", SetWindowLongA, 0, ERROR_INVALID_WINDOW_HANDLE)                                \
    F("USER32.DLL", SetWindowPos, FALSE, ERROR_INVALID_WINDOW_HANDLE)                              \
    F("USER32.DLL", SetWindowsHookExA, 0, ERROR_NOT_ENOUGH_MEMORY)                                 \
    F("USER32.DLL", SetWindowTextA, FALSE, ERROR_NOT_ENOUGH_MEMORY)                                \
    L("USER32.DLL", ShowWindow, "returns the window's previous visibility; no failure is documented") \
    F("USER32.DLL", TrackMouseEvent, FALSE, kUntouched)                                            \
    F("USER32.DLL", TrackPopupMenu, 0, ERROR_NOT_ENOUGH_MEMORY)                                    \
    L("USER32.DLL", TranslateMessage, kAnswer)                                                     \
    O("USER32.DLL", UnhookWinEvent, kRelease)                                                      \
    O("USER32.DLL", UnhookWindowsHookEx, kRelease)                                                 \
    O("USER32.DLL", UnregisterClassA, kRelease)                                                    \
    R("USER32", UpdateLayeredWindow, FALSE, ERROR_INVALID_PARAMETER)                               \
    R("USER32", SetWindowDisplayAffinity, FALSE, ERROR_NOT_ENOUGH_MEMORY)                          \
    R("USER32", SetThreadDpiAwarenessContext, 0, ERROR_INVALID_PARAMETER)                          \
    R("DWMAPI.DLL", DwmIsCompositionEnabled, E_FAIL, kUntouched)                                   \
    R("DWMAPI.DLL", DwmRegisterThumbnail, E_FAIL, kUntouched)                                      \
    R("DWMAPI.DLL", DwmUnregisterThumbnail, E_FAIL, kUntouched)                                    \
    R("DWMAPI.DLL", DwmUpdateThumbnailProperties, E_FAIL, kUntouched)                              \
    R("DWMAPI.DLL", DwmGetWindowAttribute, E_FAIL, kUntouched)                                     \
    R("DWMAPI.DLL", DwmGetColorizationColor, E_FAIL, kUntouched)

// The C runtime's imports: malloc and its kin are the allocator every new of the plug-in ends in;
// the rest are the runtime's.
#define VZ_CRT_TABLE(M, L)                                                                          \
    M(malloc, Fallible, nullptr)                                                                   \
    M(calloc, Fallible, nullptr)                                                                   \
    M(realloc, Fallible, nullptr)                                                                  \
    M(free, Observed, kCannot)                                                                     \
    M(abort, Observed, kNeverReturns)                                                              \
    M(exit, Observed, kNeverReturns)                                                               \
    M(_amsg_exit, Observed, kNeverReturns)                                                         \
    L(__mb_cur_max) L(__setusermatherr) L(_close) L(_errno) L(_initterm) L(_iob) L(_lock) L(_read) \
    L(_setjmp3) L(_unlock) L(atoi) L(fputc) L(fputs) L(fread) L(fwrite) L(getc) L(getenv)          \
    L(islower) L(isspace) L(isupper) L(isxdigit) L(localeconv) L(longjmp) L(memchr) L(memcmp)      \
    L(memcpy) L(memmove) L(memset) L(setlocale) L(strchr) L(strcmp) L(strerror) L(strlen)          \
    L(strncmp) L(strncpy) L(strtol) L(strtoul) L(tolower) L(ungetc) L(vfprintf) L(wcslen)

constexpr char kCrtLeft[] =
    "the C runtime's string, memory, locale, I/O and start-up functions: none reports a failure the "
    "plug-in's code could meet (the image decoders read from memory)";

// The enumerators index Real, Counts, kTable and kFailures alike. The two tables must therefore be
// expanded in this order everywhere.
enum Id : int {
#define VZ_ID(dll, fn, ...) k_##fn,
    VZ_FAULT_TABLE(VZ_ID, VZ_ID, VZ_ID, VZ_ID)
#undef VZ_ID
#define VZ_CRT_ID(fn, ...) k_##fn,
#define VZ_CRT_LEFT_ID(fn) k_crt_##fn,
    VZ_CRT_TABLE(VZ_CRT_ID, VZ_CRT_LEFT_ID)
#undef VZ_CRT_ID
#undef VZ_CRT_LEFT_ID
    kCount
};

void* Real[kCount] = {};
void* Substitutes[kCount] = {}; // a test's stand-ins, called in place of the system's functions
bool WineHidden = false;
// Calls from the plug-in since ResetCounts, the failed one included and the exempt ones left out.
unsigned Counts[kCount] = {};
// Return addresses as offsets from the image's base, so that a site keeps its number when the
// library is loaded elsewhere. ResetCounts does not clear them: they gather over all runs.
std::map<int, std::set<std::uintptr_t>> Sites;
// Ids start at zero, so -1 matches no call.
int ArmedId = -1;
// Counted from 1, because Hit compares it after incrementing; zero matches nothing.
unsigned ArmedCall = 0;
// Outlives Disarm, so that a run can still ask about the strike in its last part. Arm wipes it.
Strike Last;
std::string CurrentStep;
// One running number across all functions, which puts calls, pushes and strikes into a single
// order. It is not reset between runs, so only comparisons within a run mean anything.
std::uint64_t Serial = 0;

std::string PluginName; // the file name the next load has, while its start-up may call in
// A half-open range: PluginEnd is one past the image. A base of zero means that the image's place
// is not known.
std::uintptr_t PluginBase = 0, PluginEnd = 0;

Books TheBooksValue;
std::vector<std::string> Reports, Boxes;
std::vector<Push> PushList;
std::vector<DwmCallSeen> DwmList;
// The area of the latest screen copy, waiting for the next UpdateLayeredWindow to claim it.
RECT PendingCapture{};

// Records the books, the call sites and what the lens showed could not keep (an allocation failed
// inside them): a run with any is not vouched for.
unsigned Lost = 0;

// Keeps one record; when it cannot be kept, that is counted instead of lost without a word.
template <typename Step> void Keep(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
        ++Lost;
    }
}

// Works on a mapped image, whose headers lie at its base. A base of 0x10000000 and an image size
// of 0x50000 give an end of 0x10050000.
void NoteModule(std::uintptr_t base) noexcept {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    PluginBase = base;
    PluginEnd = base + nt->OptionalHeader.SizeOfImage;
}

// True for a call from the plug-in's image. While it loads, its range is found from the first
// call that comes from a module of its file name.
bool FromPlugin(void* ret) noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(ret);
    // Once the range is known this comparison settles it, without asking the system again for each
    // call.
    if (PluginBase) return a >= PluginBase && a < PluginEnd;
    if (PluginName.empty()) return false;
    MEMORY_BASIC_INFORMATION info{};
    // For code inside a loaded module the allocation base is the module's handle. Memory that
    // belongs to no module drops out here or at the next call.
    if (!VirtualQuery(ret, &info, sizeof info) || !info.AllocationBase) return false;
    char path[MAX_PATH] = {};
    if (!GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), path, MAX_PATH)) return false;
    const char* file = std::strrchr(path, '\\');
    file = file ? file + 1 : path;
    // File names are compared without regard to case, as Windows does, and without the directory.
    if (lstrcmpiA(file, PluginName.c_str()) != 0) return false;
    NoteModule(reinterpret_cast<std::uintptr_t>(info.AllocationBase));
    return true;
}

// Counts the call when it is the plug-in's; true when this is the call to fail.
bool Hit(int id, void* ret) noexcept {
    if (!FromPlugin(ret)) return false;
    ++Serial;
    const unsigned n = ++Counts[id];
    Keep([&] { Sites[id].insert(reinterpret_cast<std::uintptr_t>(ret) - PluginBase); });
    if (id != ArmedId || n != ArmedCall) return false;
    Last.fired = true;
    Last.function = id;
    Last.call = n;
    Last.serial = Serial;
    Last.site = reinterpret_cast<std::uintptr_t>(ret) - PluginBase;
    Keep([] { Last.step = CurrentStep; });
    return true;
}

// The table keeps every failure value as one integer type. CLR_INVALID, for example, comes back as
// 0xFFFFFFFF and E_FAIL as the same HRESULT, while handles and pointers need the other cast.
template <typename R> R FailAs(std::intptr_t v) noexcept {
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(v);
    else
        return static_cast<R>(v);
}

// ---- the books, kept by observers of successful calls

void Made(HGDIOBJ h, const char* kind) noexcept {
    if (h) Keep([&] { TheBooksValue.gdi[h] = kind; });
}
void Gone(HGDIOBJ h) noexcept { TheBooksValue.gdi.erase(h); }

// Hashes the picture in the bitmap selected into the DC. Zero stands for no readable picture.
std::uint64_t HashPixels(HDC source, SIZE size) noexcept {
    HGDIOBJ bitmap = GetCurrentObject(source, OBJ_BITMAP);
    DIBSECTION ds{};
    // GetObjectA fills a whole DIBSECTION only for a bitmap made by CreateDIBSection; any other
    // kind has no bits to read here.
    if (!bitmap || GetObjectA(bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return 0;
    // Rows and bytes are limited to what the bitmap has, so a size larger than the bitmap does not
    // read past its memory. Four bytes a pixel make 1200 bytes for a width of 300.
    const int rows = std::min<int>(size.cy, ds.dsBm.bmHeight);
    const int bytes = std::min<int>(size.cx * 4, ds.dsBm.bmWidthBytes);
    std::uint64_t h = 1469598103934665603ULL;
    // GDI may still hold drawing calls in a batch; they have to be carried out before the bits are
    // read directly.
    GdiFlush();
    for (int y = 0; y < rows; ++y) {
        // Rows are stepped by the bitmap's full width, while no more than the pushed width is
        // hashed.
        const auto* p = static_cast<const std::uint8_t*>(ds.dsBm.bmBits) + static_cast<std::size_t>(y) * ds.dsBm.bmWidthBytes;
        // Multiplying after each byte makes the result depend on the order of the bytes. The
        // values are compared only with others from this same loop, so recording and comparing
        // runs must use the same one.
        for (int x = 0; x < bytes; ++x) h = (h ^ p[x]) * 1099511628211ULL;
    }
    return h;
}

// The screen area a copy into the capture bitmap stands for: from the screen, or from a
// top-level window's own DC (then the whole bitmap, placed where the copy puts it).
void NoteCapture(HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy) noexcept {
    // A capture goes from a window or the screen into a memory DC. Copies between memory DCs are
    // composition work and must not overwrite the area.
    if (GetObjectType(source) != OBJ_DC || GetObjectType(dest) != OBJ_MEMDC) return;
    const HWND window = WindowFromDC(source);
    if (!window || window == GetDesktopWindow()) {
        // In a DC of the screen the source coordinates are already screen coordinates.
        PendingCapture = {sx, sy, sx + cx, sy + cy};
        return;
    }
    RECT r{};
    // The DC of a child window does not count as a capture, and a window that vanished has no
    // place to give.
    if (GetAncestor(window, GA_ROOT) != window || !GetWindowRect(window, &r)) return;
    BITMAP bm{};
    if (GetObjectA(GetCurrentObject(dest, OBJ_BITMAP), sizeof bm, &bm) != sizeof bm) return;
    // Turns the bitmap's origin into screen coordinates. With a window at left 100, source x 0 and
    // destination x 20, the bitmap begins at 80. Several windows copied into one bitmap in their
    // true places thus all yield the same area.
    const int left = r.left + sx - x, top = r.top + sy - y;
    PendingCapture = {left, top, left + bm.bmWidth, top + bm.bmHeight};
}

// Calls whose failure is meaningless, told by their arguments: they are counted apart and never
// failed. A window procedure of the plug-in reads and writes its own window's slots (the object
// behind the window, the procedure) while the window exists on this thread: those calls fail only
// for a handle that is not a window. The plug-in asks ntdll for wine_get_version to learn whether
// it runs under Wine: a failure reads as "not under Wine", the answer on Windows, where the lens
// then does what it does on Windows.
template <int Id> struct Exempt {
    // By default nothing is exempt; a specialisation decides from the call's own arguments.
    template <typename... A> static bool Call(A...) noexcept { return false; }
};
bool OwnSlot(HWND window, int index) noexcept {
    return (index == GWLP_USERDATA || index == GWLP_WNDPROC) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}
template <> struct Exempt<k_GetWindowLongA> {
    static bool Call(HWND w, int index) noexcept { return OwnSlot(w, index); }
};
template <> struct Exempt<k_SetWindowLongA> {
    static bool Call(HWND w, int index, LONG) noexcept { return OwnSlot(w, index); }
};
// Giving the thread back the DPI awareness the system itself handed out fails only for one that
// is not valid; taking a per-monitor one is what can be refused.
template <> struct Exempt<k_SetThreadDpiAwarenessContext> {
    static bool Call(DPI_AWARENESS_CONTEXT context) noexcept {
        return context != DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 && context != DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE;
    }
};
unsigned ExemptCounts[kCount] = {};

template <int Id> struct Observe {
    // Functions without a specialisation leave no record. An observer also sees results where the
    // real function itself failed, so each one checks what it is given; an injected failure does
    // not get here.
    template <typename R, typename... A> static void After(R, A...) noexcept {}
};
template <int Id> struct OnFail {
    template <typename... A> static void Before(A...) noexcept {}
};

#define VZ_OBSERVE(fn) template <> struct Observe<k_##fn>
VZ_OBSERVE(CreateCompatibleDC) { static void After(HDC r, HDC) noexcept { Made(r, "memory DC"); } };
VZ_OBSERVE(CreateDIBSection) {
    static void After(HBITMAP r, HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD) noexcept { Made(r, "DIB section"); }
};
VZ_OBSERVE(CreateFontA) {
    template <typename... A> static void After(HFONT r, A...) noexcept { Made(r, "font"); }
};
VZ_OBSERVE(CreateRectRgn) { static void After(HRGN r, int, int, int, int) noexcept { Made(r, "region"); } };
VZ_OBSERVE(CreateSolidBrush) { static void After(HBRUSH r, COLORREF) noexcept { Made(r, "brush"); } };
VZ_OBSERVE(DeleteDC) { static void After(BOOL r, HDC dc) noexcept { if (r) Gone(dc); } };
VZ_OBSERVE(DeleteObject) { static void After(BOOL r, HGDIOBJ o) noexcept { if (r) Gone(o); } };
VZ_OBSERVE(GetDC) { static void After(HDC r, HWND) noexcept { Made(r, "borrowed DC"); } };
VZ_OBSERVE(GetWindowDC) { static void After(HDC r, HWND) noexcept { Made(r, "borrowed window DC"); } };
VZ_OBSERVE(ReleaseDC) { static void After(int r, HWND, HDC dc) noexcept { if (r) Gone(dc); } };
VZ_OBSERVE(BeginPaint) { static void After(HDC r, HWND, PAINTSTRUCT*) noexcept { Made(r, "paint DC"); } };
VZ_OBSERVE(EndPaint) { static void After(BOOL, HWND, const PAINTSTRUCT* ps) noexcept { if (ps) Gone(ps->hdc); } };
VZ_OBSERVE(LoadImageA) {
    static void After(HANDLE r, HINSTANCE, LPCSTR, UINT type, int, int, UINT) noexcept {
        if (!r) return;
        if (type == IMAGE_BITMAP) Made(r, "bitmap from a resource");
        if (type == IMAGE_ICON) ++TheBooksValue.icons[static_cast<HICON>(r)];
    }
};
VZ_OBSERVE(GetIconInfo) {
    static void After(BOOL r, HICON, ICONINFO* info) noexcept {
        if (!r || !info) return;
        Made(info->hbmColor, "icon's colour bitmap");
        Made(info->hbmMask, "icon's mask bitmap");
    }
};
VZ_OBSERVE(DestroyIcon) { static void After(BOOL r, HICON icon) noexcept { if (r) TheBooksValue.icons.erase(icon); } };
VZ_OBSERVE(CreatePopupMenu) { static void After(HMENU r) noexcept { if (r) ++TheBooksValue.menus[r]; } };
VZ_OBSERVE(DestroyMenu) { static void After(BOOL r, HMENU m) noexcept { if (r) TheBooksValue.menus.erase(m); } };
VZ_OBSERVE(CreateWindowExA) {
    template <typename... A> static void After(HWND r, A...) noexcept {
        if (r) Keep([&] { TheBooksValue.windows.insert(r); });
    }
};
VZ_OBSERVE(RegisterClassExA) {
    static void After(ATOM r, const WNDCLASSEXA* c) noexcept {
        if (r && c && HIWORD(c->lpszClassName)) Keep([&] { TheBooksValue.classes.insert(c->lpszClassName); });
    }
};
VZ_OBSERVE(UnregisterClassA) {
    static void After(BOOL r, LPCSTR name, HINSTANCE) noexcept {
        if (r && HIWORD(name)) TheBooksValue.classes.erase(name);
    }
};
void Referenced(HMODULE m) noexcept {
    if (m) Keep([&] { ++TheBooksValue.libraries[m]; });
}
VZ_OBSERVE(LoadLibraryA) { static void After(HMODULE r, LPCSTR) noexcept { Referenced(r); } };
VZ_OBSERVE(LoadLibraryExA) { static void After(HMODULE r, LPCSTR, HANDLE, DWORD) noexcept { Referenced(r); } };
VZ_OBSERVE(GetModuleHandleExA) {
    static void After(BOOL r, DWORD flags, LPCSTR, HMODULE* out) noexcept {
        if (r && out && !(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) Referenced(*out);
    }
};
VZ_OBSERVE(FreeLibrary) {
    static void After(BOOL r, HMODULE m) noexcept {
        auto it = TheBooksValue.libraries.find(m);
        if (r && it != TheBooksValue.libraries.end() && --it->second <= 0) TheBooksValue.libraries.erase(it);
    }
};
void Hooked(const void* h, const char* kind) noexcept {
    if (h) Keep([&] { TheBooksValue.hooks[h] = kind; });
}
VZ_OBSERVE(SetWinEventHook) {
    template <typename... A> static void After(HWINEVENTHOOK r, A...) noexcept { Hooked(r, "event hook"); }
};
VZ_OBSERVE(SetWindowsHookExA) {
    template <typename... A> static void After(HHOOK r, A...) noexcept { Hooked(r, "windows hook"); }
};
VZ_OBSERVE(UnhookWinEvent) { static void After(BOOL r, HWINEVENTHOOK h) noexcept { if (r) TheBooksValue.hooks.erase(h); } };
VZ_OBSERVE(UnhookWindowsHookEx) { static void After(BOOL r, HHOOK h) noexcept { if (r) TheBooksValue.hooks.erase(h); } };
VZ_OBSERVE(GlobalAlloc) {
    static void After(HGLOBAL r, UINT, SIZE_T n) noexcept {
        if (r) Keep([&] { TheBooksValue.globals[r] = n; });
    }
};
VZ_OBSERVE(GlobalFree) { static void After(HGLOBAL r, HGLOBAL block) noexcept { if (!r) TheBooksValue.globals.erase(block); } };
VZ_OBSERVE(OutputDebugStringA) {
    static void After(int, LPCSTR text) noexcept {
        Keep([&] { Reports.emplace_back(text ? text : ""); });
    }
};
VZ_OBSERVE(MessageBoxA) {
    static void After(int, HWND, LPCSTR text, LPCSTR, UINT) noexcept {
        Keep([&] { Boxes.emplace_back(text ? text : ""); });
    }
};
VZ_OBSERVE(BitBlt) {
    static void After(BOOL r, HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy, DWORD) noexcept {
        if (r) NoteCapture(dest, x, y, cx, cy, source, sx, sy);
    }
};
VZ_OBSERVE(UpdateLayeredWindow) {
    static void After(BOOL r, HWND window, HDC, POINT*, SIZE* size, HDC source, POINT*, COLORREF, BLENDFUNCTION*,
                      DWORD) noexcept {
        Push p;
        p.accepted = r != FALSE;
        p.window = window;
        GetWindowRect(window, &p.rect);
        if (size) p.size = *size;
        p.capture = PendingCapture;
        PendingCapture = {};
        p.picture = size && source ? HashPixels(source, *size) : 0;
        p.serial = Serial;
        Keep([&] { PushList.push_back(p); });
    }
};
void NoteDwm(const char* function, HRESULT r, HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* p) noexcept {
    Keep([&] {
        DwmCallSeen c;
        c.function = function;
        c.result = r;
        c.thumbnail = thumbnail;
        if (p) {
            c.destination = p->rcDestination;
            c.visible = p->fVisible;
        }
        c.serial = Serial;
        DwmList.push_back(c);
    });
}
VZ_OBSERVE(DwmRegisterThumbnail) {
    static void After(HRESULT r, HWND, HWND, PHTHUMBNAIL out) noexcept {
        NoteDwm("DwmRegisterThumbnail", r, r == S_OK && out ? *out : nullptr, nullptr);
    }
};
VZ_OBSERVE(DwmUnregisterThumbnail) {
    static void After(HRESULT r, HTHUMBNAIL t) noexcept { NoteDwm("DwmUnregisterThumbnail", r, t, nullptr); }
};
VZ_OBSERVE(DwmUpdateThumbnailProperties) {
    static void After(HRESULT r, HTHUMBNAIL t, const DWM_THUMBNAIL_PROPERTIES* p) noexcept {
        NoteDwm("DwmUpdateThumbnailProperties", r, t, p);
    }
};
#undef VZ_OBSERVE

// A failed CreateDIBSection leaves its bits pointer null, as documented.
template <> struct OnFail<k_CreateDIBSection> {
    static void Before(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD) noexcept {
        if (bits) *bits = nullptr;
    }
};

template <int Id, typename F> struct Hook;
// Splits a WINAPI function's type into result and arguments, so that the hook gets exactly that
// signature and calling convention. A WINAPI function clears its own arguments off the stack on
// 32-bit x86, so any mismatch would ruin the caller's. Functions of another convention match no
// specialisation and do not compile.
template <int Id, typename R, typename... A> struct Hook<Id, R(WINAPI*)(A...)> {
    static R WINAPI Call(A... a) noexcept;
};

struct Failure {
    std::intptr_t value;
    DWORD lastError;
};
// Declared ahead of its definition because the hooks read it, while the table that needs the
// hooks' addresses comes later.
extern const Failure kFailures[kCount];

template <int Id, typename R, typename... A> R WINAPI Hook<Id, R(WINAPI*)(A...)>::Call(A... a) noexcept {
    if (Exempt<Id>::Call(a...)) {
        if (FromPlugin(__builtin_return_address(0))) ++ExemptCounts[Id];
    } else if (Hit(Id, __builtin_return_address(0))) {
        OnFail<Id>::Before(a...);
        if (kFailures[Id].lastError != kUntouched) SetLastError(kFailures[Id].lastError);
        if constexpr (!std::is_void_v<R>) return FailAs<R>(kFailures[Id].value);
        else return;
    }
    const auto real = reinterpret_cast<R(WINAPI*)(A...)>(Substitutes[Id] ? Substitutes[Id] : Real[Id]);
    if constexpr (std::is_void_v<R>) {
        real(a...);
        Observe<Id>::After(0, a...);
    } else {
        const R r = real(a...);
        const DWORD error = GetLastError();
        Observe<Id>::After(r, a...);
        SetLastError(error);
        return r;
    }
}

// GetProcAddress hands out our hook for a function the table looks up at run time.
FARPROC WINAPI HookGetProcAddress(HMODULE module, LPCSTR name) noexcept;

// ---- the C runtime's allocator and ends

void* RealCrt(int id) noexcept { return Real[id]; }

void* __cdecl HookMalloc(std::size_t n) noexcept {
    if (Hit(k_malloc, __builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = reinterpret_cast<void* (*)(std::size_t)>(RealCrt(k_malloc))(n);
    if (p) Keep([&] { TheBooksValue.heap[p] = n; });
    return p;
}
void* __cdecl HookCalloc(std::size_t count, std::size_t n) noexcept {
    if (Hit(k_calloc, __builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = reinterpret_cast<void* (*)(std::size_t, std::size_t)>(RealCrt(k_calloc))(count, n);
    if (p) Keep([&] { TheBooksValue.heap[p] = count * n; });
    return p;
}
void* __cdecl HookRealloc(void* old, std::size_t n) noexcept {
    if (Hit(k_realloc, __builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = reinterpret_cast<void* (*)(void*, std::size_t)>(RealCrt(k_realloc))(old, n);
    if (p || n == 0) {
        if (old && !TheBooksValue.heap.erase(old)) ++TheBooksValue.heapUnknownFrees;
        if (p) Keep([&] { TheBooksValue.heap[p] = n; });
    }
    return p;
}
void __cdecl HookFree(void* p) noexcept {
    Hit(k_free, __builtin_return_address(0));
    if (p && !TheBooksValue.heap.erase(p)) ++TheBooksValue.heapUnknownFrees;
    reinterpret_cast<void (*)(void*)>(RealCrt(k_free))(p);
}
[[noreturn]] void __cdecl HookAbort() noexcept {
    std::fprintf(stderr, "\nFAULTS: the plug-in called abort (step %s)\n", CurrentStep.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    reinterpret_cast<void (*)()>(RealCrt(k_abort))();
    std::_Exit(3);
}
[[noreturn]] void __cdecl HookExit(int code) noexcept {
    std::fprintf(stderr, "\nFAULTS: the plug-in called exit(%d) (step %s)\n", code, CurrentStep.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(3);
}
[[noreturn]] void __cdecl HookAmsgExit(int code) noexcept {
    std::fprintf(stderr, "\nFAULTS: the plug-in called _amsg_exit(%d) (step %s)\n", code, CurrentStep.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(3);
}

// ---- the table's rows

#define VZ_ROW_F(dll, fn, fail, err)                                                                \
    {dll, #fn, Kind::Fallible, static_cast<std::intptr_t>(fail), err, nullptr,                      \
     reinterpret_cast<void*>(&Hook<k_##fn, decltype(&::fn)>::Call), false},
#define VZ_ROW_O(dll, fn, reason)                                                                   \
    {dll, #fn, Kind::Observed, 0, kUntouched, reason,                                               \
     reinterpret_cast<void*>(&Hook<k_##fn, decltype(&::fn)>::Call), false},
#define VZ_ROW_L(dll, fn, reason) {dll, #fn, Kind::Left, 0, kUntouched, reason, nullptr, false},
#define VZ_ROW_R(dll, fn, fail, err)                                                                \
    {dll, #fn, Kind::Fallible, static_cast<std::intptr_t>(fail), err, nullptr,                      \
     reinterpret_cast<void*>(&Hook<k_##fn, decltype(&::fn)>::Call), true},
void* CrtHook(const char* name) {
    if (!std::strcmp(name, "malloc")) return reinterpret_cast<void*>(&HookMalloc);
    if (!std::strcmp(name, "calloc")) return reinterpret_cast<void*>(&HookCalloc);
    if (!std::strcmp(name, "realloc")) return reinterpret_cast<void*>(&HookRealloc);
    if (!std::strcmp(name, "free")) return reinterpret_cast<void*>(&HookFree);
    if (!std::strcmp(name, "abort")) return reinterpret_cast<void*>(&HookAbort);
    if (!std::strcmp(name, "exit")) return reinterpret_cast<void*>(&HookExit);
    if (!std::strcmp(name, "_amsg_exit")) return reinterpret_cast<void*>(&HookAmsgExit);
    return nullptr;
}
#define VZ_ROW_M(fn, kind, reason) {"MSVCRT.DLL", #fn, Kind::kind, 0, kUntouched, reason, CrtHook(#fn), false},
#define VZ_ROW_CL(fn) {"MSVCRT.DLL", #fn, Kind::Left, 0, kUntouched, kCrtLeft, nullptr, false},

// Expanded in the order of enum Id, so that kTable[k_BitBlt] is the row of BitBlt.
const Function kTable[kCount] = {
    VZ_FAULT_TABLE(VZ_ROW_F, VZ_ROW_O, VZ_ROW_L, VZ_ROW_R)
    VZ_CRT_TABLE(VZ_ROW_M, VZ_ROW_CL)
};

#define VZ_FAIL_F(dll, fn, fail, err) {static_cast<std::intptr_t>(fail), err},
#define VZ_FAIL_X(dll, fn, reason) {0, kUntouched},
#define VZ_FAIL_M(fn, ...) {0, kUntouched},
#define VZ_FAIL_CL(fn) {0, kUntouched},
// Rows that are not failed through this array still take a neutral entry, which keeps the
// positions equal to the ids.
const Failure kFailures[kCount] = {
    VZ_FAULT_TABLE(VZ_FAIL_F, VZ_FAIL_X, VZ_FAIL_X, VZ_FAIL_F)
    VZ_CRT_TABLE(VZ_FAIL_M, VZ_FAIL_CL)
};

FARPROC WINAPI HookGetProcAddress(HMODULE module, LPCSTR name) noexcept {
    if (HIWORD(name) && std::strcmp(name, "wine_get_version") == 0) {
        if (FromPlugin(__builtin_return_address(0))) {
            ++ExemptCounts[k_GetProcAddress];
            if (WineHidden) return nullptr;
        }
    } else if (Hit(k_GetProcAddress, __builtin_return_address(0))) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    const FARPROC p = reinterpret_cast<FARPROC(WINAPI*)(HMODULE, LPCSTR)>(Real[k_GetProcAddress])(module, name);
    if (!p || !HIWORD(name)) return p;
    for (int i = 0; i < kCount; ++i) {
        if (!kTable[i].runtime || std::strcmp(kTable[i].name, name) != 0) continue;
        Real[i] = reinterpret_cast<void*>(p);
        return reinterpret_cast<FARPROC>(kTable[i].hook);
    }
    return p;
}

// The table's own entry for GetProcAddress is the general hook, which would hand out real
// addresses. The special one has to replace it wherever a slot is written. Null means that the
// function is left alone.
void* HookFor(int id) noexcept {
    if (id == k_GetProcAddress) return reinterpret_cast<void*>(&HookGetProcAddress);
    return kTable[id].hook;
}

// kernel32's own entries, for the hooks that the loader may bind before Install runs.
const bool kKernelBound = [] {
    const HMODULE k = GetModuleHandleA("kernel32.dll");
    // Has to be read before LoadTimeSeam patches the exports. Afterwards the lookup would yield
    // the hook, and the hook would end up calling itself.
    Real[k_GetProcAddress] = reinterpret_cast<void*>(GetProcAddress(k, "GetProcAddress"));
    Real[k_GetModuleHandleA] = reinterpret_cast<void*>(GetProcAddress(k, "GetModuleHandleA"));
    return true;
}();

} // namespace

// A row's position here is the index that Arm, Calls and Strike use.
std::span<const Function> Functions() noexcept { return {kTable, static_cast<std::size_t>(kCount)}; }

// The DLL's name is compared without regard to case, because import tables spell it in different
// ways; the function's name must match exactly. No row gives -1.
int FindFunction(const char* dll, const char* name) noexcept {
    for (int i = 0; i < kCount; ++i)
        if (lstrcmpiA(kTable[i].dll, dll) == 0 && std::strcmp(kTable[i].name, name) == 0) return i;
    return -1;
}

// The call number counts from the last ResetCounts, which this does not do itself. Wiping the last
// strike makes Struck() speak of this failure alone.
void Arm(int index, unsigned call) noexcept {
    ArmedId = index;
    ArmedCall = call;
    Last = {};
}
// Leaves the strike in place, so a run can go on asking whether and where the failure struck.
void Disarm() noexcept {
    ArmedId = -1;
    ArmedCall = 0;
}
// Accepts any index: the -1 of FindFunction gives zero.
unsigned Calls(int index) noexcept { return index >= 0 && index < kCount ? Counts[index] : 0; }
unsigned ExemptCalls(int index) noexcept { return index >= 0 && index < kCount ? ExemptCounts[index] : 0; }
// Call numbers start again at 1 after this. The sites and the running serial go on.
void ResetCounts() noexcept {
    std::fill(std::begin(Counts), std::end(Counts), 0u);
    std::fill(std::begin(ExemptCounts), std::end(ExemptCounts), 0u);
}
const std::map<int, std::set<std::uintptr_t>>& CallSites() noexcept { return Sites; }

void Substitute(int index, void* replacement) noexcept {
    if (index >= 0 && index < kCount) Substitutes[index] = replacement;
}
void* RealFunction(int index) noexcept { return index >= 0 && index < kCount ? Real[index] : nullptr; }
void HideWine(bool hidden) noexcept { WineHidden = hidden; }

void SetStep(const std::string& step) { CurrentStep = step; }
const std::string& Step() noexcept { return CurrentStep; }
// A live reference: it changes when the failure strikes and when Arm is called, so a caller that
// wants to keep it must copy it.
const Strike& Struck() noexcept { return Last; }
// The number of the last counted call; the next one gets a number one higher.
std::uint64_t EventSerial() noexcept { return Serial; }

LoadTimeSeam::LoadTimeSeam() {
    const HMODULE k = GetModuleHandleA("kernel32.dll");
    const auto base = reinterpret_cast<std::uintptr_t>(k);
    for (int id : {k_GetProcAddress, k_GetModuleHandleA}) {
        DWORD* slot = desktop::ExportSlot(k, kTable[id].name);
        if (!slot) continue;
        // A 32-bit RVA reaches any address: it wraps around.
        const DWORD rva = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(HookFor(id)) - base);
        const DWORD old = *slot;
        if (desktop::WriteSlot(slot, &rva, sizeof rva)) patched_.push_back({slot, old});
    }
}

LoadTimeSeam::~LoadTimeSeam() {
    for (const Patched& p : patched_) desktop::WriteSlot(p.slot, &p.old, sizeof p.old);
}

// To be called before the library loads: the cleared base makes FromPlugin recognise the image by
// its name. The name must come without a directory, because only the file part is compared.
void ExpectPlugin(const std::string& fileName) {
    PluginName = fileName;
    PluginBase = PluginEnd = 0;
}

std::vector<std::string> Install(HMODULE plugin) {
    std::vector<std::string> unknown;
    NoteModule(reinterpret_cast<std::uintptr_t>(plugin));
    desktop::ForEachImport(plugin, [&](const desktop::Import& import) {
        if (!import.name) {
            unknown.push_back(std::string(import.dll) + "!#" + std::to_string(import.ordinal));
            return true;
        }
        const int id = FindFunction(import.dll, import.name);
        if (id < 0) {
            unknown.push_back(std::string(import.dll) + "!" + import.name);
            return true;
        }
        void* hook = HookFor(id);
        if (!hook) return true;
        void* bound = reinterpret_cast<void*>(*import.slot);
        if (bound != hook && id != k_GetProcAddress && id != k_GetModuleHandleA) Real[id] = bound;
        const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(hook);
        desktop::WriteSlot(import.slot, &value, sizeof value);
        return true;
    });
    return unknown;
}

// Without this, code that is later loaded at the same addresses would count as the plug-in's.
void ModuleGone() noexcept {
    PluginBase = PluginEnd = 0;
    PluginName.clear();
}

// Null as long as the image's place is not known, and again after ModuleGone.
HMODULE Plugin() noexcept { return reinterpret_cast<HMODULE>(PluginBase); }

Books& TheBooks() noexcept { return TheBooksValue; }
void ResetBooks() noexcept {
    TheBooksValue = Books{};
    Lost = 0;
}
unsigned LostRecords() noexcept { return Lost; }
void HostFreed(HGLOBAL block) noexcept { TheBooksValue.globals.erase(block); }

std::vector<std::string> DescribeHeld() {
    std::vector<std::string> lines;
    const Books& b = TheBooksValue;
    auto hex = [](const void* p) {
        char s[16];
        std::snprintf(s, sizeof s, "%p", p);
        return std::string(s);
    };
    for (const auto& [h, kind] : b.gdi) lines.push_back("GDI " + kind + " " + hex(h));
    for (const auto& [h, n] : b.icons) lines.push_back("icon " + hex(h));
    for (const auto& [h, n] : b.menus) lines.push_back("menu " + hex(h));
    for (const auto& [h, kind] : b.hooks) lines.push_back(kind + " " + hex(h));
    for (HWND w : b.windows)
        if (IsWindow(w)) {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            lines.push_back("window " + hex(w) + " of class " + cls);
        }
    for (const std::string& c : b.classes) lines.push_back("window class " + c);
    for (const auto& [h, n] : b.libraries) {
        char path[MAX_PATH] = "?";
        GetModuleFileNameA(h, path, MAX_PATH);
        lines.push_back("library " + std::string(path) + " (" + std::to_string(n) + " references)");
    }
    for (const auto& [h, n] : b.globals) lines.push_back("global block " + hex(h) + " of " + std::to_string(n) + " bytes");
    for (const auto& [p, n] : b.heap) lines.push_back("heap block " + hex(p) + " of " + std::to_string(n) + " bytes");
    return lines;
}

const std::vector<std::string>& DebugReports() noexcept { return Reports; }
const std::vector<std::string>& MessageBoxes() noexcept { return Boxes; }
void ClearReports() noexcept {
    Reports.clear();
    Boxes.clear();
}
const std::vector<Push>& Pushes() noexcept { return PushList; }
// The waiting capture goes too, so that the first push of a new run does not inherit an area from
// the last.
void ClearPushes() noexcept {
    PushList.clear();
    PendingCapture = {};
}
void ForgetCapture() noexcept { PendingCapture = {}; }
const std::vector<DwmCallSeen>& DwmCalls() noexcept { return DwmList; }
void ClearDwmCalls() noexcept { DwmList.clear(); }

} // namespace vz::faults

#pragma once
// The failure seam: every function the plug-in imports, and every function it looks up by name at
// run time, goes through a hook of ours once the seam is in the loaded module's import address
// table. A hook counts the plug-in's calls and either passes the call on or, at the one call it
// is armed for, fails it with the failure value and last error the function documents. Nothing in
// the shipped file changes: the seam patches the module in memory after the loader has bound it.
//
// The hooks also keep the books the leak check reads: the GDI objects, device contexts, menus,
// icons, hooks, window classes, libraries, global blocks and heap blocks the plug-in made and has
// not given back, and what each push of the lens looked like.
#include <windows.h>

#include <dwmapi.h>

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vz::faults {

enum class Kind : std::uint8_t {
    Fallible, // in the matrix: failed once at each of its calls in turn
    Observed, // hooked for the books only; its failure is not part of the matrix (see reason)
    Left,     // not hooked: cannot fail, or its failure is meaningless (see reason)
};

struct Function {
    const char* dll;       // as the import table names it, or the library looked up at run time
    const char* name;
    Kind kind;
    std::intptr_t failValue; // what a failed call returns
    DWORD lastError;         // what a failed call leaves for GetLastError; kUntouched: nothing
    const char* reason;      // why an Observed or Left function is not failed
    void* hook;              // ours; null for Left
    bool runtime;            // looked up by name (GetProcAddress), not imported
};
inline constexpr DWORD kUntouched = 0xFFFFFFFF;

// The table, in a fixed order (indexes are stable within a build).
std::span<const Function> Functions() noexcept;
// The index of dll!name (dll without regard to case), or -1.
int FindFunction(const char* dll, const char* name) noexcept;

// ---- stand-ins

// Calls of function `index` that the hook passes on go to `replacement` (of the function's own
// type) instead of the system's function; null passes them to the system again. A stand-in reaches
// the system's function through RealFunction. Counting, failing and the books stay as they are.
void Substitute(int index, void* replacement) noexcept;
void* RealFunction(int index) noexcept;
// The plug-in's question whether it runs under Wine is answered "no": it then does what it does on
// Windows (a screen BitBlt for its capture).
void HideWine(bool hidden) noexcept;

// ---- counting and arming

// The failure to inject: function `index` fails at its `call`-th call (1-based). One at a time.
void Arm(int index, unsigned call) noexcept;
void Disarm() noexcept;
// The calls each function got since the last ResetCounts (the plug-in's only).
unsigned Calls(int index) noexcept;
// The calls that were never failed because their failure is meaningless (see seam.cpp, Exempt).
unsigned ExemptCalls(int index) noexcept;
void ResetCounts() noexcept;
// The distinct places in the plug-in that called each function (return addresses, as offsets
// into the module).
const std::map<int, std::set<std::uintptr_t>>& CallSites() noexcept;

// What the harness is doing now (an entry point, a message), for the record of where a failure
// struck.
void SetStep(const std::string& step);
const std::string& Step() noexcept;

struct Strike {
    bool fired = false;
    int function = -1;
    unsigned call = 0;
    std::string step;
    std::uintptr_t site = 0;  // where in the plug-in (offset of the return address)
    std::uint64_t serial = 0; // the Event serial at the time: what happened before and after it
};
const Strike& Struck() noexcept;
// Counts every hooked call: a clock for "before" and "after" the failure.
std::uint64_t EventSerial() noexcept;

// ---- installing

// While it lives, kernel32's exports of GetModuleHandleA and GetProcAddress point at our hooks, so
// a module loaded meanwhile calls them through the seam from its first instruction on (its
// start-up binds UpdateLayeredWindow by name).
class LoadTimeSeam {
public:
    LoadTimeSeam();
    ~LoadTimeSeam();
    LoadTimeSeam(const LoadTimeSeam&) = delete;
    LoadTimeSeam& operator=(const LoadTimeSeam&) = delete;

private:
    struct Patched {
        DWORD* slot;
        DWORD old;
    };
    std::vector<Patched> patched_;
};

// The file name of the module about to be loaded: its start-up's calls count from the first on.
void ExpectPlugin(const std::string& fileName);
// The module was freed: nothing calls from its range any more.
void ModuleGone() noexcept;

// Points every import of `plugin` that the table hooks at its hook. Imports the table does not
// know are returned: each must be added to the table (with its failure, or the reason it has none).
std::vector<std::string> Install(HMODULE plugin);
// The module the seam is in: calls are the plug-in's when they come from its image.
HMODULE Plugin() noexcept;

// ---- the books

struct Books {
    std::map<HGDIOBJ, std::string> gdi;      // GDI objects and DCs the plug-in made or borrowed
    std::map<HICON, int> icons;
    std::map<HMENU, int> menus;
    std::map<const void*, std::string> hooks; // event hooks and windows hooks not yet removed
    std::set<HWND> windows;                  // every window it created (alive or not)
    std::set<std::string> classes;           // registered and not unregistered
    std::map<HMODULE, int> libraries;        // references it took (LoadLibrary, GetModuleHandleEx)
    std::map<HGLOBAL, std::size_t> globals;  // global blocks it allocated and nobody freed
    std::map<void*, std::size_t> heap;       // heap blocks (malloc, calloc, realloc) not freed
    std::size_t heapUnknownFrees = 0;        // frees of blocks made before the seam was in
};
Books& TheBooks() noexcept;
// Empties the books and forgets the records lost.
void ResetBooks() noexcept;
// The records the books, the call sites, the reports and the lists of what the lens showed could
// not keep since ResetBooks (an allocation failed inside them): what they say is then incomplete.
unsigned LostRecords() noexcept;
// The host frees a global block the plug-in handed over.
void HostFreed(HGLOBAL block) noexcept;
// One line for each thing the plug-in still holds (windows only when they still exist).
std::vector<std::string> DescribeHeld();

// A boundary's report (the plug-in's debugger output), and message boxes it showed.
const std::vector<std::string>& DebugReports() noexcept;
const std::vector<std::string>& MessageBoxes() noexcept;
void ClearReports() noexcept;

// ---- what the lens showed

// One UpdateLayeredWindow call by the plug-in.
struct Push {
    bool accepted = false;
    HWND window = nullptr;
    RECT rect{};                 // the window's rectangle at the call
    SIZE size{};                 // the size the push gives it
    RECT capture{};              // the screen area of the capture since the previous push (empty: none)
    std::uint64_t picture = 0;   // a hash of the pushed pixels
    std::uint64_t serial = 0;    // EventSerial at the call
};
const std::vector<Push>& Pushes() noexcept;
// A new refresh may come: a capture seen before belongs to no later push (a tick that captured
// the same picture pushes nothing).
void ForgetCapture() noexcept;
void ClearPushes() noexcept;

// One composition-library call by the plug-in, as it returned.
struct DwmCallSeen {
    std::string function;
    HRESULT result = S_OK;
    HTHUMBNAIL thumbnail = nullptr;
    RECT destination{};          // DwmUpdateThumbnailProperties
    BOOL visible = FALSE;
    std::uint64_t serial = 0;
};
const std::vector<DwmCallSeen>& DwmCalls() noexcept;
void ClearDwmCalls() noexcept;

} // namespace vz::faults

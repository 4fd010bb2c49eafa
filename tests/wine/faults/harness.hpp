#pragma once
// The host of the failure runs: the real Vizorno.nbp loaded afresh for each run with the seam in
// its import table, the host's callbacks, a page with two Rectangle objects, and the ways a run
// reaches the plug-in's windows (timer ticks, moves, sizes, its menu, the wheel, keys, the
// dialogs' buttons), all on this thread and without real input, so that every run of a scenario
// makes the same calls in the same order.
#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "abi/host_abi.hpp"

namespace vz::faults {

// A page of distinct colours around the middle of the screen, with the objects "Rectangle1" and
// "Rectangle2".
class Page {
public:
    Page();
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    HWND window() const noexcept { return window_; }
    HWND Object(const std::string& name) const noexcept;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) noexcept;
    HWND window_ = nullptr;
    std::map<std::string, HWND> objects_;
};

// The host side of one loaded plug-in: its entry points and what the host keeps.
class Host {
public:
    explicit Host(Page& page);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the library with the seam in it; false (with the reason in `problem`) when it cannot.
    bool Load(const std::string& path, std::string& problem);
    // Frees the host's reference. True when the library is gone from the process afterwards.
    bool Free();
    // Loads it again while it is still in the process (the same instance), as a host does.
    bool LoadAgain();
    HMODULE module() const noexcept { return module_; }

    // The host's start-up: nbInitPlugIn, nbRegisterPlugIn, the three slots, nbMessage 1.
    void StartUp();
    bool Exec(std::int32_t id, const std::vector<std::string>& params);
    void Message(std::int32_t code);
    // nbEditAction with host blocks holding `params`; afterwards `params` holds what came back,
    // and `replaced` which slots the plug-in replaced.
    bool Edit(std::int32_t id, std::vector<std::string>& params, std::vector<bool>& replaced);
    void About();

    // Script variables; names without regard to case, as the host keeps them.
    std::optional<std::string> Var(const std::string& name) const;
    void ClearVars() { vars_.clear(); }
    // Whether nbInitPlugIn set the three texts, and the catalogue rows it registered.
    std::vector<std::string> info;
    std::vector<std::string> catalogue;
    // Variables the plug-in set to a text that holds this (the report of a failure).
    std::vector<std::string> written;
    // The text of the last object pick the plug-in asked for.
    std::string pickOffered;
    int pickRequests = 0;

    // Frees the blocks the plug-in handed over and the host still holds.
    void ReleaseBlocks();

private:
    static void NB_REGISTER AddAction(std::int32_t id, const char* name, const char* hint, std::uint8_t paramCount,
                                      std::int32_t lastKindIndex, const std::uint8_t* kinds);
    static void NB_REGISTER SetVariable(const char* name, const char* value);
    static nb::Bool8 NB_REGISTER InterfaceAccess(std::int32_t code, nb::HostStr* s);
    // A host block in place of the plug-in's.
    static void Replace(nb::HostStr* s, const std::string& text);

    Page& page_;
    HMODULE module_ = nullptr;
    std::map<std::string, std::string> vars_;
    std::vector<nb::HostStr> held_; // blocks of the plug-in's that the host holds
    template <typename F> F Entry(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
};

// Handles the messages waiting on this thread; the plug-in's timer ticks only when a run sends
// them (Tick), so the system's timer messages for it are dropped here.
void Pump();
// The plug-in's windows on this thread.
HWND FindLens();         // the visible layered top-level window
HWND FindThumbnail();    // the visible thumbnail window of the composition path
HWND FindTimer();        // the message-only timer window of the lens
HWND AttachedForm(HWND object);
std::vector<HWND> PlugInWindows();
// One tick of the lens's timer, as the system delivers it.
bool Tick();

// Drives the modal dialogs that nbEditAction and nbAbout show, from inside their own message loop:
// each posted step finds the dialog (or the message box of a failure) and takes one action.
class DialogDriver {
public:
    DialogDriver();
    ~DialogDriver();
    // "pick" (the object picker), "ok", "cancel"; a message box is answered and recorded.
    void Plan(std::vector<std::string> actions);
    // Stops driving; true when every planned action was taken.
    bool Finish();
    const std::vector<std::string>& boxes() const noexcept { return boxes_; }
    bool sawDialog() const noexcept { return sawDialog_; }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) noexcept;
    void Next();
    HWND window_ = nullptr;
    std::vector<std::string> plan_;
    std::size_t done_ = 0;
    bool active_ = false;
    bool sawDialog_ = false;
    int idle_ = 0;
    std::vector<std::string> boxes_;
};

} // namespace vz::faults

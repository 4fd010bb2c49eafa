#pragma once
// nbhost's host: loads a plug-in, makes the start-up calls the authoring host makes, calls its
// entry points under the host's floating-point words and checks what each call leaves, and ends
// the run with a report. The procedures the plug-in calls back are host/callbacks.hpp's.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "abi/host_abi.hpp"
#include "forms/boundary.hpp"
#include "host/blocks.hpp"
#include "host/callbacks.hpp"
#include "host/dialog_driver.hpp"
#include "host/gdi_watch.hpp"
#include "host/page.hpp"
#include "host/plugin_module.hpp"
#include "host/report.hpp"

namespace vz::host {

// What nbEditAction gave back: its result and each parameter slot afterwards (null: a null slot),
// with whether the slot now holds another block than the one it was handed.
struct EditOutcome {
    bool result = false;
    std::vector<std::optional<std::string>> params;
    std::vector<bool> replaced;
};

// What a script's authoring commands keep between its lines: the steps for the next dialog, and
// what the last edit or about box did.
struct AuthoringState {
    std::vector<DialogStep> steps;
    bool ran = false;      // an edit or about box has run
    bool shown = false;    // ... and showed a dialog
    std::optional<EditOutcome> lastEdit;
};

// The floating-point control words a Pascal-built host runs with: invalid operation, zero divide
// and overflow unmasked (x87 0x1332, SSE 0x1900). nbhost runs plug-ins with them by default.
inline constexpr forms::FpuWords kPascalHostFpuWords{0x1332, 0x1900};

class Host {
public:
    // Text the host reports, one line at a time: information on out, faults on err.
    // Plug-ins run with `fpu` in force; after loading and after every call into the plug-in the
    // host checks that they are still in force.
    Host(std::ostream& out, std::ostream& err, forms::FpuWords fpu = kPascalHostFpuWords);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the library and makes the start-up calls, skipping (with a note) any entry point it does
    // not export. False, with the reason on err, when the library cannot be loaded.
    bool Load(const std::string& path);
    // Title, author, hint, exports and catalogue, as the plug-in gave them.
    void PrintInfo();
    void PrintCatalogue();
    // Ends the run as the authoring host does: the leaving-run-mode notification to every window
    // attached to an object, nbMessage code 2, the library unloaded, the page closed. Safe to call
    // more than once.
    void Shutdown();
    // The same without closing the page: its objects stay for the next load, and the plug-in's
    // windows inside them are destroyed instead. In both, windows of the plug-in's own that are
    // left after code 2 (top-level or message-only), and GDI objects it still holds once unloaded,
    // are faults of the run; the windows are destroyed before their code goes.
    void Unload();
    // Unload, then Load of the same library again with the start-up calls.
    bool Reload();
    // FreeLibrary and nothing else, as a host does that skips ending the run: no notification, no
    // nbMessage 2, and whatever the plug-in made (windows, GDI objects) stays its own.
    void FreeWithoutRelease();
    bool loaded() const noexcept { return static_cast<bool>(plugin_); }
    // For a command that needs the plug-in: throws vz::core::Error when none is loaded.
    void ExpectLoaded() const;
    PlugInKind kind() const noexcept { return plugin_.kind(); }
    // What nbInitPlugIn handed back, when it set the slot.
    const std::optional<std::string>& title() const noexcept { return title_; }
    const std::optional<std::string>& author() const noexcept { return author_; }
    const std::optional<std::string>& hint() const noexcept { return hint_; }
    // Faults seen during the run, then every global block still live (call after Shutdown). True
    // when there was nothing to report.
    bool Report();

    Page& OpenPage(); // the page, created on first use
    Page* page() noexcept { return page_.get(); }
    Variables& variables() noexcept { return callbacks_.variables(); }
    GlobalBlocks& blocks() noexcept { return blocks_; }
    AuthoringState& authoring() noexcept { return authoring_; }
    GdiWatch& gdi() noexcept { return gdi_; }
    HMODULE module() const noexcept { return plugin_.get(); }

    const std::vector<CatalogueRow>& catalogue() const noexcept { return callbacks_.catalogue(); }
    // The first row with that name (compared without regard to the case of A-Z), or null.
    const CatalogueRow* FindCatalogue(std::string_view name) const noexcept;
    // Runs an action through nbExecAction with the parameters as written (last index = count - 1,
    // unless one is given); an absent parameter is handed over as a null HostStr. Throws
    // vz::core::Error when the row is a group heading or nbExecAction is not exported.
    bool RunAction(const CatalogueRow& row, const std::vector<std::optional<std::string>>& params,
                   std::optional<std::int32_t> lastIndex = std::nullopt);
    // The result of the last action run, if one ran.
    const std::optional<bool>& lastResult() const noexcept { return lastResult_; }

    // Edits an action as the authoring host does: nbEditAction(id, params, count - 1) with the
    // parameters as host blocks (nullopt: a null slot), checking that every block the plug-in
    // replaces is freed. Throws vz::core::Error when nbEditAction is not exported.
    EditOutcome EditAction(std::int32_t id, const std::vector<std::optional<std::string>>& params);
    // nbAbout(); false when the plug-in does not export it.
    bool About();
    // Calls nbRegisterInterfaceAccess again, with the host's procedure or with none (a host that
    // offers no interface access); false when the plug-in does not export it.
    bool RegisterInterfaceAccess(bool offered);

    // nbMessage(code, 0); false when the plug-in does not export it.
    bool SendMessageCode(std::int32_t code);
    // The host's notification message to every window attached to an object (a child window of
    // an object's window), wParam the object's window. Only the named object's, when given.
    void NotifyObjects(std::intptr_t notification, const HWND* only = nullptr);

    // What the next object pick (interface access code 8) returns: a name, or nothing (cancel).
    void SetPick(std::optional<std::string> name) { callbacks_.SetPick(std::move(name)); }
    // The text the plug-in offered with its last pick request, if there was one since ForgetPick.
    const std::optional<std::string>& lastPickOffered() const noexcept { return callbacks_.lastPickOffered(); }
    void ForgetPick() noexcept { callbacks_.ForgetPick(); }
    // Whether interface access code 6 says that this host attaches controls to objects (a host
    // older than that leaves the string null). On by default.
    void SetAttachSupport(bool on) noexcept { callbacks_.SetAttachSupport(on); }
    // What interface access code 7 answers for that object name from now on, in place of the
    // object's window handle.
    void SetHandleText(std::string_view name, std::string text) { callbacks_.SetHandleText(name, std::move(text)); }
    // A host block made and kept on purpose, never freed: it shows in the leak report.
    void LeakBlock(std::string_view text);

    void AddProblem(std::string text) noexcept { report_.Add(std::move(text)); }
    // Notes (once a run) when the words in force here are not the host's: nbhost's code that a
    // plug-in's modal loop runs inherits the plug-in's.
    void NoteFpuWordsHere(const std::string& where); // a fault of the run when they are not the host's
    bool HasProblems() const noexcept {
        return !report_.empty() || !blocks_.problems().empty();
    }

private:
    void EndRun(bool keepPage);
    void StartUp();
    // Windows of the plug-in's own that are left when its run ends: destroyed, and a fault.
    void DestroyLeftWindows();

    std::ostream& out_;
    std::ostream& err_;
    RunReport report_;
    GlobalBlocks blocks_;
    GdiWatch gdi_;
    std::unique_ptr<Page> page_;
    Callbacks callbacks_{out_, report_, blocks_, page_};
    PlugInModule plugin_{report_};
    forms::FpuWords fpu_;
    forms::FpuWords callerFpu_{}; // the words before Load, given back when the library goes
    std::string path_;
    std::optional<std::string> title_, author_, hint_;
    AuthoringState authoring_;
    bool fpuNoted_ = false;
    std::optional<bool> lastResult_;
    std::vector<char*> leaked_;
};

} // namespace vz::host

#pragma once
// nbhost's host: loads a plug-in, makes the start-up calls the authoring host makes, answers the
// plug-in's callbacks (actions it registers, variables it sets, interface access), and runs actions.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/blocks.hpp"
#include "host/dialog_driver.hpp"
#include "host/gdi_watch.hpp"
#include "host/page.hpp"
#include "abi/host_abi.hpp"
#include "forms/boundary.hpp"

namespace vz::host {

// One HostAddAction call, as the plug-in made it.
struct CatalogueRow {
    std::int32_t id = 0;
    std::string name;
    std::string hint;
    std::vector<std::uint8_t> kinds; // lastKindIndex + 1 codes
    std::int32_t lastKindIndex = 0;
    int paramCount = 0;
};

// Script variables. A name is the full reference with its brackets ("[LastError]"); names compare
// without regard to the case of A-Z, as in the authoring host. A variable is set (possibly to the
// empty text) or unset; setting it to null unsets it.
class Variables {
public:
    void Set(std::string_view name, std::optional<std::string> value);
    std::optional<std::string> Get(std::string_view name) const;
    // (name as first written, value) for every set variable, by folded name.
    std::vector<std::pair<std::string, std::string>> All() const;

private:
    std::map<std::string, std::pair<std::string, std::string>> vars_; // folded name -> (name, value)
};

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

// The calling convention a plug-in speaks, told by its export names: undecorated names are the
// authoring host's register convention, decorated ones (_nbInitPlugIn@16) stdcall.
enum class PlugInKind { None, Register, Stdcall };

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

    // The running host that the callbacks serve (the last one constructed), or null.
    static Host* Current() noexcept { return current_; }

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
    bool loaded() const noexcept { return module_ != nullptr; }
    PlugInKind kind() const noexcept { return kind_; }
    // What nbInitPlugIn handed back, when it set the slot.
    const std::optional<std::string>& title() const noexcept { return title_; }
    const std::optional<std::string>& author() const noexcept { return author_; }
    const std::optional<std::string>& hint() const noexcept { return hint_; }
    // Faults seen during the run, then every global block still live (call after Shutdown). True
    // when there was nothing to report.
    bool Report();

    Page& OpenPage(); // the page, created on first use
    Page* page() noexcept { return page_.get(); }
    Variables& variables() noexcept { return vars_; }
    GlobalBlocks& blocks() noexcept { return blocks_; }
    AuthoringState& authoring() noexcept { return authoring_; }
    GdiWatch& gdi() noexcept { return gdi_; }
    HMODULE module() const noexcept { return module_; }

    const std::vector<CatalogueRow>& catalogue() const noexcept { return catalogue_; }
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
    void SetPick(std::optional<std::string> name) { pick_ = std::move(name); }
    // The text the plug-in offered with its last pick request, if there was one since ForgetPick.
    const std::optional<std::string>& lastPickOffered() const noexcept { return pickOffered_; }
    void ForgetPick() noexcept { pickOffered_.reset(); }
    // Whether interface access code 6 says that this host attaches controls to objects (a host
    // older than that leaves the string null). On by default.
    void SetAttachSupport(bool on) noexcept { attachSupport_ = on; }
    // What interface access code 7 answers for that object name from now on, in place of the
    // object's window handle.
    void SetHandleText(std::string_view name, std::string text);
    // A host block made and kept on purpose, never freed: it shows in the leak report.
    void LeakBlock(std::string_view text);

    void AddProblem(std::string text) noexcept;
    // Notes (once a run) when the words in force here are not the host's: nbhost's code that a
    // plug-in's modal loop runs inherits the plug-in's.
    void NoteFpuWordsHere(const std::string& where); // a fault of the run when they are not the host's
    bool HasProblems() const noexcept {
        return !problems_.empty() || unrecorded_ != 0 || !blocks_.problems().empty();
    }

    // The callbacks handed to plug-ins of the register kind (in the host's order; AddAction's stack
    // parameters are declared in reverse, see abi/host_abi.hpp) ...
    static void NB_REGISTER AddAction(std::int32_t id, const char* name, const char* hint, std::uint8_t paramCount,
                                      std::int32_t lastKindIndex, const std::uint8_t* kinds) noexcept;
    static void NB_REGISTER SetVariable(const char* name, const char* value) noexcept;
    static nb::Bool8 NB_REGISTER InterfaceAccess(std::int32_t code, nb::HostStr* s) noexcept;
    // ... and to plug-ins of the stdcall kind.
    static void NB_STDCALL AddActionStdcall(std::int32_t id, const char* name, const char* hint,
                                            const std::uint8_t* kinds, std::int32_t lastKindIndex,
                                            std::uint8_t paramCount) noexcept;
    static void NB_STDCALL SetVariableStdcall(const char* name, const char* value) noexcept;
    static nb::Bool8 NB_STDCALL InterfaceAccessStdcall(std::int32_t code, nb::HostStr* s) noexcept;

private:
    // Each entry point is bound in the kind the plug-in speaks; null when it does not export it.
    template <typename R, typename S> struct Entry {
        R reg = nullptr;
        S std = nullptr;
        explicit operator bool() const noexcept { return reg || std; }
    };
    struct EntryPoints {
        Entry<nb::InitPlugInFn, nb::sc::InitPlugInFn> init;
        Entry<nb::RegisterPlugInFn, nb::sc::RegisterPlugInFn> registerPlugIn;
        Entry<nb::RegisterProcFn, nb::sc::RegisterProcFn> registerScriptProcessor;
        Entry<nb::RegisterInterfaceAccessFn, nb::sc::RegisterInterfaceAccessFn> registerInterfaceAccess;
        Entry<nb::RegisterProcFn, nb::sc::RegisterProcFn> registerStreamAccess;
        Entry<nb::ExecActionFn, nb::sc::ExecActionFn> execAction;
        Entry<nb::MessageFn, nb::sc::MessageFn> message;
        Entry<nb::EditActionFn, nb::sc::EditActionFn> editAction;
        Entry<nb::AboutFn, nb::sc::AboutFn> about;
        bool any() const noexcept {
            return init || registerPlugIn || registerScriptProcessor || registerInterfaceAccess ||
                   registerStreamAccess || execAction || message || editAction || about;
        }
    };

    void Bind();
    void EndRun(bool keepPage);
    // After loading and after each call into the plug-in: the host's floating-point words must
    // still be in force.
    void CheckFpuWords(const std::string& after, const std::optional<forms::FpuWords>& before = std::nullopt);
    void StartUp();
    void OnAddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                     std::int32_t lastKindIndex, std::uint8_t paramCount);
    void OnSetVariable(const char* name, const char* value);
    bool OnInterfaceAccess(std::int32_t code, nb::HostStr& s);

    static Host* current_;

    std::ostream& out_;
    std::ostream& err_;
    GlobalBlocks blocks_;
    GdiWatch gdi_;
    Variables vars_;
    std::unique_ptr<Page> page_;
    HMODULE module_ = nullptr;
    forms::FpuWords fpu_;
    forms::FpuWords callerFpu_{}; // the words before Load, given back by Shutdown
    PlugInKind kind_ = PlugInKind::None;
    std::string path_;
    EntryPoints entry_;
    std::vector<std::string> exports_;
    std::optional<std::string> title_, author_, hint_;
    std::vector<CatalogueRow> catalogue_;
    bool registering_ = false;
    std::optional<std::string> pick_;
    std::optional<std::string> pickOffered_;
    AuthoringState authoring_;
    bool attachSupport_ = true;
    bool fpuNoted_ = false;
    std::optional<bool> lastResult_;
    std::map<std::string, std::string> handleTexts_; // folded object name -> answer
    std::vector<char*> leaked_;
    std::vector<std::string> problems_;
    std::size_t unrecorded_ = 0; // problems lost to a failed allocation
};

} // namespace vz::host

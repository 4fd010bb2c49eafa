/*
 * Takes one plug-in library at a time through its whole life and collects what it does wrong on
 * the way. Load puts the host's floating-point words in force, maps the library, starts the block
 * and GDI watches and makes the start-up calls. Actions and edits then pass their strings as host
 * blocks and settle each slot after the call. EndRun takes everything down in a fixed order:
 * notification, message, windows, library, caller's words, GDI count. Faults gather in report_ and
 * blocks_ until Report writes them, so Report belongs after Shutdown.
 */
#include "host/host.hpp"

#include <exception>

#include "core/error.hpp"
#include "desktop/plugin_windows.hpp"
#include "desktop/text.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// The parameters of one call, as host blocks for its duration; the plug-in may replace them.
class ParamSlots {
public:
    // An absent parameter becomes a null slot, so slot i always stands for parameter i and the
    // last index still counts it.
    ParamSlots(GlobalBlocks& blocks, const std::vector<std::optional<std::string>>& params) : blocks_(blocks) {
        slots_.reserve(params.size());
        for (const std::optional<std::string>& text : params)
            slots_.push_back(text ? blocks_.Alloc(*text) : nullptr);
        // The marks are taken before the plug-in sees the slots: it may overwrite them, and then
        // only the mark still knows which block was handed over.
        for (char* p : slots_) before_.push_back(blocks_.MarkOf(p));
    }
    // Releases what the slots hold now, which for a replaced parameter is the plug-in's new block
    // and not the one made here.
    ~ParamSlots() {
        for (char*& s : slots_) blocks_.Release(s);
    }
    // A copy would release the same blocks a second time.
    ParamSlots(const ParamSlots&) = delete;
    ParamSlots& operator=(const ParamSlots&) = delete;

    // The plug-in writes straight into slots_ through this pointer, which is how replaced() and
    // at() see its changes. It stays valid because the vector never grows after construction.
    nb::HostStr* array() noexcept { return slots_.empty() ? nullptr : slots_.data(); }
    // Three parameters give 2, none gives -1.
    std::int32_t lastIndex() const noexcept { return static_cast<std::int32_t>(slots_.size()) - 1; }
    std::size_t size() const noexcept { return slots_.size(); }
    // After the call: slot i checked against the block it was handed (a replaced one must be freed).
    void Settle(std::size_t i) { blocks_.Settle(before_[i], slots_[i], "parameter " + std::to_string(i)); }
    // Compares pointers, not text: a block rewritten in place does not count as replaced.
    bool replaced(std::size_t i) const noexcept { return slots_[i] != before_[i].block; }
    // The text lives only as long as this object, so a caller that wants to keep it must copy it.
    const char* at(std::size_t i) const noexcept { return slots_[i]; }

private:
    GlobalBlocks& blocks_;
    std::vector<char*> slots_;
    std::vector<GlobalBlocks::Mark> before_;
};

} // namespace

Host::Host(std::ostream& out, std::ostream& err, forms::FpuWords fpu) : out_(out), err_(err), fpu_(fpu) {}

Host::~Host() {
    Shutdown();
    for (char*& block : leaked_) blocks_.Release(block); // only if Report was never reached
}

// After Shutdown this makes a fresh page; after Unload it hands back the old one with its objects.
Page& Host::OpenPage() {
    if (!page_) page_ = std::make_unique<Page>();
    return *page_;
}

// A plug-in still loaded is ended first, with the page kept. On failure path_ already names the
// new library, so a Reload tries that one again.
bool Host::Load(const std::string& path) {
    if (plugin_) Unload();
    path_ = path;
    // StartUp sets these only for slots that come back non-null, so without the reset the previous
    // plug-in's texts would show for this one.
    title_.reset(), author_.reset(), hint_.reset();
    callbacks_.ClearCatalogue();
    // The words are in force from before the library's own start-up code runs.
    callerFpu_ = forms::ReadFpuWords();
    forms::WriteFpuWords(fpu_);
    if (!plugin_.Load(path)) {
        // Read at once, before the calls below can overwrite the thread's last error.
        const DWORD error = GetLastError();
        forms::WriteFpuWords(callerFpu_); // no plug-in runs, so the caller's words come back
        err_ << "nbhost: cannot load " << path << " (error " << error << ")\n";
        return false;
    }
    plugin_.CheckFpuWords("loading the library", fpu_);
    // A library without entry points still counts as loaded; it is merely not watched.
    const bool anyEntry = plugin_.kind() != PlugInKind::None;
    // Watching starts before the first entry point, so every block the plug-in makes from then on is seen.
    if (anyEntry && !blocks_.Watch(plugin_.get()))
        out_ << "note: the plug-in imports neither GlobalAlloc nor GlobalFree; blocks it replaces are "
                "taken as freed\n";
    // The result is not needed here: a plug-in without GDI imports leaves watching() false, which
    // the lens's Zoom asks for itself.
    if (anyEntry) gdi_.Watch(plugin_.get());
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // taken as the name.
    std::string file = path.substr(path.find_last_of("/\\") + 1);
    // The page has to exist before StartUp, which hands page_->window() to nbInitPlugIn without a
    // test.
    OpenPage().SetTitle("nbhost - " + file);
    StartUp();
    SendMessageCode(nb::kMessageRunModeEntered);
    return true;
}

void Host::NoteFpuWordsHere(const std::string& where) {
    // A modal loop of the plug-in's that runs the host's code must give it the host's words.
    const forms::FpuWords now = forms::ReadFpuWords();
    // Nothing sets fpuNoted_ back, so one Host notes this once over all its loads.
    if (SameFpuControl(now, fpu_) || fpuNoted_) return;
    fpuNoted_ = true;
    AddProblem(where + ", nbhost ran with floating-point control words " + FpuWordsText(now) + ", not the host's " +
               FpuWordsText(fpu_));
}

// Makes the registration calls in a fixed order; a missing entry point gives a note and the next
// one still runs. Only Load calls it, once the page is open and the watches are set.
void Host::StartUp() {
    const EntryPoints& entry = plugin_.entry();
    auto skipped = [this](const char* name) { out_ << "skipped " << name << ": the plug-in does not export it\n"; };

    if (entry.init) {
        // The slots hold host blocks, so the plug-in has to free them when it replaces them.
        char* slots[3] = {blocks_.Alloc("(host title)"), blocks_.Alloc("(host author)"), blocks_.Alloc("(host hint)")};
        const GlobalBlocks::Mark before[3] = {blocks_.MarkOf(slots[0]), blocks_.MarkOf(slots[1]),
                                              blocks_.MarkOf(slots[2])};
        plugin_.Call(entry.init, "nbInitPlugIn", page_->window(), &slots[0], &slots[1], &slots[2]);
        static const char* const names[3] = {"title", "author", "hint"};
        std::optional<std::string>* texts[3] = {&title_, &author_, &hint_};
        // The order inside the loop matters: the slot is checked against its mark, its text is
        // copied, and only then is the block released. If the plug-in puts a new block in slot 0,
        // title_ gets the new text and that block is released; a null slot leaves title_ unset.
        for (int i = 0; i < 3; ++i) {
            blocks_.Settle(before[i], slots[i], names[i]);
            // The text is still copied in this case, so an untouched title reads "(host title)"
            // afterwards.
            if (slots[i] == before[i].block) out_ << "note: nbInitPlugIn left the " << names[i] << " as it was\n";
            if (slots[i]) *texts[i] = std::string(slots[i]);
            blocks_.Release(slots[i]);
        }
    } else {
        skipped("nbInitPlugIn");
    }

    if (entry.registerPlugIn) {
        // The flag is up for this one call and down again before the registrations that follow.
        callbacks_.SetRegistering(true);
        // Procedures that exist in both calling conventions go as a pair; the two cast to
        // OpaqueProc have a single version.
        plugin_.Call(entry.registerPlugIn, "nbRegisterPlugIn",
                     PerKind<nb::AddActionProc, nb::sc::AddActionProc>{&Callbacks::AddAction, &Callbacks::AddActionStdcall},
                     reinterpret_cast<nb::OpaqueProc>(&Callbacks::NeverAddFile),
                     reinterpret_cast<nb::OpaqueProc>(&Callbacks::NeverGetVariable),
                     PerKind<nb::SetVariableProc, nb::sc::SetVariableProc>{&Callbacks::SetVariable,
                                                                           &Callbacks::SetVariableStdcall});
        callbacks_.SetRegistering(false);
    } else {
        skipped("nbRegisterPlugIn");
    }
    // For entry points that take one procedure and nothing else.
    auto registerProc = [&](const auto& e, void (*proc)() noexcept, const char* name) {
        if (!e) return skipped(name);
        plugin_.Call(e, name, reinterpret_cast<nb::OpaqueProc>(proc));
    };
    registerProc(entry.registerScriptProcessor, &Callbacks::NeverScriptProcessor, "nbRegisterScriptProcessor");
    // Goes through the member function because the same call can be repeated later, with or
    // without a procedure.
    if (!RegisterInterfaceAccess(true)) skipped("nbRegisterInterfaceAccess");
    registerProc(entry.registerStreamAccess, &Callbacks::NeverStreamAccess, "nbRegisterStreamAccess");
}

void Host::PrintInfo() {
    const PlugInKind kind = plugin_.kind();
    out_ << "Plug-in: " << path_ << "\n";
    out_ << "Kind:    "
         << (kind == PlugInKind::Register  ? "register convention (undecorated exports)"
             : kind == PlugInKind::Stdcall ? "stdcall (decorated exports)"
                                           : "no entry points")
         << "\n";
    out_ << "Exports:";
    for (const std::string& name : plugin_.exports()) out_ << " " << name;
    out_ << (plugin_.exports().empty() ? " (none)\n" : "\n");
    out_ << "Title:   " << Shown(title_, "(none)") << "\n";
    out_ << "Author:  " << Shown(author_, "(none)") << "\n";
    out_ << "Hint:    " << Shown(hint_, "(none)") << "\n";
    PrintCatalogue();
}

void Host::PrintCatalogue() {
    const std::vector<CatalogueRow>& rows = catalogue();
    out_ << "Catalogue: " << rows.size() << (rows.size() == 1 ? " entry\n" : " entries\n");
    for (const CatalogueRow& row : rows) {
        out_ << "  id " << row.id << "  " << Quoted(row.name) << "  kinds";
        // The cast makes it a number: a std::uint8_t is written to a stream as a character, so
        // kind 65 would print as A.
        for (std::uint8_t k : row.kinds) out_ << " " << int(k);
        out_ << "  last " << row.lastKindIndex << "  count " << row.paramCount << "\n";
        out_ << "      " << Quoted(row.hint) << "\n";
    }
}

void Host::Shutdown() { EndRun(false); }

void Host::Unload() { EndRun(true); }

void Host::ExpectLoaded() const {
    if (!loaded()) throw core::Error("the plug-in is not loaded");
}

// The plug-in is told first, while its code and windows still exist; its windows go before the
// library, since their procedures lie in it; the caller's words return once no plug-in code is
// left to run.
void Host::EndRun(bool keepPage) {
    // With no library loaded only the page can be left, so Shutdown after Unload just closes it,
    // and a further call finds nothing to do.
    if (!plugin_) {
        if (!keepPage) page_.reset();
        return;
    }
    NotifyObjects(nb::kNotifyLeavingRunMode);
    SendMessageCode(nb::kMessageLeavingRunMode);
    if (page_) page_->Pump();
    // Windows inside the page's objects go with the page, as in the authoring host; a page that
    // stays loses them now, before their code goes.
    if (!keepPage) {
        page_.reset();
    } else if (page_ && page_->window()) {
        // Destroying a window also destroys its children, which may come later in this list, so
        // each handle is tested again. Windows outside the page are left for DestroyLeftWindows,
        // which reports them.
        for (HWND w : PlugInWindows(plugin_.get()).windows)
            if (IsWindow(w) && IsChild(page_->window(), w)) DestroyWindow(w);
    }
    // Comes after the page's windows are gone, so that only windows of the plug-in's own are
    // counted as a fault.
    DestroyLeftWindows();
    plugin_.Free();
    forms::WriteFpuWords(callerFpu_);
    // Its own clean-up has run by now: what it still holds is lost.
    if (gdi_.Live() != 0) {
        std::string lost = "the plug-in still held " + std::to_string(gdi_.Live()) + " GDI object(s) when unloaded:";
        for (const std::string& line : gdi_.DescribeLive()) lost += " " + line + ";";
        AddProblem(lost);
    }
    // Otherwise the handles reported here would be counted again when the next plug-in ends.
    gdi_.Clear();
}

void Host::DestroyLeftWindows() {
    // Any window left would outlive the code behind it. A list short of memory counts the windows
    // it could not hold, so they are reported, and destroyed in a later round.
    WindowList left = PlugInWindows(plugin_.get());
    // Reported once, before the rounds, with the windows that did not fit in the list included.
    if (left.count() != 0)
        AddProblem("the plug-in still had " + std::to_string(left.count()) +
                   " window(s) of its own after nbMessage 2; destroyed before unloading it");
    // If the list held 100 of 150 windows, the first round destroys those 100 and lists again, and
    // the second gets the other 50. A complete list needs one round; the bound of 8 ends the loop
    // even if new windows keep appearing.
    for (int round = 0; round < 8 && !left.windows.empty(); ++round) {
        for (HWND w : left.windows)
            if (IsWindow(w)) DestroyWindow(w);
        if (left.unlisted == 0) break;
        left = PlugInWindows(plugin_.get());
    }
}

// The caller's words still come back, since no plug-in code runs afterwards; the window and GDI
// checks of EndRun are left out.
void Host::FreeWithoutRelease() {
    if (!plugin_) return;
    plugin_.Free();
    forms::WriteFpuWords(callerFpu_);
}

// Also works with nothing loaded: Unload then does nothing and Load takes the last path again.
bool Host::Reload() {
    const std::string path = path_;
    Unload();
    return Load(path);
}

// The code is part of the call's label, so a fault found after it names, for example, "nbMessage
// 2".
bool Host::SendMessageCode(std::int32_t code) {
    const auto& message = plugin_.entry().message;
    if (!message) return false;
    plugin_.Call(message, "nbMessage " + std::to_string(code), code, std::int32_t{0});
    return true;
}

void Host::NotifyObjects(std::intptr_t notification, const HWND* only) {
    if (!page_) return;
    // Collected first: a window may go away while it handles the notification.
    std::vector<std::pair<HWND, HWND>> targets; // (object, attached window)
    for (HWND object : page_->ObjectWindows()) {
        if (only && object != *only) continue;
        // Takes direct children only; windows nested deeper are the attached window's own affair.
        for (HWND child = GetWindow(object, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            targets.emplace_back(object, child);
    }
    // SendMessageA reaches the plug-in's window procedures without going through plugin_.Call, so
    // the words are checked by hand, against those in force on entry.
    const forms::FpuWords before = forms::ReadFpuWords();
    for (const auto& [object, child] : targets)
        if (IsWindow(child))
            SendMessageA(child, nb::kObjectNotify, reinterpret_cast<WPARAM>(object), static_cast<LPARAM>(notification));
    if (!targets.empty() && plugin_)
        plugin_.CheckFpuWords("the object notification " + std::to_string(notification), before);
}

bool Host::Report() {
    // Written before the blocks in leaked_ are freed; the other way round they would be missing
    // from the leak report.
    const bool clean = report_.Write(err_, blocks_, gdi_);
    // Reported once: the held blocks are freed now, so a second report starts clean.
    for (char*& block : leaked_) blocks_.Release(block);
    leaked_.clear();
    return clean;
}

// The pointer leads into the catalogue, which the next Load clears.
const CatalogueRow* Host::FindCatalogue(std::string_view name) const noexcept {
    for (const CatalogueRow& row : catalogue())
        if (SameText(row.name, name)) return &row;
    return nullptr;
}

bool Host::RunAction(const CatalogueRow& row, const std::vector<std::optional<std::string>>& params,
                     std::optional<std::int32_t> lastIndex) {
    const auto& exec = plugin_.entry().execAction;
    // These tests come before any slot is made, so a refused call allocates nothing and never
    // reaches the plug-in.
    if (row.id == 0) throw core::Error(row.name + " is a group heading, not an action");
    if (!exec) throw core::Error(row.name + ": the plug-in does not export nbExecAction");
    if (exec.std && params.empty()) throw core::Error(row.name + ": a stdcall plug-in is handed at least one parameter");

    ParamSlots slots(blocks_, params);
    // Two parameters give a last index of 1 unless the caller names another, which is handed on as
    // it stands.
    const bool result = nb::FromBool8(plugin_.Call(exec, "nbExecAction " + std::to_string(row.id), row.id, slots.array(),
                                                   RegisterOnly{lastIndex ? *lastIndex : slots.lastIndex()}));
    for (std::size_t i = 0; i < slots.size(); ++i) slots.Settle(i);
    out_ << row.name << " -> " << (result ? "true" : "false") << "\n";
    lastResult_ = result;
    return result;
}

// The id is not looked up in the catalogue, and lastResult_ stays that of the last action run.
EditOutcome Host::EditAction(std::int32_t id, const std::vector<std::optional<std::string>>& params) {
    const auto& edit = plugin_.entry().editAction;
    if (!edit) throw core::Error("the plug-in does not export nbEditAction");
    if (edit.std && params.empty()) throw core::Error("a stdcall plug-in is handed at least one parameter");

    ParamSlots slots(blocks_, params);
    EditOutcome outcome;
    outcome.result = nb::FromBool8(
        plugin_.Call(edit, "nbEditAction " + std::to_string(id), id, slots.array(), RegisterOnly{slots.lastIndex()}));
    out_ << "edit " << id << " -> " << (outcome.result ? "true" : "false");
    // Each text is copied into the outcome while its block is alive; the slots release their
    // blocks on return. With "2" and a null slot handed over, and slot 0 replaced by a block
    // reading "3", params ends as "3" and nullopt, replaced as true and false.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots.Settle(i);
        outcome.replaced.push_back(slots.replaced(i));
        outcome.params.push_back(slots.at(i) ? std::optional<std::string>(slots.at(i)) : std::nullopt);
        out_ << " " << Shown(outcome.params.back(), "null", 60) << (outcome.replaced.back() ? " (new block)" : "");
    }
    out_ << "\n";
    return outcome;
}

bool Host::About() {
    const auto& about = plugin_.entry().about;
    if (!about) return false;
    plugin_.Call(about, "nbAbout");
    return true;
}

// Offering nothing still makes the call, with a null procedure for either convention.
bool Host::RegisterInterfaceAccess(bool offered) {
    const auto& entry = plugin_.entry().registerInterfaceAccess;
    if (!entry) return false;
    plugin_.Call(entry, "nbRegisterInterfaceAccess",
                 PerKind<nb::InterfaceAccessProc, nb::sc::InterfaceAccessProc>{
                     offered ? &Callbacks::InterfaceAccess : nullptr, offered ? &Callbacks::InterfaceAccessStdcall : nullptr});
    return true;
}

void Host::LeakBlock(std::string_view text) {
    // Room is made before the block, so push_back cannot fail afterwards and lose the only pointer
    // to it.
    leaked_.reserve(leaked_.size() + 1);
    leaked_.push_back(blocks_.Alloc(text));
}

} // namespace vz::host

#include "host/host.hpp"

#include <cstdio>
#include <exception>

#include "core/error.hpp"
#include "host/lens.hpp"
#include "host/pe.hpp"
#include "host/text.hpp"

namespace vz::host {

namespace {

// Slots the plug-in receives but must never call: their calling conventions are not ours to know,
// so a call cannot return; it ends the run with the reason.
[[noreturn]] void NeverCalled(const char* what) noexcept {
    std::fprintf(stderr, "nbhost: the plug-in called %s, which it is never to call\n", what);
    std::fflush(nullptr);
    ExitProcess(3);
}
void NeverAddFile() noexcept { NeverCalled("the 2nd procedure of nbRegisterPlugIn"); }
void NeverGetVariable() noexcept { NeverCalled("the 3rd procedure of nbRegisterPlugIn"); }
void NeverScriptProcessor() noexcept { NeverCalled("the script processor"); }
void NeverStreamAccess() noexcept { NeverCalled("the stream access procedure"); }

template <typename Fn> void Bind(Fn& fn, HMODULE module, const char* name) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string HexWord(std::uint32_t v, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "$";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) s += hex[(v >> shift) & 0xF];
    return s;
}

// The MXCSR bits that control (masks, rounding, flush-to-zero); the low six are sticky flags.
constexpr std::uint32_t kMxcsrControl = 0xFFC0;
// The x87 control word's defined bits; bit 6 is reserved and reads as 1 on some processors.
constexpr std::uint16_t kX87Control = 0x1F3F;

std::string Shown(const std::optional<std::string>& s) { return s ? *s : std::string("(none)"); }

// A parameter as the output shows it: quoted, long ones cut short with their length.
std::string Brief(const std::optional<std::string>& s) {
    if (!s) return "null";
    if (s->size() <= 60) return Quoted(*s);
    return Quoted(s->substr(0, 40)) + "... (" + std::to_string(s->size()) + " characters)";
}

// The parameters are host blocks for the duration of a call; the plug-in may replace them.
struct ParamSlots {
    GlobalBlocks& blocks;
    std::vector<char*> p;
    ~ParamSlots() {
        for (char*& s : p) blocks.Release(s);
    }
};

} // namespace

// ---- Variables

void Variables::Set(std::string_view name, std::optional<std::string> value) {
    std::string key = FoldCase(name);
    if (!value) {
        vars_.erase(key);
        return;
    }
    auto it = vars_.find(key);
    if (it == vars_.end())
        vars_.emplace(std::move(key), std::make_pair(std::string(name), std::move(*value)));
    else
        it->second.second = std::move(*value);
}

std::optional<std::string> Variables::Get(std::string_view name) const {
    auto it = vars_.find(FoldCase(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second.second;
}

std::vector<std::pair<std::string, std::string>> Variables::All() const {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& [key, entry] : vars_) all.push_back(entry);
    return all;
}

// ---- Host

Host* Host::current_ = nullptr;

Host::Host(std::ostream& out, std::ostream& err, forms::FpuWords fpu) : out_(out), err_(err), fpu_(fpu) {
    current_ = this;
}

Host::~Host() {
    Shutdown();
    for (char*& block : leaked_) blocks_.Release(block); // only if Report was never reached
    if (current_ == this) current_ = nullptr;
}

Page& Host::OpenPage() {
    if (!page_) page_ = std::make_unique<Page>();
    return *page_;
}

bool Host::Load(const std::string& path) {
    if (module_) Unload();
    path_ = path;
    exports_.clear();
    title_.reset(), author_.reset(), hint_.reset();
    catalogue_.clear();
    // The words are in force from before the library's own start-up code runs.
    callerFpu_ = forms::ReadFpuWords();
    forms::WriteFpuWords(fpu_);
    module_ = LoadLibraryA(path.c_str());
    if (!module_) {
        err_ << "nbhost: cannot load " << path << " (error " << GetLastError() << ")\n";
        return false;
    }
    CheckFpuWords("loading the library");
    exports_ = ExportedNames(module_);
    Bind();
    const bool anyEntry = kind_ != PlugInKind::None;
    // Watching starts before the first entry point, so every block the plug-in makes from then on is seen.
    if (anyEntry && !blocks_.Watch(module_))
        out_ << "note: the plug-in imports neither GlobalAlloc nor GlobalFree; blocks it replaces are "
                "taken as freed\n";
    if (anyEntry) gdi_.Watch(module_);
    std::string file = path.substr(path.find_last_of("/\\") + 1);
    OpenPage().SetTitle("nbhost - " + file);
    StartUp();
    SendMessageCode(nb::kMessageRunModeEntered);
    return true;
}

void Host::Bind() {
    // Undecorated names first (the host's register convention); a plug-in with none of them may
    // be of the stdcall kind.
    auto bindAll = [this](bool decorated) {
        entry_ = {};
        auto one = [&](auto& entry, const char* plain, const char* decoratedName) {
            if (decorated)
                vz::host::Bind(entry.std, module_, decoratedName);
            else
                vz::host::Bind(entry.reg, module_, plain);
            return static_cast<bool>(entry);
        };
        bool any = one(entry_.init, "nbInitPlugIn", "_nbInitPlugIn@16");
        any |= one(entry_.registerPlugIn, "nbRegisterPlugIn", "_nbRegisterPlugIn@16");
        any |= one(entry_.registerScriptProcessor, "nbRegisterScriptProcessor", "_nbRegisterScriptProcessor@4");
        any |= one(entry_.registerInterfaceAccess, "nbRegisterInterfaceAccess", "_nbRegisterInterfaceAccess@4");
        any |= one(entry_.registerStreamAccess, "nbRegisterStreamAccess", "_nbRegisterStreamAccess@4");
        any |= one(entry_.execAction, "nbExecAction", "_nbExecAction@8");
        any |= one(entry_.message, "nbMessage", "_nbMessage@8");
        any |= one(entry_.editAction, "nbEditAction", "_nbEditAction@8");
        any |= one(entry_.about, "nbAbout", "_nbAbout@0");
        return any;
    };
    if (bindAll(false))
        kind_ = PlugInKind::Register;
    else if (bindAll(true))
        kind_ = PlugInKind::Stdcall;
    else
        kind_ = PlugInKind::None;
}

namespace {

bool SameControl(const forms::FpuWords& a, const forms::FpuWords& b) {
    return (a.x87 & kX87Control) == (b.x87 & kX87Control) && (a.mxcsr & kMxcsrControl) == (b.mxcsr & kMxcsrControl);
}

} // namespace

void Host::CheckFpuWords(const std::string& after, const std::optional<forms::FpuWords>& before) {
    if (!module_ && after != "loading the library") return;
    // A call must give back the words it was called with: the host's, or, inside one of the
    // plug-in's own modal loops (a move loop that runs nbhost's code), the words found there.
    const forms::FpuWords expected = before ? *before : fpu_;
    const forms::FpuWords now = forms::ReadFpuWords();
    if (SameControl(now, expected)) return;
    AddProblem(after + " left the floating-point control words at x87 " + HexWord(now.x87, 4) + ", SSE " +
               HexWord(now.mxcsr, 4) + "; it was called with x87 " + HexWord(expected.x87, 4) + ", SSE " +
               HexWord(expected.mxcsr, 4));
    forms::WriteFpuWords(expected); // one report per change
}

void Host::NoteFpuWordsHere(const std::string& where) {
    // A modal loop of the plug-in's that runs the host's code must give it the host's words.
    const forms::FpuWords now = forms::ReadFpuWords();
    if (SameControl(now, fpu_) || fpuNoted_) return;
    fpuNoted_ = true;
    AddProblem(where + ", nbhost ran with floating-point control words x87 " + HexWord(now.x87, 4) + ", SSE " +
               HexWord(now.mxcsr, 4) + ", not the host's x87 " + HexWord(fpu_.x87, 4) + ", SSE " +
               HexWord(fpu_.mxcsr, 4));
}

void Host::StartUp() {
    auto skipped = [this](const char* name) { out_ << "skipped " << name << ": the plug-in does not export it\n"; };

    if (entry_.init) {
        // The slots hold host blocks, so the plug-in has to free them when it replaces them.
        char* slots[3] = {blocks_.Alloc("(host title)"), blocks_.Alloc("(host author)"), blocks_.Alloc("(host hint)")};
        const GlobalBlocks::Mark before[3] = {blocks_.MarkOf(slots[0]), blocks_.MarkOf(slots[1]),
                                              blocks_.MarkOf(slots[2])};
        if (entry_.init.reg)
            entry_.init.reg(page_->window(), &slots[0], &slots[1], &slots[2]);
        else
            entry_.init.std(page_->window(), &slots[0], &slots[1], &slots[2]);
        CheckFpuWords("nbInitPlugIn");
        static const char* const names[3] = {"title", "author", "hint"};
        std::optional<std::string>* texts[3] = {&title_, &author_, &hint_};
        for (int i = 0; i < 3; ++i) {
            blocks_.Settle(before[i], slots[i], names[i]);
            if (slots[i] == before[i].block) out_ << "note: nbInitPlugIn left the " << names[i] << " as it was\n";
            if (slots[i]) *texts[i] = std::string(slots[i]);
            blocks_.Release(slots[i]);
        }
    } else {
        skipped("nbInitPlugIn");
    }

    if (entry_.registerPlugIn) {
        registering_ = true;
        void* second = reinterpret_cast<void*>(&NeverAddFile);
        void* third = reinterpret_cast<void*>(&NeverGetVariable);
        if (entry_.registerPlugIn.reg)
            entry_.registerPlugIn.reg(&Host::AddAction, second, third, &Host::SetVariable);
        else
            entry_.registerPlugIn.std(&Host::AddActionStdcall, second, third, &Host::SetVariableStdcall);
        registering_ = false;
        CheckFpuWords("nbRegisterPlugIn");
    } else {
        skipped("nbRegisterPlugIn");
    }
    auto registerProc = [&](const auto& entry, void* proc, const char* name) {
        if (!entry) return skipped(name);
        if (entry.reg)
            entry.reg(proc);
        else
            entry.std(proc);
        CheckFpuWords(name);
    };
    registerProc(entry_.registerScriptProcessor, reinterpret_cast<void*>(&NeverScriptProcessor),
                 "nbRegisterScriptProcessor");
    if (entry_.registerInterfaceAccess.reg)
        entry_.registerInterfaceAccess.reg(&Host::InterfaceAccess);
    else if (entry_.registerInterfaceAccess.std)
        entry_.registerInterfaceAccess.std(&Host::InterfaceAccessStdcall);
    else
        skipped("nbRegisterInterfaceAccess");
    CheckFpuWords("nbRegisterInterfaceAccess");
    registerProc(entry_.registerStreamAccess, reinterpret_cast<void*>(&NeverStreamAccess), "nbRegisterStreamAccess");
}

void Host::PrintInfo() {
    out_ << "Plug-in: " << path_ << "\n";
    out_ << "Kind:    "
         << (kind_ == PlugInKind::Register  ? "register convention (undecorated exports)"
             : kind_ == PlugInKind::Stdcall ? "stdcall (decorated exports)"
                                            : "no entry points")
         << "\n";
    out_ << "Exports:";
    for (const std::string& name : exports_) out_ << " " << name;
    out_ << (exports_.empty() ? " (none)\n" : "\n");
    out_ << "Title:   " << Shown(title_) << "\n";
    out_ << "Author:  " << Shown(author_) << "\n";
    out_ << "Hint:    " << Shown(hint_) << "\n";
    PrintCatalogue();
}

void Host::PrintCatalogue() {
    out_ << "Catalogue: " << catalogue_.size() << (catalogue_.size() == 1 ? " entry\n" : " entries\n");
    for (const CatalogueRow& row : catalogue_) {
        out_ << "  id " << row.id << "  " << Quoted(row.name) << "  kinds";
        for (std::uint8_t k : row.kinds) out_ << " " << int(k);
        out_ << "  last " << row.lastKindIndex << "  count " << row.paramCount << "\n";
        out_ << "      " << Quoted(row.hint) << "\n";
    }
}

void Host::Shutdown() { EndRun(false); }

void Host::Unload() { EndRun(true); }

void Host::EndRun(bool keepPage) {
    if (!module_) {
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
        for (HWND w : PlugInWindows(module_))
            if (IsWindow(w) && IsChild(page_->window(), w)) DestroyWindow(w);
    }
    // Any other window would outlive the code behind it.
    std::vector<HWND> left = PlugInWindows(module_);
    if (!left.empty()) {
        AddProblem("the plug-in still had " + std::to_string(left.size()) +
                   " window(s) of its own after nbMessage 2; destroyed before unloading it");
        for (HWND w : left)
            if (IsWindow(w)) DestroyWindow(w);
    }
    FreeLibrary(module_);
    module_ = nullptr;
    entry_ = {};
    forms::WriteFpuWords(callerFpu_);
    // Its own clean-up has run by now: what it still holds is lost.
    if (gdi_.Live() != 0) {
        std::string lost = "the plug-in still held " + std::to_string(gdi_.Live()) + " GDI object(s) when unloaded:";
        for (const std::string& line : gdi_.DescribeLive()) lost += " " + line + ";";
        AddProblem(lost);
    }
    gdi_.Clear();
}

void Host::FreeWithoutRelease() {
    if (!module_) return;
    FreeLibrary(module_);
    module_ = nullptr;
    entry_ = {};
    forms::WriteFpuWords(callerFpu_);
}

bool Host::Reload() {
    const std::string path = path_;
    Unload();
    return Load(path);
}

bool Host::SendMessageCode(std::int32_t code) {
    if (!entry_.message) return false;
    const forms::FpuWords before = forms::ReadFpuWords();
    if (entry_.message.reg)
        entry_.message.reg(code, 0);
    else
        entry_.message.std(code, 0);
    CheckFpuWords("nbMessage " + std::to_string(code), before);
    return true;
}

void Host::NotifyObjects(std::intptr_t notification, const HWND* only) {
    if (!page_) return;
    // Collected first: a window may go away while it handles the notification.
    std::vector<std::pair<HWND, HWND>> targets; // (object, attached window)
    for (HWND object : page_->ObjectWindows()) {
        if (only && object != *only) continue;
        for (HWND child = GetWindow(object, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            targets.emplace_back(object, child);
    }
    const forms::FpuWords before = forms::ReadFpuWords();
    for (const auto& [object, child] : targets)
        if (IsWindow(child))
            SendMessageA(child, nb::kObjectNotify, reinterpret_cast<WPARAM>(object), static_cast<LPARAM>(notification));
    if (!targets.empty()) CheckFpuWords("the object notification " + std::to_string(notification), before);
}

bool Host::Report() {
    for (const std::string& p : problems_) err_ << "nbhost: " << p << "\n";
    if (blocks_.unwatched())
        err_ << "nbhost: " << blocks_.unwatched() << " block(s) or fault(s) went unrecorded for want of memory\n";
    if (gdi_.unrecorded())
        err_ << "nbhost: " << gdi_.unrecorded() << " GDI object(s) went unrecorded for want of memory\n";
    if (unrecorded_) err_ << "nbhost: " << unrecorded_ << " more problem(s) could not be recorded\n";
    for (const std::string& p : blocks_.problems()) err_ << "nbhost: " << p << "\n";
    std::vector<std::string> live = blocks_.DescribeLive();
    for (const std::string& line : live) err_ << "nbhost: leaked " << line << "\n";
    if (!live.empty()) err_ << "nbhost: " << live.size() << " global block(s) leaked\n";
    // Reported once: the held blocks are freed now, so a second report starts clean.
    for (char*& block : leaked_) blocks_.Release(block);
    leaked_.clear();
    return problems_.empty() && unrecorded_ == 0 && blocks_.unwatched() == 0 && gdi_.unrecorded() == 0 &&
           blocks_.problems().empty() && live.empty();
}

const CatalogueRow* Host::FindCatalogue(std::string_view name) const noexcept {
    for (const CatalogueRow& row : catalogue_)
        if (SameText(row.name, name)) return &row;
    return nullptr;
}

bool Host::RunAction(const CatalogueRow& row, const std::vector<std::optional<std::string>>& params,
                     std::optional<std::int32_t> lastIndex) {
    if (row.id == 0) throw core::Error(row.name + " is a group heading, not an action");
    if (!entry_.execAction) throw core::Error(row.name + ": the plug-in does not export nbExecAction");
    if (entry_.execAction.std && params.empty())
        throw core::Error(row.name + ": a stdcall plug-in is handed at least one parameter");

    // The parameters are host blocks for the duration of the call; the plug-in may replace them.
    struct Slots {
        GlobalBlocks& blocks;
        std::vector<char*> p;
        ~Slots() {
            for (char*& s : p) blocks.Release(s);
        }
    } slots{blocks_, {}};
    slots.p.reserve(params.size());
    for (const std::optional<std::string>& text : params) slots.p.push_back(text ? blocks_.Alloc(*text) : nullptr);
    std::vector<GlobalBlocks::Mark> before;
    for (char* p : slots.p) before.push_back(blocks_.MarkOf(p));

    nb::HostStr* array = slots.p.empty() ? nullptr : slots.p.data();
    const forms::FpuWords calledWith = forms::ReadFpuWords();
    const bool result = nb::FromBool8(entry_.execAction.reg
                                          ? entry_.execAction.reg(row.id, array, lastIndex ? *lastIndex : static_cast<std::int32_t>(slots.p.size()) - 1)
                                          : entry_.execAction.std(row.id, array));
    CheckFpuWords("nbExecAction " + std::to_string(row.id), calledWith);
    for (std::size_t i = 0; i < slots.p.size(); ++i)
        blocks_.Settle(before[i], slots.p[i], "parameter " + std::to_string(i));
    out_ << row.name << " -> " << (result ? "true" : "false") << "\n";
    lastResult_ = result;
    return result;
}

EditOutcome Host::EditAction(std::int32_t id, const std::vector<std::optional<std::string>>& params) {
    if (!entry_.editAction) throw core::Error("the plug-in does not export nbEditAction");
    if (entry_.editAction.std && params.empty())
        throw core::Error("a stdcall plug-in is handed at least one parameter");
    ParamSlots slots{blocks_, {}};
    for (const std::optional<std::string>& text : params) slots.p.push_back(text ? blocks_.Alloc(*text) : nullptr);
    std::vector<GlobalBlocks::Mark> before;
    for (char* p : slots.p) before.push_back(blocks_.MarkOf(p));

    nb::HostStr* array = slots.p.empty() ? nullptr : slots.p.data();
    EditOutcome outcome;
    const forms::FpuWords calledWith = forms::ReadFpuWords();
    outcome.result = nb::FromBool8(entry_.editAction.reg
                                       ? entry_.editAction.reg(id, array, static_cast<std::int32_t>(slots.p.size()) - 1)
                                       : entry_.editAction.std(id, array));
    CheckFpuWords("nbEditAction " + std::to_string(id), calledWith);
    out_ << "edit " << id << " -> " << (outcome.result ? "true" : "false");
    for (std::size_t i = 0; i < slots.p.size(); ++i) {
        blocks_.Settle(before[i], slots.p[i], "parameter " + std::to_string(i));
        outcome.replaced.push_back(slots.p[i] != before[i].block);
        outcome.params.push_back(slots.p[i] ? std::optional<std::string>(slots.p[i]) : std::nullopt);
        out_ << " " << Brief(outcome.params.back()) << (outcome.replaced.back() ? " (new block)" : "");
    }
    out_ << "\n";
    return outcome;
}

bool Host::About() {
    if (!entry_.about) return false;
    const forms::FpuWords calledWith = forms::ReadFpuWords();
    if (entry_.about.reg)
        entry_.about.reg();
    else
        entry_.about.std();
    CheckFpuWords("nbAbout", calledWith);
    return true;
}

bool Host::RegisterInterfaceAccess(bool offered) {
    const forms::FpuWords calledWith = forms::ReadFpuWords();
    if (entry_.registerInterfaceAccess.reg)
        entry_.registerInterfaceAccess.reg(offered ? &Host::InterfaceAccess : nullptr);
    else if (entry_.registerInterfaceAccess.std)
        entry_.registerInterfaceAccess.std(offered ? &Host::InterfaceAccessStdcall : nullptr);
    else
        return false;
    CheckFpuWords("nbRegisterInterfaceAccess", calledWith);
    return true;
}

void Host::SetHandleText(std::string_view name, std::string text) { handleTexts_[FoldCase(name)] = std::move(text); }

void Host::LeakBlock(std::string_view text) {
    leaked_.reserve(leaked_.size() + 1);
    leaked_.push_back(blocks_.Alloc(text));
}

void Host::AddProblem(std::string text) noexcept {
    try {
        problems_.push_back(std::move(text));
    } catch (...) {
        ++unrecorded_; // out of memory: counted, and the report says so
    }
}

// ---- Callbacks: nothing may leave them but their result.

void NB_REGISTER Host::AddAction(std::int32_t id, const char* name, const char* hint, std::uint8_t paramCount,
                                 std::int32_t lastKindIndex, const std::uint8_t* kinds) noexcept {
    AddActionStdcall(id, name, hint, kinds, lastKindIndex, paramCount);
}

void NB_REGISTER Host::SetVariable(const char* name, const char* value) noexcept { SetVariableStdcall(name, value); }

nb::Bool8 NB_REGISTER Host::InterfaceAccess(std::int32_t code, nb::HostStr* s) noexcept {
    return InterfaceAccessStdcall(code, s);
}

void NB_STDCALL Host::AddActionStdcall(std::int32_t id, const char* name, const char* hint,
                                       const std::uint8_t* kinds, std::int32_t lastKindIndex,
                                       std::uint8_t paramCount) noexcept {
    Host* host = current_;
    if (!host) return;
    try {
        host->OnAddAction(id, name, hint, kinds, lastKindIndex, paramCount);
    } catch (const std::exception& e) {
        host->AddProblem(std::string("AddAction failed: ") + e.what());
    } catch (...) {
        host->AddProblem("AddAction failed");
    }
}

void NB_STDCALL Host::SetVariableStdcall(const char* name, const char* value) noexcept {
    Host* host = current_;
    if (!host) return;
    try {
        host->OnSetVariable(name, value);
    } catch (const std::exception& e) {
        host->AddProblem(std::string("SetVariable failed: ") + e.what());
    } catch (...) {
        host->AddProblem("SetVariable failed");
    }
}

nb::Bool8 NB_STDCALL Host::InterfaceAccessStdcall(std::int32_t code, nb::HostStr* s) noexcept {
    Host* host = current_;
    if (!host) return 0;
    try {
        if (!s) {
            host->AddProblem("interface access " + std::to_string(code) + " was given no string slot");
            return 0;
        }
        return nb::ToBool8(host->OnInterfaceAccess(code, *s));
    } catch (const std::exception& e) {
        host->AddProblem(std::string("interface access failed: ") + e.what());
    } catch (...) {
        host->AddProblem("interface access failed");
    }
    return 0;
}

void Host::OnAddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                       std::int32_t lastKindIndex, std::uint8_t paramCount) {
    if (!registering_) AddProblem("AddAction was called outside nbRegisterPlugIn");
    CatalogueRow row;
    row.id = id;
    row.name = name ? name : "";
    row.hint = hint ? hint : "";
    row.lastKindIndex = lastKindIndex;
    row.paramCount = paramCount;
    if (!name) AddProblem("AddAction " + std::to_string(id) + " has no name");
    // A byte parameter holds at most 255 kinds; anything beyond that is not a kind array.
    if (lastKindIndex < -1 || lastKindIndex > 255)
        AddProblem("AddAction " + Quoted(row.name) + " has last kind index " + std::to_string(lastKindIndex));
    else if (lastKindIndex >= 0 && !kinds)
        AddProblem("AddAction " + Quoted(row.name) + " has no kind array");
    else if (lastKindIndex >= 0)
        row.kinds.assign(kinds, kinds + lastKindIndex + 1);
    catalogue_.push_back(std::move(row));
}

void Host::OnSetVariable(const char* name, const char* value) {
    if (!name) {
        AddProblem("SetVariable was given no name");
        return;
    }
    std::string_view n(name);
    if (n.size() < 2 || n.front() != '[' || n.back() != ']')
        out_ << "note: the variable name " << Excerpt(n) << " lacks its square brackets\n";
    const std::string shownName = n.size() > 160 ? Excerpt(n) : std::string(n);
    if (value)
        out_ << "  " << shownName << " := " << Excerpt(value) << "\n";
    else
        out_ << "  " << shownName << " cleared\n";
    vars_.Set(n, value ? std::optional<std::string>(value) : std::nullopt);
}

bool Host::OnInterfaceAccess(std::int32_t code, nb::HostStr& s) {
    const std::string in = s ? s : "";
    switch (code) {
    case nb::kAccessCanAttach: // this host can attach controls to objects
        if (!attachSupport_) {
            out_ << "  access 6 -> unchanged (no attaching)\n";
            return false;
        }
        blocks_.Replace(s, "1");
        out_ << "  access 6 -> \"1\"\n";
        return true;
    case nb::kAccessObjectWindow: {
        HWND hwnd = page_ ? page_->Find(in) : nullptr;
        std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(hwnd));
        if (auto it = handleTexts_.find(FoldCase(in)); it != handleTexts_.end()) handle = it->second;
        blocks_.Replace(s, handle);
        out_ << "  access 7 " << Excerpt(in) << " -> " << Quoted(handle) << "\n";
        return hwnd != nullptr;
    }
    case nb::kAccessPickObject: {
        std::optional<std::string> pick = std::move(pick_);
        pick_.reset(); // each scripted pick answers one request
        pickOffered_ = in;
        out_ << "  access 8 " << Quoted(in) << " -> " << (pick ? Quoted(*pick) : std::string("cancel")) << "\n";
        if (!pick) return false;
        blocks_.Replace(s, *pick);
        return true;
    }
    default:
        out_ << "note: interface access with unknown code " << code << "\n";
        return false;
    }
}

} // namespace vz::host

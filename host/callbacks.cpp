/*
 * Answers a plug-in's calls into the host: it records the actions being registered, keeps the
 * script variables and replies to interface access requests. The procedures handed out are static
 * and find their object through current_. The register forms pass their arguments on to the
 * stdcall forms, which run the matching On... member inside Guarded. Faults go to the run report,
 * and a trace of variable and access calls goes to the output stream. Scripted answers must be set
 * before the request that uses them.
 */
#include "host/callbacks.hpp"

#include <exception>

#include "desktop/text.hpp"
#include "host/blocks.hpp"
#include "host/page.hpp"
#include "host/report.hpp"

namespace vz::host {

using namespace desktop;

namespace {

[[noreturn]] void NeverCalled(const char* what) noexcept {
    EndProcess(ExitCode::ForbiddenCall, std::string("the plug-in called ") + what + ", which it is never to call");
}

// Nothing may leave a procedure but its result: a failure is a fault of the run.
template <typename R, typename Body>
R Guarded(Callbacks* self, RunReport* report, const char* what, R fallback, Body&& body) noexcept {
    // With no Callbacks alive the report pointer is null as well, so this test has to come before
    // the body and both handlers.
    if (!self) return fallback;
    try {
        return body();
    } catch (const std::exception& e) {
        report->Add(std::string(what) + " failed: " + e.what());
    } catch (...) {
        report->Add(std::string(what) + " failed");
    }
    // Reached only after a failure, so the plug-in sees an ordinary result, such as 0 from
    // interface access.
    return fallback;
}

} // namespace

// ---- Variables

void Variables::Set(std::string_view name, std::optional<std::string> value) {
    std::string key = FoldCase(name);
    if (!value) {
        // Erasing drops the stored spelling too, so the next Set records the name as it is written
        // then.
        vars_.erase(key);
        return;
    }
    auto it = vars_.find(key);
    // Only the first Set stores the spelling: "[Total]" set to 1 and then "[TOTAL]" set to 2
    // leaves the one pair ("[Total]", "2").
    if (it == vars_.end())
        vars_.emplace(std::move(key), std::make_pair(std::string(name), std::move(*value)));
    else
        it->second.second = std::move(*value);
}

// Returns a copy, which outlives later changes. An unset variable gives nullopt, while one set to
// the empty text gives an empty string.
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

// ---- Callbacks

Callbacks* Callbacks::current_ = nullptr;

// page_ refers to the caller's unique_ptr itself, not to the page, so a page made or dropped later
// is seen without notice. That pointer and the other three arguments must outlive this object.
Callbacks::Callbacks(std::ostream& out, RunReport& report, GlobalBlocks& blocks, const std::unique_ptr<Page>& page)
    : out_(out), report_(report), blocks_(blocks), page_(page) {
    current_ = this;
}

// Destroying an older object must not cut off a newer one that has since taken over current_,
// hence the comparison.
Callbacks::~Callbacks() {
    if (current_ == this) current_ = nullptr;
}

void Callbacks::NeverAddFile() noexcept { NeverCalled("the 2nd procedure of nbRegisterPlugIn"); }
void Callbacks::NeverGetVariable() noexcept { NeverCalled("the 3rd procedure of nbRegisterPlugIn"); }
void Callbacks::NeverScriptProcessor() noexcept { NeverCalled("the script processor"); }
void Callbacks::NeverStreamAccess() noexcept { NeverCalled("the stream access procedure"); }

// Restores the stdcall order: here paramCount comes before lastKindIndex and kinds, there it comes
// last.
void NB_REGISTER Callbacks::AddAction(std::int32_t id, const char* name, const char* hint, std::uint8_t paramCount,
                                      std::int32_t lastKindIndex, const std::uint8_t* kinds) noexcept {
    AddActionStdcall(id, name, hint, kinds, lastKindIndex, paramCount);
}

void NB_REGISTER Callbacks::SetVariable(const char* name, const char* value) noexcept {
    SetVariableStdcall(name, value);
}

nb::Bool8 NB_REGISTER Callbacks::InterfaceAccess(std::int32_t code, nb::HostStr* s) noexcept {
    return InterfaceAccessStdcall(code, s);
}

void NB_STDCALL Callbacks::AddActionStdcall(std::int32_t id, const char* name, const char* hint,
                                            const std::uint8_t* kinds, std::int32_t lastKindIndex,
                                            std::uint8_t paramCount) noexcept {
    Callbacks* self = current_;
    // Guarded has to return some value, so the void procedures use an int that is not read. The
    // body dereferences self, which is fine because Guarded leaves early when self is null.
    Guarded(self, self ? &self->report_ : nullptr, "AddAction", 0, [&] {
        self->OnAddAction(id, name, hint, kinds, lastKindIndex, paramCount);
        return 0;
    });
}

void NB_STDCALL Callbacks::SetVariableStdcall(const char* name, const char* value) noexcept {
    Callbacks* self = current_;
    Guarded(self, self ? &self->report_ : nullptr, "SetVariable", 0, [&] {
        self->OnSetVariable(name, value);
        return 0;
    });
}

nb::Bool8 NB_STDCALL Callbacks::InterfaceAccessStdcall(std::int32_t code, nb::HostStr* s) noexcept {
    Callbacks* self = current_;
    return Guarded<nb::Bool8>(self, self ? &self->report_ : nullptr, "interface access", 0, [&]() -> nb::Bool8 {
        // This is the address of the slot. A slot that holds a null string is accepted and read as
        // empty text in OnInterfaceAccess.
        if (!s) {
            self->report_.Add("interface access " + std::to_string(code) + " was given no string slot");
            return 0;
        }
        return nb::ToBool8(self->OnInterfaceAccess(code, *s));
    });
}

void Callbacks::SetHandleText(std::string_view name, std::string text) {
    handleTexts_[FoldCase(name)] = std::move(text);
}

// Each call adds a row, even a faulty one that is also reported, so the catalogue keeps the
// plug-in's calls in order. Texts and kinds are copied out of the plug-in's memory.
void Callbacks::OnAddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                            std::int32_t lastKindIndex, std::uint8_t paramCount) {
    if (!registering_) report_.Add("AddAction was called outside nbRegisterPlugIn");
    CatalogueRow row;
    row.id = id;
    row.name = name ? name : "";
    row.hint = hint ? hint : "";
    // An index, not a count: 2 makes the code below copy three bytes, while -1 means no kinds and
    // needs no array.
    row.lastKindIndex = lastKindIndex;
    row.paramCount = paramCount;
    if (!name) report_.Add("AddAction " + std::to_string(id) + " has no name");
    // A byte parameter holds at most 255 kinds; anything beyond that is not a kind array.
    if (lastKindIndex < -1 || lastKindIndex > 255)
        report_.Add("AddAction " + Quoted(row.name) + " has last kind index " + std::to_string(lastKindIndex));
    else if (lastKindIndex >= 0 && !kinds)
        report_.Add("AddAction " + Quoted(row.name) + " has no kind array");
    else if (lastKindIndex >= 0)
        row.kinds.assign(kinds, kinds + lastKindIndex + 1);
    catalogue_.push_back(std::move(row));
}

void Callbacks::OnSetVariable(const char* name, const char* value) {
    if (!name) {
        report_.Add("SetVariable was given no name");
        return;
    }
    // Missing brackets only earn a note; the variable is still set under the name as given. The
    // size is tested first because front and back need a non-empty view.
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

bool Callbacks::OnInterfaceAccess(std::int32_t code, nb::HostStr& s) {
    // Copied before anything else because Replace releases the block s points to, and the text is
    // still needed for the trace afterwards.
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
        // Without a page, or without such an object, the answer is the text "0" and the result
        // false, but the slot is still replaced.
        HWND hwnd = page_ ? page_->Find(in) : nullptr;
        std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(hwnd));
        // A scripted text changes only the answer; the result still tells whether the page has the
        // object.
        if (auto it = handleTexts_.find(FoldCase(in)); it != handleTexts_.end()) handle = it->second;
        blocks_.Replace(s, handle);
        out_ << "  access 7 " << Excerpt(in) << " -> " << Quoted(handle) << "\n";
        return hwnd != nullptr;
    }
    case nb::kAccessPickObject: {
        std::optional<std::string> pick = std::move(pick_);
        // Moving from an optional leaves it engaged, so without this reset the next request would
        // get a leftover text instead of a cancel.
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

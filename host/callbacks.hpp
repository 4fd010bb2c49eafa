#pragma once
// The procedures nbhost hands a plug-in: AddAction, SetVariable and interface access, in both
// calling conventions, and the ones it may only keep. What they record (the catalogue, the
// variables) and answer from (the page's objects, the scripted picks) lives here with them.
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

namespace vz::host {

class GlobalBlocks;
class Page;
class RunReport;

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

class Callbacks {
public:
    // `page` is the host's page, which may come and go.
    Callbacks(std::ostream& out, RunReport& report, GlobalBlocks& blocks, const std::unique_ptr<Page>& page);
    ~Callbacks();
    Callbacks(const Callbacks&) = delete;
    Callbacks& operator=(const Callbacks&) = delete;

    // The procedures handed to plug-ins of the register kind (in the host's order; AddAction's
    // stack parameters are declared in reverse, see abi/host_abi.hpp) ...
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
    // Slots the plug-in receives but must never call: their conventions are not ours to know, so
    // a call cannot return; it ends the run with the reason.
    static void NeverAddFile() noexcept;
    static void NeverGetVariable() noexcept;
    static void NeverScriptProcessor() noexcept;
    static void NeverStreamAccess() noexcept;

    // AddAction is expected only while this is on (inside nbRegisterPlugIn).
    void SetRegistering(bool on) noexcept { registering_ = on; }
    void ClearCatalogue() noexcept { catalogue_.clear(); }
    const std::vector<CatalogueRow>& catalogue() const noexcept { return catalogue_; }
    Variables& variables() noexcept { return vars_; }

    // See Host's members of the same names.
    void SetPick(std::optional<std::string> name) { pick_ = std::move(name); }
    const std::optional<std::string>& lastPickOffered() const noexcept { return pickOffered_; }
    void ForgetPick() noexcept { pickOffered_.reset(); }
    void SetAttachSupport(bool on) noexcept { attachSupport_ = on; }
    void SetHandleText(std::string_view name, std::string text);

private:
    static Callbacks* current_; // the one the procedures serve: the last one made

    void OnAddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                     std::int32_t lastKindIndex, std::uint8_t paramCount);
    void OnSetVariable(const char* name, const char* value);
    bool OnInterfaceAccess(std::int32_t code, nb::HostStr& s);

    std::ostream& out_;
    RunReport& report_;
    GlobalBlocks& blocks_;
    const std::unique_ptr<Page>& page_;
    Variables vars_;
    std::vector<CatalogueRow> catalogue_;
    bool registering_ = false;
    std::optional<std::string> pick_;
    std::optional<std::string> pickOffered_;
    bool attachSupport_ = true;
    std::map<std::string, std::string> handleTexts_; // folded object name -> answer
};

} // namespace vz::host

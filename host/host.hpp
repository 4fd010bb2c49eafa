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
#include "host/page.hpp"
#include "plugin/abi.hpp"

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

class Host {
public:
    // Text the host reports, one line at a time: information on out, faults on err.
    Host(std::ostream& out, std::ostream& err);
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
    // Ends the run as the authoring host does: nbMessage code 2 when exported, the page closed, the
    // library unloaded. Safe to call more than once.
    void Shutdown();
    // Faults seen during the run, then every global block still live (call after Shutdown). True
    // when there was nothing to report.
    bool Report();

    Page& OpenPage(); // the page, created on first use
    Page* page() noexcept { return page_.get(); }
    Variables& variables() noexcept { return vars_; }
    GlobalBlocks& blocks() noexcept { return blocks_; }
    HMODULE module() const noexcept { return module_; }

    const std::vector<CatalogueRow>& catalogue() const noexcept { return catalogue_; }
    // The first row with that name (compared without regard to the case of A-Z), or null.
    const CatalogueRow* FindCatalogue(std::string_view name) const noexcept;
    // Runs an action through nbExecAction with the parameters as written (last index = count - 1).
    // Throws vz::core::Error when the row is a group heading or nbExecAction is not exported.
    bool RunAction(const CatalogueRow& row, const std::vector<std::string>& params);

    // What the next object pick (interface access code 8) returns: a name, or nothing (cancel).
    void SetPick(std::optional<std::string> name) { pick_ = std::move(name); }
    // A host block made and kept on purpose, never freed: it shows in the leak report.
    void LeakBlock(std::string_view text);

    void AddProblem(std::string text) noexcept;
    bool HasProblems() const noexcept { return !problems_.empty() || !blocks_.problems().empty(); }

    // The callbacks handed to the plug-in.
    static void NB_CALL AddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                                  std::int32_t lastKindIndex, std::uint8_t paramCount) noexcept;
    static void NB_CALL SetVariable(const char* name, const char* value) noexcept;
    static bool NB_CALL InterfaceAccess(std::int32_t code, nb::HostStr* s) noexcept;

private:
    struct EntryPoints {
        nb::InitPlugInFn init = nullptr;
        nb::RegisterPlugInFn registerPlugIn = nullptr;
        nb::RegisterProcFn registerScriptProcessor = nullptr;
        nb::RegisterInterfaceAccessFn registerInterfaceAccess = nullptr;
        nb::RegisterProcFn registerStreamAccess = nullptr;
        nb::ExecActionFn execAction = nullptr;
        nb::MessageFn message = nullptr;
    };

    void Bind();
    void StartUp();
    void OnAddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                     std::int32_t lastKindIndex, std::uint8_t paramCount);
    void OnSetVariable(const char* name, const char* value);
    bool OnInterfaceAccess(std::int32_t code, nb::HostStr& s);

    static Host* current_;

    std::ostream& out_;
    std::ostream& err_;
    GlobalBlocks blocks_;
    Variables vars_;
    std::unique_ptr<Page> page_;
    HMODULE module_ = nullptr;
    std::string path_;
    EntryPoints entry_;
    std::vector<std::string> exports_;
    std::optional<std::string> title_, author_, hint_;
    std::vector<CatalogueRow> catalogue_;
    bool registering_ = false;
    std::optional<std::string> pick_;
    std::vector<char*> leaked_;
    std::vector<std::string> problems_;
};

} // namespace vz::host

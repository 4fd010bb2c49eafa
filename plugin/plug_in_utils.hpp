#pragma once
// Strings exchanged with the host, and the host's callbacks as the plug-in keeps and calls them.
#include <cstdint>
#include <string>
#include <string_view>

#include "abi/host_abi.hpp"

namespace vz::plugin {

using nb::HostStr;

// Whoever replaces a HostStr frees the block that was there (fixed global memory).
void FreeHostStr(HostStr& s) noexcept;
void SetHostStr(HostStr& s, std::string_view text);

// A HostStr made for one call to the host, freed whatever happens (also when the host replaced it).
class TempHostStr {
public:
    TempHostStr() noexcept = default;
    explicit TempHostStr(std::string_view text) { SetHostStr(s_, text); }
    ~TempHostStr() { FreeHostStr(s_); }
    TempHostStr(const TempHostStr&) = delete;
    TempHostStr& operator=(const TempHostStr&) = delete;

    HostStr& slot() noexcept { return s_; }
    // The text the slot holds now; empty for null.
    std::string text() const { return s_ ? std::string(s_) : std::string(); }

private:
    HostStr s_ = nullptr;
};

// Host procedure slots: one each for the process, empty until the host fills them.
extern nb::AddActionProc HostAddAction;
extern nb::OpaqueProc HostAddFile;     // kept, never called
extern nb::OpaqueProc HostGetVariable; // kept, never called
extern nb::SetVariableProc HostSetVariable;
extern nb::OpaqueProc HostScriptProcessor; // kept, never called
extern nb::InterfaceAccessProc HostInterfaceAccess;
extern nb::OpaqueProc HostStreamAccess; // kept, never called

// Calls of the host's procedures, with the host's own floating-point words in force meanwhile.
void CallHostAddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                       std::int32_t lastKindIndex, std::uint8_t paramCount);
// HostSetVariable(name, value); a null value clears the variable. While the host has not filled
// the slot there is nowhere to report to, and nothing is written.
void SetHostVariable(const std::string& name, const char* value);
inline void SetHostVariable(const std::string& name, const std::string& value) {
    SetHostVariable(name, value.c_str());
}
// HostInterfaceAccess(code, s), with the host's Boolean read as a byte. The caller checks that
// the slot is filled.
bool CallHostInterfaceAccess(std::int32_t code, HostStr& s);

} // namespace vz::plugin

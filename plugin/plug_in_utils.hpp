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
// The text of a host string; null is the empty text.
inline std::string TextOf(HostStr s) { return s ? std::string(s) : std::string(); }

// A host string of our own (for one call to the host, or made before it is handed over), freed
// whatever happens, also when the host replaced it meanwhile.
class OwnedHostStr {
public:
    OwnedHostStr() noexcept = default;
    explicit OwnedHostStr(std::string_view text) { SetHostStr(s_, text); }
    ~OwnedHostStr() { FreeHostStr(s_); }
    OwnedHostStr(OwnedHostStr&& o) noexcept : s_(o.release()) {}
    OwnedHostStr& operator=(OwnedHostStr&& o) noexcept {
        if (this != &o) {
            FreeHostStr(s_);
            s_ = o.release();
        }
        return *this;
    }
    OwnedHostStr(const OwnedHostStr&) = delete;
    OwnedHostStr& operator=(const OwnedHostStr&) = delete;

    HostStr& slot() noexcept { return s_; }
    std::string text() const { return TextOf(s_); }
    // Hands the block over: whoever takes it frees it.
    HostStr release() noexcept {
        HostStr s = s_;
        s_ = nullptr;
        return s;
    }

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

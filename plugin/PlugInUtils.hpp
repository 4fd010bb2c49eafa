#pragma once
// Strings exchanged with the host, and the host's callbacks as the plug-in keeps them.
#include <string>
#include <string_view>

#include "plugin/abi.hpp"

namespace vz::plugin {

using nb::HostStr;

// Whoever replaces a HostStr frees the block that was there (fixed global memory).
void FreeHostStr(HostStr& s) noexcept;
void SetHostStr(HostStr& s, std::string_view text);

// A parameter past the last index, or a null one, reads as the empty string.
std::string ParamText(const HostStr* params, int lastIndex, int index);

// A HostStr made for one host call, freed whatever happens during the call.
class TempHostStr {
public:
    TempHostStr() = default;
    explicit TempHostStr(std::string_view text) { SetHostStr(s_, text); }
    ~TempHostStr() { FreeHostStr(s_); }
    TempHostStr(const TempHostStr&) = delete;
    TempHostStr& operator=(const TempHostStr&) = delete;

    HostStr* slot() noexcept { return &s_; }
    bool present() const noexcept { return s_ != nullptr; }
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

} // namespace vz::plugin

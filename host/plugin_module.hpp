#pragma once
// A plug-in library as nbhost holds it: the loaded module (freed at the end), the names it
// exports, and its entry points, bound and called in the calling convention it speaks, each call
// checked for the floating-point control words it gives back.
#include <windows.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "abi/host_abi.hpp"
#include "forms/boundary.hpp"
#include "forms/handles.hpp"

namespace vz::host {

// The calling convention a plug-in speaks, told by its export names: undecorated names are the
// authoring host's register convention, decorated ones (_nbInitPlugIn@16) stdcall.
enum class PlugInKind { None, Register, Stdcall };

// An entry point bound in the kind the plug-in speaks; both null when it does not export it.
template <typename R, typename S>
struct Entry {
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
};

// An argument that each convention takes in a kind of its own: a callback, say.
template <typename R, typename S>
struct PerKind {
    R reg;
    S std;
};
// An open array's last index, which only the register kind is handed (a stdcall plug-in's action
// entry points take the array alone).
struct RegisterOnly {
    std::int32_t value;
};

class RunReport;

// The words as a message shows them: "x87 $1332, SSE $1900".
std::string FpuWordsText(const forms::FpuWords& words);
// Whether the two control alike: the x87 control word's defined bits and MXCSR's control bits
// (its sticky flags and the x87 word's reserved bit aside).
bool SameFpuControl(const forms::FpuWords& a, const forms::FpuWords& b) noexcept;

class PlugInModule {
public:
    // Faults of its calls go to `report`.
    explicit PlugInModule(RunReport& report) noexcept : report_(report) {}

    // Loads the library and binds its entry points: undecorated names first, and the decorated
    // ones when it has none of those. False (GetLastError tells why) when it cannot be loaded.
    bool Load(const std::string& path);
    // Frees the library; the entry points go with it, its kind and exports stay for the report.
    void Free() noexcept;

    explicit operator bool() const noexcept { return static_cast<bool>(module_); }
    HMODULE get() const noexcept { return module_.get(); }
    PlugInKind kind() const noexcept { return kind_; }
    const EntryPoints& entry() const noexcept { return entry_; }
    const std::vector<std::string>& exports() const noexcept { return exports_; }

    // Calls the entry point, which it must export, in the convention it speaks, with `args` as
    // they are, PerKind ones in the kind of that convention and RegisterOnly ones for the register
    // kind alone; then checks that the call gave back the floating-point words it was called with.
    template <typename R, typename S, typename... Args>
    auto Call(const Entry<R, S>& entry, const std::string& what, const Args&... args) {
        const forms::FpuWords calledWith = forms::ReadFpuWords();
        if constexpr (std::is_void_v<decltype(std::apply(entry.reg, std::tuple_cat(RegisterPart(args)...)))>) {
            entry.reg ? std::apply(entry.reg, std::tuple_cat(RegisterPart(args)...))
                      : std::apply(entry.std, std::tuple_cat(StdcallPart(args)...));
            CheckFpuWords(what, calledWith);
        } else {
            const auto result = entry.reg ? std::apply(entry.reg, std::tuple_cat(RegisterPart(args)...))
                                          : std::apply(entry.std, std::tuple_cat(StdcallPart(args)...));
            CheckFpuWords(what, calledWith);
            return result;
        }
    }

    // `expected` must be in force after `after`: when it is not, a fault of the run, and the
    // words are put back (one report per change).
    void CheckFpuWords(const std::string& after, const forms::FpuWords& expected);

private:
    template <typename T> static std::tuple<T> RegisterPart(const T& a) { return {a}; }
    template <typename R, typename S> static std::tuple<R> RegisterPart(const PerKind<R, S>& a) { return {a.reg}; }
    static std::tuple<std::int32_t> RegisterPart(const RegisterOnly& a) { return {a.value}; }
    template <typename T> static std::tuple<T> StdcallPart(const T& a) { return {a}; }
    template <typename R, typename S> static std::tuple<S> StdcallPart(const PerKind<R, S>& a) { return {a.std}; }
    static std::tuple<> StdcallPart(const RegisterOnly&) { return {}; }

    bool BindAll(bool decorated);

    RunReport& report_;

    forms::Module module_;
    PlugInKind kind_ = PlugInKind::None;
    EntryPoints entry_;
    std::vector<std::string> exports_;
};

} // namespace vz::host

#include "host/plugin_module.hpp"

#include "desktop/pe.hpp"
#include "desktop/text.hpp"
#include "host/report.hpp"

namespace vz::host {

namespace {

// The MXCSR bits that control (masks, rounding, flush-to-zero); the low six are sticky flags.
constexpr std::uint32_t kMxcsrControl = 0xFFC0;
// The x87 control word's defined bits; bit 6 is reserved and reads as 1 on some processors.
constexpr std::uint16_t kX87Control = 0x1F3F;

// A missing export leaves fn null as well as answering false.
template <typename Fn>
bool BindOne(Fn& fn, HMODULE module, const char* name) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
}

// Writes only one of the two pointers. Call takes reg whenever it is set, so the other must
// already be null, which BindAll sees to.
template <typename E>
bool BindEntry(E& entry, HMODULE module, bool decorated, const char* plain, const char* decoratedName) {
    return decorated ? BindOne(entry.std, module, decoratedName) : BindOne(entry.reg, module, plain);
}

} // namespace

std::string FpuWordsText(const forms::FpuWords& words) {
    return "x87 $" + desktop::Hex(words.x87, 4) + ", SSE $" + desktop::Hex(words.mxcsr, 4);
}

// MXCSR $1F80 and $1FA0 count as the same, since they differ only in a sticky flag; so do x87
// $137F and $133F, which differ only in bit 6.
bool SameFpuControl(const forms::FpuWords& a, const forms::FpuWords& b) noexcept {
    return (a.x87 & kX87Control) == (b.x87 & kX87Control) && (a.mxcsr & kMxcsrControl) == (b.mxcsr & kMxcsrControl);
}

void PlugInModule::CheckFpuWords(const std::string& after, const forms::FpuWords& expected) {
    const forms::FpuWords now = forms::ReadFpuWords();
    if (SameFpuControl(now, expected)) return;
    report_.Add(after + " left the floating-point control words at " + FpuWordsText(now) + "; it was called with " +
                FpuWordsText(expected));
    forms::WriteFpuWords(expected);
}

bool PlugInModule::Load(const std::string& path) {
    Free();
    module_ = forms::Module::Load(path);
    if (!module_) return false;
    exports_ = desktop::ExportedNames(module_.get());
    if (BindAll(false))
        kind_ = PlugInKind::Register;
    else if (BindAll(true))
        kind_ = PlugInKind::Stdcall;
    else
        kind_ = PlugInKind::None;
    return true;
}

void PlugInModule::Free() noexcept {
    module_.reset();
    // The pointers lead into the library just released and must not outlive it.
    entry_ = {};
}

bool PlugInModule::BindAll(bool decorated) {
    entry_ = {};
    const HMODULE m = module_.get();
    bool any = BindEntry(entry_.init, m, decorated, "nbInitPlugIn", "_nbInitPlugIn@16");
    // Unlike ||, |= does not stop at the first success, so the remaining entry points are still
    // bound.
    any |= BindEntry(entry_.registerPlugIn, m, decorated, "nbRegisterPlugIn", "_nbRegisterPlugIn@16");
    any |= BindEntry(entry_.registerScriptProcessor, m, decorated, "nbRegisterScriptProcessor",
                     "_nbRegisterScriptProcessor@4");
    any |= BindEntry(entry_.registerInterfaceAccess, m, decorated, "nbRegisterInterfaceAccess",
                     "_nbRegisterInterfaceAccess@4");
    any |= BindEntry(entry_.registerStreamAccess, m, decorated, "nbRegisterStreamAccess", "_nbRegisterStreamAccess@4");
    any |= BindEntry(entry_.execAction, m, decorated, "nbExecAction", "_nbExecAction@8");
    any |= BindEntry(entry_.message, m, decorated, "nbMessage", "_nbMessage@8");
    any |= BindEntry(entry_.editAction, m, decorated, "nbEditAction", "_nbEditAction@8");
    any |= BindEntry(entry_.about, m, decorated, "nbAbout", "_nbAbout@0");
    return any;
}

} // namespace vz::host

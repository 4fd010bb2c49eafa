/*
 * Reaches the desktop-composition functions through pointers looked up at run time, and decides
 * from the system's version and the composition flag whether the desktop is composed. Each
 * forwarding method hands its slot and export name to Entry, casts the untyped pointer back to the
 * matching signature and passes on the library's HRESULT unchanged. They share one module handle
 * and one table of entries, filled as calls need them. CompositionEnabled joins the process's
 * binding with the version from ntdll.
 */
#include "magnifier/dwm_binding.hpp"

#include <utility>

#include "forms/handles.hpp"

namespace vz::magnifier {

namespace {

using IsCompositionEnabledProc = HRESULT(WINAPI*)(BOOL*);
using RegisterThumbnailProc = HRESULT(WINAPI*)(HWND, HWND, HTHUMBNAIL*);
using UnregisterThumbnailProc = HRESULT(WINAPI*)(HTHUMBNAIL);
using UpdateThumbnailPropertiesProc = HRESULT(WINAPI*)(HTHUMBNAIL, const DWM_THUMBNAIL_PROPERTIES*);
using GetColorizationColorProc = HRESULT(WINAPI*)(DWORD*, BOOL*);
using GetWindowAttributeProc = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);

using RtlGetVersionProc = LONG(WINAPI*)(OSVERSIONINFOW*);

} // namespace

DwmBinding::DwmBinding(std::function<HMODULE()> load) : load_(std::move(load)) {}

DwmBinding::~DwmBinding() {
    // Null when no call ever loaded the library. The cached entries point into it, so none may be
    // called after this.
    if (module_) FreeLibrary(module_);
}

void* DwmBinding::Entry(Slot slot, const char* name) {
    // The slot alone decides here, and `name` counts only until the lookup succeeds. Two functions
    // sharing a slot would get the first one's pointer, cast to the wrong signature.
    if (entries_[slot]) return entries_[slot];
    if (!module_) module_ = load_();
    if (!module_) return nullptr;
    entries_[slot] = reinterpret_cast<void*>(GetProcAddress(module_, name));
    return entries_[slot];
}

HRESULT DwmBinding::IsCompositionEnabled(BOOL* enabled) {
    void* f = Entry(kIsCompositionEnabled, "DwmIsCompositionEnabled");
    // With E_NOTIMPL the output is left unwritten, so a caller that reads it regardless must
    // initialise it first.
    return f ? reinterpret_cast<IsCompositionEnabledProc>(f)(enabled) : E_NOTIMPL;
}

HRESULT DwmBinding::RegisterThumbnail(HWND destination, HWND source, HTHUMBNAIL* thumbnail) {
    void* f = Entry(kRegisterThumbnail, "DwmRegisterThumbnail");
    return f ? reinterpret_cast<RegisterThumbnailProc>(f)(destination, source, thumbnail) : E_NOTIMPL;
}

HRESULT DwmBinding::UnregisterThumbnail(HTHUMBNAIL thumbnail) {
    void* f = Entry(kUnregisterThumbnail, "DwmUnregisterThumbnail");
    return f ? reinterpret_cast<UnregisterThumbnailProc>(f)(thumbnail) : E_NOTIMPL;
}

HRESULT DwmBinding::UpdateThumbnailProperties(HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* properties) {
    void* f = Entry(kUpdateThumbnailProperties, "DwmUpdateThumbnailProperties");
    return f ? reinterpret_cast<UpdateThumbnailPropertiesProc>(f)(thumbnail, properties) : E_NOTIMPL;
}

HRESULT DwmBinding::GetColorizationColor(DWORD* colorization, BOOL* opaqueBlend) {
    void* f = Entry(kGetColorizationColor, "DwmGetColorizationColor");
    return f ? reinterpret_cast<GetColorizationColorProc>(f)(colorization, opaqueBlend) : E_NOTIMPL;
}

HRESULT DwmBinding::GetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size) {
    void* f = Entry(kGetWindowAttribute, "DwmGetWindowAttribute");
    return f ? reinterpret_cast<GetWindowAttributeProc>(f)(window, attribute, value, size) : E_NOTIMPL;
}

DwmBinding& Dwm() {
    // Released by the module's static clean-up when the plug-in is unloaded. It is a binding for
    // the module's lifetime, like UpdateLayeredWindow's, so the form layer's live counts (what a
    // lens holds while it is open) do not include it.
    static DwmBinding binding([] { return forms::Module::LoadSystem("DWMAPI.DLL").release(); });
    return binding;
}

DWORD OsMajorVersion() noexcept {
    // ntdll is in every process; RtlGetVersion reports the system as it is, manifest or not.
    if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
        if (auto get = forms::Module::ProcFrom<RtlGetVersionProc>(ntdll, "RtlGetVersion")) {
            OSVERSIONINFOW info{};
            info.dwOSVersionInfoSize = sizeof info;
            // Zero is STATUS_SUCCESS; any other status falls through to GetVersionExA.
            if (get(&info) == 0) return info.dwMajorVersion;
        }
    }
    // Zeroed, so if the call below fills nothing the answer is 0, which CompositionEnabledOn
    // treats as too old.
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    return info.dwMajorVersion;
}

bool CompositionEnabledOn(DwmBinding& dwm, DWORD majorVersion) {
    // Windows XP reports 5 and stops here; Vista and Windows 7 both report 6 and go on.
    if (majorVersion < 6) return false;
    BOOL enabled = FALSE;
    // The call stands left of && so that `enabled` is read only after it was written. Comparing
    // with S_OK also rejects other success codes, such as S_FALSE.
    return dwm.IsCompositionEnabled(&enabled) == S_OK && enabled != FALSE;
}

bool CompositionEnabled() {
    // Nothing is remembered between calls: version and flag are asked afresh each time.
    return CompositionEnabledOn(Dwm(), OsMajorVersion());
}

} // namespace vz::magnifier

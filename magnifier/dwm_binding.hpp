#pragma once
// The run-time binding to the desktop-composition library and the path decision it serves.
//
// DWMAPI.DLL exists from Windows Vista on; the plug-in must load on earlier systems too, so the
// library is never linked. It is loaded at the first call that needs it, from the system
// directory only (a bare name would let a DLL planted along the search path stand in for it),
// and each function is looked up by its exact name and cached once found; a function the library
// lacks is looked up again at every call. A missing library or function answers E_NOTIMPL and
// does nothing; a library that failed to load is tried again at the next call. The library stays loaded until the plug-in is unloaded.
#include <windows.h>

#include <dwmapi.h>

#include <functional>

namespace vz::magnifier {

// One binding: a library handle and one cached entry per function. The process has one
// (Dwm()); tests make their own with a loader of their choosing.
class DwmBinding {
public:
    // `load` gives the library, to be freed with FreeLibrary, or null when it is absent; it is
    // asked again at every call until it gives one.
    explicit DwmBinding(std::function<HMODULE()> load);
    ~DwmBinding();
    DwmBinding(const DwmBinding&) = delete;
    DwmBinding& operator=(const DwmBinding&) = delete;

    HRESULT IsCompositionEnabled(BOOL* enabled);
    HRESULT RegisterThumbnail(HWND destination, HWND source, HTHUMBNAIL* thumbnail);
    HRESULT UnregisterThumbnail(HTHUMBNAIL thumbnail);
    HRESULT UpdateThumbnailProperties(HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* properties);
    HRESULT GetColorizationColor(DWORD* colorization, BOOL* opaqueBlend);
    HRESULT GetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size);

    // The library, or null while it is not loaded.
    HMODULE module() const noexcept { return module_; }

private:
    enum Slot { kIsCompositionEnabled, kRegisterThumbnail, kUnregisterThumbnail, kUpdateThumbnailProperties,
                kGetColorizationColor, kGetWindowAttribute, kSlots };
    // The cached entry of a slot, resolving it (and loading the library) when needed; null
    // when the library or the function is missing.
    void* Entry(Slot slot, const char* name);

    std::function<HMODULE()> load_;
    HMODULE module_ = nullptr;
    void* entries_[kSlots] = {};
};

// The process's binding: "DWMAPI.DLL" from the system directory. (<dwmapi.h> is included for
// its types only; its functions are never linked.)
DwmBinding& Dwm();

// The running system's major version as the kernel reports it. GetVersionEx answers 6 (Windows
// 8) on every later system to a program without a compatibility manifest, and the host that
// loads the plug-in may have none.
DWORD OsMajorVersion() noexcept;

// The path decision on a system of this major version through this binding: false below 6
// without touching the binding; otherwise true only when DwmIsCompositionEnabled answers S_OK
// with a non-zero flag.
bool CompositionEnabledOn(DwmBinding& dwm, DWORD majorVersion);

// Whether the desktop is composed, decided once per lens window: true puts the lens on the
// thumbnail path, false on the capture path.
bool CompositionEnabled();

} // namespace vz::magnifier

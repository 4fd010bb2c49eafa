#pragma once
// The desktop-composition library's calls under their short names, through the table of optional
// system functions (forms/platform.hpp), which loads DWMAPI.DLL from the system directory at the
// first call that needs it. A missing library or function answers E_NOTIMPL and does nothing.
#include <windows.h>

#include <dwmapi.h>

#include "forms/platform.hpp"

namespace vz::magnifier {

class DwmCalls {
public:
    HRESULT IsCompositionEnabled(BOOL* enabled) const noexcept {
        return forms::CallSystem<forms::SystemFn::DwmIsCompositionEnabled>(enabled);
    }
    HRESULT RegisterThumbnail(HWND destination, HWND source, HTHUMBNAIL* thumbnail) const noexcept {
        return forms::CallSystem<forms::SystemFn::DwmRegisterThumbnail>(destination, source, thumbnail);
    }
    HRESULT UnregisterThumbnail(HTHUMBNAIL thumbnail) const noexcept {
        return forms::CallSystem<forms::SystemFn::DwmUnregisterThumbnail>(thumbnail);
    }
    HRESULT UpdateThumbnailProperties(HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* properties) const noexcept {
        return forms::CallSystem<forms::SystemFn::DwmUpdateThumbnailProperties>(thumbnail, properties);
    }
    HRESULT GetColorizationColor(DWORD* colorization, BOOL* opaqueBlend) const noexcept {
        return forms::CallSystem<forms::SystemFn::DwmGetColorizationColor>(colorization, opaqueBlend);
    }
    HRESULT GetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size) const noexcept {
        return forms::CallSystem<forms::SystemFn::DwmGetWindowAttribute>(window, attribute, value, size);
    }
    // The library, or null while it is not loaded.
    HMODULE module() const noexcept { return forms::SystemLibraryModule(forms::SystemLibrary::Dwmapi); }
};

inline DwmCalls Dwm() noexcept {
    return {};
}

// Whether DwmIsCompositionEnabled answers S_OK with a non-zero flag.
bool DwmReportsComposition();

// Whether the desktop is composed, as the path decision sees it: below Vista no (and the library
// is never loaded), on Vista and 7 as DwmIsCompositionEnabled answers (S_OK with a non-zero
// flag), from Windows 8 on always.
bool CompositionEnabled();

} // namespace vz::magnifier

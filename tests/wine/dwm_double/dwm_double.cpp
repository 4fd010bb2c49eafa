// The composition library's test double (see dwm_double.hpp). It links the form layer for its
// resource owners only; being a DLL of its own, it shares no state with the plug-in's copy.
#include "tests/wine/dwm_double/dwm_double.hpp"

#include "forms/handles.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using vz::test::DwmCall;

namespace {

struct Thumbnail {
    HWND destination = nullptr;
    HWND source = nullptr;
    DWM_THUMBNAIL_PROPERTIES properties{};
};

// Off, as Wine's own library answers, unless the environment asks for on: every program in the
// test prefix that loads dwmapi.dll by its full path (the plug-in does) gets the double, and only
// the tests of the composition path want it on.
BOOL InitialComposition() {
    char value[8] = {};
    const DWORD n = GetEnvironmentVariableA("VZ_DWM_COMPOSITION", value, sizeof value);
    return n > 0 && n < sizeof value && std::strcmp(value, "on") == 0;
}

BOOL Composition = InitialComposition();
HRESULT CompositionResult = S_OK;
DWORD Colorization = 0xC0112233;
BOOL OpaqueBlend = FALSE;
std::map<std::string, HRESULT> Failures;
std::vector<DwmCall> Record;
std::map<HTHUMBNAIL, Thumbnail> Live;
std::map<HWND, DWORD> Cloaked;
std::map<HWND, RECT> FrameInsets;
std::uintptr_t NextHandle = 0x5000;

// The window procedures the double put in place of the destinations' own, to draw the thumbnail
// again after the window painted itself, as the window manager draws it over the window at every
// composition; the destination's own procedure is kept to pass everything on.
std::map<HWND, WNDPROC> Subclassed;

// The window manager's notice to every top-level window that composition was switched on or off.
constexpr UINT kCompositionChanged = 0x031E;

DwmCall& Note(const char* function) {
    DwmCall call;
    std::strncpy(call.function, function, sizeof call.function - 1);
    Record.push_back(call);
    return Record.back();
}

// A failure set for the function: its result, and the call does nothing else.
bool Failing(DwmCall& call) {
    auto it = Failures.find(call.function);
    if (it == Failures.end()) return false;
    call.result = it->second;
    return true;
}

// What the window manager would show: the source window's picture, source rectangle stretched
// onto the destination rectangle of the destination's client area.
void Paint(const Thumbnail& t) {
    const DWM_THUMBNAIL_PROPERTIES& p = t.properties;
    if (!p.fVisible || !IsWindowVisible(t.destination) || !IsWindow(t.source)) return;
    RECT outer{};
    GetWindowRect(t.source, &outer);
    const int w = outer.right - outer.left, h = outer.bottom - outer.top;
    if (w <= 0 || h <= 0) return;
    vz::forms::ClientDC screen;
    vz::forms::MemoryDC picture(screen.get());
    vz::forms::Bitmap bitmap(CreateCompatibleBitmap(screen.get(), w, h));
    vz::forms::SelectScope select(picture.get(), bitmap.get());
    PrintWindow(t.source, picture.get(), 0);
    vz::forms::ClientDC target(t.destination);
    StretchBlt(target.get(), p.rcDestination.left, p.rcDestination.top, p.rcDestination.right - p.rcDestination.left,
               p.rcDestination.bottom - p.rcDestination.top, picture.get(), p.rcSource.left, p.rcSource.top,
               p.rcSource.right - p.rcSource.left, p.rcSource.bottom - p.rcSource.top, SRCCOPY);
    GdiFlush();
}

LRESULT CALLBACK DestinationProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    const auto it = Subclassed.find(window);
    if (it == Subclassed.end()) return DefWindowProcA(window, msg, wp, lp);
    const WNDPROC own = it->second;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        Subclassed.erase(it);
        return CallWindowProcA(own, window, msg, wp, lp);
    }
    const LRESULT result = CallWindowProcA(own, window, msg, wp, lp);
    if (msg == WM_PAINT)
        for (const auto& [handle, thumbnail] : Live)
            if (thumbnail.destination == window) Paint(thumbnail);
    return result;
}

void Subclass(HWND destination) {
    if (Subclassed.count(destination)) return;
    const auto own = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(destination, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DestinationProc)));
    if (own) Subclassed[destination] = own;
}

// Gives the destination its own procedure back once no thumbnail draws into it, unless another
// procedure has been put in place above the double's since.
void Unsubclass(HWND destination) {
    for (const auto& [handle, thumbnail] : Live)
        if (thumbnail.destination == destination) return;
    const auto it = Subclassed.find(destination);
    if (it == Subclassed.end()) return;
    if (GetWindowLongPtrA(destination, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&DestinationProc))
        SetWindowLongPtrA(destination, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second));
    else
        return; // left in the chain: it passes everything on to the destination's own
    Subclassed.erase(it);
}

BOOL CALLBACK SendCompositionChanged(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) SendMessageA(window, kCompositionChanged, 0, 0);
    return TRUE;
}

} // namespace

extern "C" {

HRESULT WINAPI DwmIsCompositionEnabled(BOOL* pfEnabled) {
    DwmCall& call = Note("DwmIsCompositionEnabled");
    if (Failing(call)) return call.result;
    if (!pfEnabled) return call.result = E_INVALIDARG;
    *pfEnabled = Composition;
    return call.result = CompositionResult;
}

HRESULT WINAPI DwmRegisterThumbnail(HWND hwndDestination, HWND hwndSource, PHTHUMBNAIL phThumbnailId) {
    DwmCall& call = Note("DwmRegisterThumbnail");
    call.destination = hwndDestination;
    call.source = hwndSource;
    if (Failing(call)) return call.result;
    // As the window manager: both must be windows, and the out value is left alone on failure.
    if (!phThumbnailId || !IsWindow(hwndDestination) || !IsWindow(hwndSource) || hwndDestination == hwndSource)
        return call.result = E_INVALIDARG;
    const HTHUMBNAIL handle = reinterpret_cast<HTHUMBNAIL>(NextHandle++);
    Live[handle] = Thumbnail{hwndDestination, hwndSource, {}};
    Subclass(hwndDestination);
    *phThumbnailId = call.thumbnail = handle;
    return call.result = S_OK;
}

HRESULT WINAPI DwmUnregisterThumbnail(HTHUMBNAIL hThumbnailId) {
    DwmCall& call = Note("DwmUnregisterThumbnail");
    call.thumbnail = hThumbnailId;
    if (Failing(call)) return call.result;
    const auto it = Live.find(hThumbnailId);
    if (it == Live.end()) return call.result = E_INVALIDARG;
    const HWND destination = it->second.destination;
    Live.erase(it);
    Unsubclass(destination);
    return call.result = S_OK;
}

HRESULT WINAPI DwmUpdateThumbnailProperties(HTHUMBNAIL hThumbnailId, const DWM_THUMBNAIL_PROPERTIES* ptnProperties) {
    DwmCall& call = Note("DwmUpdateThumbnailProperties");
    call.thumbnail = hThumbnailId;
    if (ptnProperties) call.properties = *ptnProperties;
    if (Failing(call)) return call.result;
    auto it = Live.find(hThumbnailId);
    if (it == Live.end() || !ptnProperties) return call.result = E_INVALIDARG;
    DWM_THUMBNAIL_PROPERTIES& kept = it->second.properties;
    const DWORD f = ptnProperties->dwFlags;
    if (f & DWM_TNP_RECTDESTINATION) kept.rcDestination = ptnProperties->rcDestination;
    if (f & DWM_TNP_RECTSOURCE) kept.rcSource = ptnProperties->rcSource;
    if (f & DWM_TNP_OPACITY) kept.opacity = ptnProperties->opacity;
    if (f & DWM_TNP_VISIBLE) kept.fVisible = ptnProperties->fVisible;
    if (f & DWM_TNP_SOURCECLIENTAREAONLY) kept.fSourceClientAreaOnly = ptnProperties->fSourceClientAreaOnly;
    kept.dwFlags |= f;
    Paint(it->second);
    return call.result = S_OK;
}

// The cloaking, as the window manager reports it from Windows 8 on, and the visible frame: the
// window rectangle, or less the invisible border a test gives a window (as Windows 10 draws
// about 7 pixels of it left, right and below).
HRESULT WINAPI DwmGetWindowAttribute(HWND hwnd, DWORD dwAttribute, PVOID pvAttribute, DWORD cbAttribute) {
    DwmCall& call = Note("DwmGetWindowAttribute");
    call.window = hwnd;
    call.attribute = dwAttribute;
    if (Failing(call)) return call.result;
    if (!pvAttribute) return call.result = E_INVALIDARG;
    if (dwAttribute == DWMWA_CLOAKED && cbAttribute == sizeof(DWORD)) {
        if (!IsWindow(hwnd)) return call.result = E_HANDLE;
        const auto it = Cloaked.find(hwnd);
        *static_cast<DWORD*>(pvAttribute) = it == Cloaked.end() ? 0 : it->second;
        return call.result = S_OK;
    }
    if (dwAttribute == DWMWA_EXTENDED_FRAME_BOUNDS && cbAttribute == sizeof(RECT)) {
        RECT r{};
        if (!IsWindow(hwnd) || !GetWindowRect(hwnd, &r)) return call.result = E_HANDLE;
        const auto it = FrameInsets.find(hwnd);
        if (it != FrameInsets.end())
            r = RECT{r.left + it->second.left, r.top + it->second.top, r.right - it->second.right,
                     r.bottom - it->second.bottom};
        *static_cast<RECT*>(pvAttribute) = r;
        return call.result = S_OK;
    }
    return call.result = E_INVALIDARG;
}

HRESULT WINAPI DwmGetColorizationColor(DWORD* pcrColorization, BOOL* pfOpaqueBlend) {
    DwmCall& call = Note("DwmGetColorizationColor");
    if (Failing(call)) return call.result;
    if (!pcrColorization || !pfOpaqueBlend) return call.result = E_INVALIDARG;
    *pcrColorization = Colorization;
    *pfOpaqueBlend = OpaqueBlend;
    return call.result = S_OK;
}

// ---- control, for the tests

void DoubleReset() {
    Composition = TRUE;
    CompositionResult = S_OK;
    Colorization = 0xC0112233;
    OpaqueBlend = FALSE;
    Failures.clear();
    Record.clear();
    for (const auto& [handle, thumbnail] : std::map<HTHUMBNAIL, Thumbnail>(Live)) {
        Live.erase(handle);
        Unsubclass(thumbnail.destination);
    }
    Cloaked.clear();
    FrameInsets.clear();
}

void DoubleSetComposition(BOOL enabled, HRESULT result) {
    Composition = enabled;
    CompositionResult = result;
}

void DoubleSetColorization(DWORD colorization, BOOL opaqueBlend) {
    Colorization = colorization;
    OpaqueBlend = opaqueBlend;
}

void DoubleFail(const char* function, HRESULT result) {
    Failures[function] = result;
}

int DoubleCallCount() {
    return static_cast<int>(Record.size());
}

BOOL DoubleCallAt(int index, DwmCall* call) {
    if (index < 0 || static_cast<std::size_t>(index) >= Record.size() || !call) return FALSE;
    *call = Record[static_cast<std::size_t>(index)];
    return TRUE;
}

int DoubleLiveThumbnails() {
    return static_cast<int>(Live.size());
}

void DoubleSetCloaked(HWND window, DWORD cloaked) {
    Cloaked[window] = cloaked;
}

void DoubleSetFrameInset(HWND window, RECT inset) {
    FrameInsets[window] = inset;
}

void DoubleChangeComposition(BOOL enabled) {
    Composition = enabled;
    CompositionResult = S_OK;
    EnumWindows(&SendCompositionChanged, 0);
}

} // extern "C"

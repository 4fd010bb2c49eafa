#pragma once
// A stand-in for the system's composition library, for the tests: Wine composes nothing, and its
// own library reports composition off and implements no thumbnails.
//
// The double is installed as dwmapi.dll in the test prefix's system directory. The programs that
// test the composition path run with WINEDLLOVERRIDES=dwmapi=n; Wine gives the double to every
// program that loads dwmapi.dll by its full path all the same, so it starts with composition off,
// as Wine's own library answers, unless VZ_DWM_COMPOSITION=on is in the environment. It reports
// composition on or off as a test asks (and can switch it with the window manager's notice to
// the process's windows), reports the windows a test marks as cloaked and each window's visible
// frame (its rectangle, less an invisible border a test gives it), records
// every call with its arguments (the source of each registration among them), hands out
// thumbnail handles, paints a registered,
// visible thumbnail into its destination (the source window's own painting, through
// PrintWindow, stretched from the source rectangle to the destination rectangle; again whenever
// the destination has painted itself) and can fail
// any call. Tests reach it through DwmDouble, which loads the same module the plug-in loads.
#include <windows.h>

#include <dwmapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace vz::test {

// One call to the library, as the double received it.
struct DwmCall {
    char function[40] = {};              // "DwmRegisterThumbnail", ...
    HWND destination = nullptr;          // DwmRegisterThumbnail
    HWND source = nullptr;               // DwmRegisterThumbnail
    HWND window = nullptr;               // DwmGetWindowAttribute
    DWORD attribute = 0;                 // DwmGetWindowAttribute
    HTHUMBNAIL thumbnail = nullptr;      // the handle passed in, or the one handed out by Register
    DWM_THUMBNAIL_PROPERTIES properties{}; // DwmUpdateThumbnailProperties
    HRESULT result = S_OK;

    bool Is(const char* name) const { return std::strcmp(function, name) == 0; }
};

// The double's control functions (exported undecorated, cdecl).
using DoubleResetProc = void (*)();
using DoubleSetCompositionProc = void (*)(BOOL enabled, HRESULT result);
using DoubleSetColorizationProc = void (*)(DWORD colorization, BOOL opaqueBlend);
using DoubleFailProc = void (*)(const char* function, HRESULT result);
using DoubleCallCountProc = int (*)();
using DoubleCallAtProc = BOOL (*)(int index, DwmCall* call);
using DoubleLiveThumbnailsProc = int (*)();
using DoubleSetCloakedProc = void (*)(HWND window, DWORD cloaked);
using DoubleSetFrameInsetProc = void (*)(HWND window, RECT inset);
using DoubleChangeCompositionProc = void (*)(BOOL enabled);

// The double in this process: loads it from the system directory (the plug-in's binding then
// finds the same module) and holds it until destroyed.
class DwmDouble {
public:
    DwmDouble() {
        char dir[MAX_PATH] = {};
        GetSystemDirectoryA(dir, MAX_PATH);
        path_ = std::string(dir) + "\\dwmapi.dll";
        module_ = LoadLibraryExA(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module_) return;
        reset_ = Proc<DoubleResetProc>("DoubleReset");
        setComposition_ = Proc<DoubleSetCompositionProc>("DoubleSetComposition");
        setColorization_ = Proc<DoubleSetColorizationProc>("DoubleSetColorization");
        fail_ = Proc<DoubleFailProc>("DoubleFail");
        count_ = Proc<DoubleCallCountProc>("DoubleCallCount");
        at_ = Proc<DoubleCallAtProc>("DoubleCallAt");
        live_ = Proc<DoubleLiveThumbnailsProc>("DoubleLiveThumbnails");
        setCloaked_ = Proc<DoubleSetCloakedProc>("DoubleSetCloaked");
        setFrameInset_ = Proc<DoubleSetFrameInsetProc>("DoubleSetFrameInset");
        changeComposition_ = Proc<DoubleChangeCompositionProc>("DoubleChangeComposition");
    }
    ~DwmDouble() {
        if (module_) FreeLibrary(module_);
    }
    DwmDouble(const DwmDouble&) = delete;
    DwmDouble& operator=(const DwmDouble&) = delete;

    // False when the system's library is not the double (not installed, or not overridden).
    bool Ready() const {
        return reset_ && setComposition_ && setColorization_ && fail_ && count_ && at_ && live_ && setCloaked_ &&
               setFrameInset_ && changeComposition_;
    }
    HMODULE module() const { return module_; }
    const std::string& path() const { return path_; }

    // A composed desktop: composition on, colour 0xC0112233, no failures, an empty record, no
    // thumbnails, no window cloaked, every frame the window's rectangle.
    void Reset() const { reset_(); }
    void SetComposition(BOOL enabled, HRESULT result = S_OK) const { setComposition_(enabled, result); }
    void SetColorization(DWORD colorization, BOOL opaqueBlend = FALSE) const { setColorization_(colorization, opaqueBlend); }
    // From now on `function` answers `result` and does nothing else (writes no out value).
    void Fail(const char* function, HRESULT result) const { fail_(function, result); }
    int LiveThumbnails() const { return live_(); }
    // What DwmGetWindowAttribute reports as DWMWA_CLOAKED for `window` from now on (0: not
    // cloaked, as for every window not marked).
    void SetCloaked(HWND window, DWORD cloaked = DWM_CLOAKED_APP) const { setCloaked_(window, cloaked); }
    // What DwmGetWindowAttribute reports as DWMWA_EXTENDED_FRAME_BOUNDS for `window` from now on:
    // its rectangle less `inset` on each side (a negative one reaches beyond the rectangle).
    void SetFrameInset(HWND window, RECT inset) const { setFrameInset_(window, inset); }
    // Composition switched on or off (answered S_OK from now on), and the notice of the change
    // sent to every top-level window of this process, as the window manager sends it.
    void ChangeComposition(BOOL enabled) const { changeComposition_(enabled); }

    std::vector<DwmCall> Calls() const {
        std::vector<DwmCall> calls(static_cast<std::size_t>(count_()));
        for (std::size_t i = 0; i < calls.size(); ++i) at_(static_cast<int>(i), &calls[i]);
        return calls;
    }
    // The recorded calls of one function.
    std::vector<DwmCall> Calls(const char* function) const {
        std::vector<DwmCall> all = Calls(), some;
        for (const DwmCall& c : all)
            if (c.Is(function)) some.push_back(c);
        return some;
    }

private:
    template <typename F>
    F Proc(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    std::string path_;
    HMODULE module_ = nullptr;
    DoubleResetProc reset_ = nullptr;
    DoubleSetCompositionProc setComposition_ = nullptr;
    DoubleSetColorizationProc setColorization_ = nullptr;
    DoubleFailProc fail_ = nullptr;
    DoubleCallCountProc count_ = nullptr;
    DoubleCallAtProc at_ = nullptr;
    DoubleLiveThumbnailsProc live_ = nullptr;
    DoubleSetCloakedProc setCloaked_ = nullptr;
    DoubleSetFrameInsetProc setFrameInset_ = nullptr;
    DoubleChangeCompositionProc changeComposition_ = nullptr;
};

// The process's one DwmDouble.
inline DwmDouble& TheDouble() {
    static DwmDouble instance;
    return instance;
}

} // namespace vz::test

#pragma once
// The plug-in under test: the real Vizorno.nbp, loaded once from beside the test program.
#include <windows.h>

#include "desktop/crash.hpp"

// A fault inside the plug-in ends the test program with a message: MinGW's GoogleTest cannot
// catch it, and Wine would otherwise wait in its debugger until the test times out.
inline const bool kCrashesEndTheRun = [] {
    vz::desktop::ReportCrashes("plugin_tests", 4);
    return true;
}();

inline HMODULE PlugIn() {
    static HMODULE module = LoadLibraryA("Vizorno.nbp");
    return module;
}

// An entry point by its exported name; null when it is not exported.
template <typename Fn> Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(PlugIn(), name)));
}

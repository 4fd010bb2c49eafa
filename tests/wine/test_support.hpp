#pragma once
// The plug-in under test: the real Vizorno.nbp, loaded once from beside the test program.
#include <windows.h>

#include <cstdio>

// A fault inside the plug-in ends the test program with a message: MinGW's GoogleTest cannot
// catch it, and Wine would otherwise wait in its debugger until the test times out.
inline LONG WINAPI TestProgramCrashed(EXCEPTION_POINTERS* info) noexcept {
    std::fprintf(stderr, "plugin_tests: crashed with exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(nullptr);
    ExitProcess(4);
}
inline const bool kCrashesEndTheRun = [] {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&TestProgramCrashed);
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

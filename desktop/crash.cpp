/*
 * ReportCrashes stores the name and exit code in globals before it installs the filter, because
 * the filter is handed only the exception and has to find there what it prints and ends the
 * process with.
 */
#include "desktop/crash.hpp"

#include <cstdio>

namespace vz::desktop {

namespace {

const char* Program = "program";
UINT CrashCode = 1;

LONG WINAPI Crashed(EXCEPTION_POINTERS* info) noexcept {
    std::fprintf(stderr, "%s: crashed with exception 0x%08lx at %p\n", Program,
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(nullptr);
    ExitProcess(CrashCode);
}

} // namespace

void ReportCrashes(const char* program, UINT exitCode) noexcept {
    Program = program;
    CrashCode = exitCode;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&Crashed);
}

} // namespace vz::desktop

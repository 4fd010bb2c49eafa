#pragma once
// A program that drives the desktop, or hosts code that may fault, ends with a report when a
// structured exception is not handled, rather than waiting in a debugger's dialog until it is
// killed (MinGW's C++ exceptions do not catch such faults).
#include <windows.h>

namespace vz::desktop {

// From now on a fault nobody handles writes "<program>: crashed with exception 0x... at ..." to
// the standard error and ends the process with `exitCode`; the system's error boxes stay away.
// `program` must live as long as the process.
void ReportCrashes(const char* program, UINT exitCode) noexcept;

} // namespace vz::desktop

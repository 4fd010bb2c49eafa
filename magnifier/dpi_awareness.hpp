#pragma once
// The lens's DPI awareness. The host declares none, so on a scaled display the system stretches
// its windows and answers every rectangle it asks for in scaled coordinates, while a screen BitBlt
// reads physical pixels. From Windows 10 version 1607 on, a thread can take a DPI awareness of its
// own: a window takes the one its thread has when it is made, and the system then calls the
// window's procedure in it. The lens and its thumbnail window are made per-monitor aware that way,
// and the lens's other ways in (its timer, the host's calls) take the lens's awareness for as long
// as they run; the host's own windows and calls stay as they were.
//
// SetThreadDpiAwarenessContext comes from the table of optional system functions (never imported:
// the plug-in loads on Windows XP); where it is absent (Windows 10 before 1607 and every older
// system) or refuses, nothing changes and the lens works as a DPI-unaware window.
#include <windows.h>

namespace vz::magnifier {

// While it lives, the calling thread is per-monitor aware: version 2 of it, or the first version
// where the system refuses version 2 (Windows 10 1607, before 1703). Windows made meanwhile take
// that awareness. Where neither is taken, nothing changes.
class PerMonitorDpiScope {
public:
    PerMonitorDpiScope() noexcept;
    ~PerMonitorDpiScope();
    PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
    PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;
    // The awareness taken, or null when the thread's stayed as it was.
    DPI_AWARENESS_CONTEXT Taken() const noexcept { return taken_; }

private:
    DPI_AWARENESS_CONTEXT taken_ = nullptr;
    DPI_AWARENESS_CONTEXT previous_ = nullptr;
};

// While it lives, the calling thread has the awareness `context` (a window's, as PerMonitorDpiScope
// took it); null changes nothing.
class ThreadDpiScope {
public:
    explicit ThreadDpiScope(DPI_AWARENESS_CONTEXT context) noexcept;
    ~ThreadDpiScope();
    ThreadDpiScope(const ThreadDpiScope&) = delete;
    ThreadDpiScope& operator=(const ThreadDpiScope&) = delete;

private:
    DPI_AWARENESS_CONTEXT previous_ = nullptr;
};

} // namespace vz::magnifier

#include "magnifier/dpi_awareness.hpp"

#include <initializer_list>

namespace vz::magnifier {

namespace {

SetThreadDpiAwarenessContextProc Entry = nullptr;
bool Replaced = false; // by a test

// Handed back to the system as it gave it: a context the system returned is valid, so the
// restore is not examined.
void Restore(DPI_AWARENESS_CONTEXT previous) noexcept {
    if (previous && Entry) Entry(previous);
}

} // namespace

SetThreadDpiAwarenessContextProc SetThreadDpiAwarenessContextEntry() noexcept {
    if (!Entry && !Replaced)
        if (const HMODULE user32 = GetModuleHandleA("USER32"))
            Entry = reinterpret_cast<SetThreadDpiAwarenessContextProc>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    return Entry;
}

SetThreadDpiAwarenessContextProc ReplaceSetThreadDpiAwarenessContext(SetThreadDpiAwarenessContextProc entry) noexcept {
    const SetThreadDpiAwarenessContextProc previous = Entry;
    Entry = entry;
    Replaced = true;
    return previous;
}

PerMonitorDpiScope::PerMonitorDpiScope() noexcept {
    const SetThreadDpiAwarenessContextProc set = SetThreadDpiAwarenessContextEntry();
    if (!set) return;
    // The system answers the thread's previous awareness, or null for one it does not know.
    for (const DPI_AWARENESS_CONTEXT wanted :
         {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE}) {
        previous_ = set(wanted);
        if (previous_) {
            taken_ = wanted;
            return;
        }
    }
}

PerMonitorDpiScope::~PerMonitorDpiScope() {
    Restore(previous_);
}

ThreadDpiScope::ThreadDpiScope(DPI_AWARENESS_CONTEXT context) noexcept {
    if (context && Entry) previous_ = Entry(context);
}

ThreadDpiScope::~ThreadDpiScope() {
    Restore(previous_);
}

} // namespace vz::magnifier

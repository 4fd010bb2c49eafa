#include "magnifier/dpi_awareness.hpp"

#include <initializer_list>

#include "forms/platform.hpp"

namespace vz::magnifier {

namespace {

using forms::SystemFn;

// Handed back to the system as it gave it: a context the system returned is valid, so the
// restore is not examined.
void Restore(DPI_AWARENESS_CONTEXT previous) noexcept {
    if (previous) forms::CallSystem<SystemFn::SetThreadDpiAwarenessContext>(previous);
}

} // namespace

PerMonitorDpiScope::PerMonitorDpiScope() noexcept {
    const auto set = forms::Bound<SystemFn::SetThreadDpiAwarenessContext>();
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
    if (context) previous_ = forms::CallSystem<SystemFn::SetThreadDpiAwarenessContext>(context);
}

ThreadDpiScope::~ThreadDpiScope() {
    Restore(previous_);
}

} // namespace vz::magnifier

#include "magnifier/dwm_binding.hpp"

#include "core/lens_path_choice.hpp"

namespace vz::magnifier {

bool DwmReportsComposition() {
    BOOL enabled = FALSE;
    return Dwm().IsCompositionEnabled(&enabled) == S_OK && enabled != FALSE;
}

bool CompositionEnabled() {
    core::LensPathFacts facts;
    facts.version = forms::KernelVersion();
    if (core::NextLensPathStep(facts) == core::LensPathStep::AskComposition) facts.composition = DwmReportsComposition();
    // Composed wherever the decision does not settle on the capture path at once.
    return core::NextLensPathStep(facts) != core::LensPathStep::Capture;
}

} // namespace vz::magnifier

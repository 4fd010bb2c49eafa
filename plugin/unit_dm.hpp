#pragma once
// UnitDM: the design of an attached host, a small borderless form that lives inside a Rectangle
// object's window and carries the magnifier component.
#include <string>
#include <string_view>

#include "forms/form.hpp"
#include "magnifier/ac_magn.hpp"

namespace vz::plugin {

// Client area of the design.
inline constexpr int kDMClientWidth = 253;
inline constexpr int kDMClientHeight = 33;

// What SetMag and CloseMag write to their scoped variable when they succeed: three capital
// letters O, as publications written for this plug-in compare it.
inline constexpr char kScopedOk[] = "OOO OK";

// "[" + scope + ".VizornoLastError]": the per-object error variable.
std::string ScopedErrorVariable(std::string_view scope);

class TDM : public forms::TForm {
public:
    explicit TDM(forms::TComponent* Owner);

    forms::TLabel* Label1 = nullptr;
    magnifier::TsMagnifier* mag1 = nullptr;
    // The object name the scoped error variable is built from.
    std::string ErrorScope;

    // Sets the zoom from the text (clamped to 2..16) and opens the lens centred on the monitor of
    // the host's page, or brings the open one forward with that zoom. The scoped variable gets "OOO OK", or the
    // failure's message, after which the failure travels on to the caller.
    void SetMag(std::string_view scaleText);
    // Closes the open lens, whoever opened it. Reports as SetMag does.
    void CloseMag();

private:
    template <typename Step> void Reported(Step&& step);
};

} // namespace vz::plugin

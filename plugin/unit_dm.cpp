/*
 * Builds the attached form with its label and magnifier, and runs the zoom and close steps through
 * one reporting wrapper. The wrapper writes the outcome to the variable derived from ErrorScope,
 * which is filled after construction and read anew on each call, and passes failures on to the
 * caller.
 */
#include "plugin/unit_dm.hpp"

#include <exception>

#include "core/intconv.hpp"
#include "forms/boundary.hpp"
#include "plugin/plug_in_utils.hpp"

namespace vz::plugin {

// The scope Rect1 gives [Rect1.VizornoLastError].
std::string ScopedErrorVariable(std::string_view scope) {
    std::string name = "[";
    name += scope;
    name += ".VizornoLastError]";
    return name;
}

TDM::TDM(forms::TComponent* Owner) : TForm(Owner) {
    SetBorderStyle(forms::bsNone);
    SetClientWidth(kDMClientWidth);
    SetClientHeight(kDMClientHeight);
    Color = GetSysColor(COLOR_BTNFACE);
    FontName = "MS Sans Serif";
    FontHeight = -11;

    Label1 = new forms::TLabel(this);
    Label1->Left = 4;
    Label1->Top = 4;
    Label1->SetCaption("Magnifier Plugin ACTIVE");

    mag1 = new magnifier::TsMagnifier(this);
    Loaded();
}

template <typename Step> void TDM::Reported(Step&& step) {
    const std::string w = ScopedErrorVariable(ErrorScope);
    try {
        step();
        // WithAttached writes "000 Ok" afterwards, replacing this value when the action spells the
        // name as the attach action did.
        SetHostVariable(w, kScopedOk);
    } catch (...) {
        // The caller reports the same failure in its own variable and fails the action: a failed
        // zoom or close must never end as "000 Ok".
        SetHostVariable(w, forms::FailureText(std::current_exception()));
        throw;
    }
}

void TDM::SetMag(std::string_view scaleText) {
    Reported([&] {
        // The text is converted first, so if that throws, scaling and lens stay as they were.
        mag1->SetScaling(core::StrToInt32(scaleText));
        mag1->Popup(-1, -1);
    });
}

void TDM::CloseMag() {
    Reported([&] { mag1->Hide(); });
}

} // namespace vz::plugin

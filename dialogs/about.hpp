#pragma once
// TAboutFrm, the about box: the banner, the plug-in's name and version, the publisher, and a
// silver band with the publisher's name, web address and the OK button.
#include "forms/controls.hpp"
#include "forms/modal.hpp"

namespace vz::dialogs {

// The banner, a JPEG image in the module's RCDATA resources.
inline constexpr const char* kBannerResource = "BANNER";
inline constexpr const char* kPublisher = "Vizorno Project";
inline constexpr const char* kWebAddress = "www.vizorno.example";

class TAboutFrm : public forms::TModalForm {
public:
    // Throws vz::core::Error when the banner cannot be shown.
    explicit TAboutFrm(forms::TComponent* Owner);

    forms::TImage* Image1;
    forms::TStaticText* Label1;
    forms::TStaticText* Label2;
    forms::TStaticText* Label3;
    forms::TShape* Shape1;
    forms::TStaticText* Label4;
    forms::TStaticText* Label5;
    forms::TButton* Button1;

    void Button1Click(forms::TObject* Sender);
};

} // namespace vz::dialogs

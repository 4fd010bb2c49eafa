/*
 * Lays out a fixed 298 by 187 dialog in code and closes it from its one button. The constructor
 * sets the form's properties, creates the controls with the form as owner, connects the click and
 * calls Loaded last, once the design is complete.
 */
#include "dialogs/about.hpp"

#include <string>

namespace vz::dialogs {

using namespace forms;

TAboutFrm::TAboutFrm(TComponent* Owner) : TModalForm(Owner) {
    Name = "AboutFrm";
    SetCaption("About");
    SetClientSize(298, 187);
    Position = poScreenCenter;
    Color = clWhite;
    FontName = "MS Sans Serif";
    FontHeight = -11;

    Image1 = new TImage(this, {.Name = "Image1", .Left = 0, .Top = 0, .Width = 298, .Height = 75},
                        TPicture::Jpeg(kBannerResource));
    Label1 = new TStaticText(this, {.Name = "Label1", .Left = 9, .Top = 81, .Width = 280, .Caption = "Magnifier Plugin",
                                    .Alignment = taCenter, .Font = {.Height = -19, .Bold = true}});
    Label2 = new TStaticText(this, {.Name = "Label2", .Left = 112, .Top = 113, .Caption = "Version 2010.01"});
    Label3 = new TStaticText(this, {.Name = "Label3", .Left = 10, .Top = 129, .Width = 278,
                                    .Caption = std::string("Published by ") + kPublisher, .Alignment = taCenter});
    // The band ends at 151 + 36 = 187, the client height. It is created before the labels and
    // button that lie on it, and those labels repeat its silver so that their backgrounds blend
    // in.
    Shape1 = new TShape(this, {.Name = "Shape1", .Left = 0, .Top = 151, .Width = 298, .Height = 36,
                               .BrushColor = clSilver, .Anchors = {akLeft, akBottom}});
    Label4 = new TStaticText(this, {.Name = "Label4", .Left = 8, .Top = 155, .Caption = kPublisher,
                                    .Font = {.Bold = true}, .Color = clSilver, .Anchors = {akLeft, akBottom}});
    Label5 = new TStaticText(this, {.Name = "Label5", .Left = 8, .Top = 170, .Caption = kWebAddress,
                                    .Font = {.Bold = true}, .Color = clSilver, .Anchors = {akLeft, akBottom}});
    // Default and Cancel are both set, as this is the dialog's only button. It is given no
    // ModalResult, so closing rests on the OnClick handler below.
    Button1 = new TButton(this, {.Name = "Button1", .Left = 236, .Top = 156, .Width = 56, .Height = 25, .Caption = "OK",
                                 .TabOrder = 0, .Default = true, .Cancel = true, .Anchors = {akLeft, akBottom}});

    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    Loaded();
}

void TAboutFrm::Button1Click(TObject*) { Close(); }

} // namespace vz::dialogs

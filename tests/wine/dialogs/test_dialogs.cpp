// The property dialogs and the about box with the plug-in's code linked in: their layout as a
// person reads it (nothing outside, on top of another or cut off), anchors, pictures as they reach the screen, the hint, the modal loop's ends, and
// screenshots for a person to look at.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "desktop/windows.hpp"
#include "dialogs/about.hpp"
#include "dialogs/edit1.hpp"
#include "dialogs/edit2.hpp"
#include "forms/handles.hpp"
#include "forms/modal.hpp"
#include "host/dialog_driver.hpp"
#include "plugin/edit_actions.hpp"
#include "plugin/plug_in_utils.hpp"
#include "tests/wine/dialogs/dialog_support.hpp"

namespace {

using namespace vz;
using forms::TModalForm;
using vz::test::PumpFor;
using vz::test::PumpUntil;

// Builds the forms in the test's own process and checks them both through their accessors and from
// outside, by window handles, styles and screen pixels. Handle() makes a form's window, so layout
// checks call it before they measure controls. Tests that read the screen show the form and pump
// messages first. ShowModal blocks, so tests of the modal loop pass their work to ShowModalAnd,
// which stores it in OnTick for a timer to run inside the loop. The screenshots go through the
// plug-in's own entry points instead.
constexpr const char* kNote =
    "The object specified here must be of type Rectangle. Attaching controls to other types of objects is not "
    "recommended. This action requires NeoBook version 4.0.9 or higher.";

// GetWindowRect answers in screen coordinates. Mapping the rectangle as two points converts both
// corners in one call, giving numbers comparable with a designed position in the form's client
// area.
RECT InParent(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A window standing in for the host's: the forms are owned by it.
struct HostWindow {
    // Tests declare this before the form, so the form is destroyed first. The other way round,
    // Windows would destroy the owned form's window together with its owner.
    forms::UniqueWindow window{CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 20, 20, 200, 100, nullptr,
                                               nullptr, GetModuleHandleA(nullptr), nullptr)};
    HWND get() const { return window.get(); }
};

// One control as a person reads it: its text (null: not checked) and window class (none for
// what the form paints).
struct Row {
    const char* name;
    const char* text;
    const char* windowClass;
};

std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Where the control lies in the dialog's client area.
RECT PlaceOf(forms::TControl* c) {
    if (HWND w = c->WindowHandle()) return InParent(w);
    return {c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
}

// The extent of the control's text in its own font, wrapped at its width where it wraps.
SIZE TextExtent(HWND w, bool wraps) {
    RECT place{};
    GetClientRect(w, &place);
    const std::string text = desktop::WindowText(w);
    forms::ClientDC dc(w);
    const forms::SelectScope font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageA(w, WM_GETFONT, 0, 0)));
    RECT r{0, 0, place.right, 0};
    DrawTextA(dc.get(), text.c_str(), -1, &r, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    return {r.right, r.bottom};
}

// A text that does not fit shows cut off: a label's text must fit its rectangle (wrapped where the
// label wraps), a button's its face inside the button's edges.
void ExpectTextFits(forms::TControl* c, const RECT& place) {
    const HWND w = c->WindowHandle();
    if (!w) return;
    const std::string cls = desktop::ClassOf(w);
    const int width = place.right - place.left, height = place.bottom - place.top;
    if (core::SameText(cls, "Static")) {
        const LONG type = GetWindowLongA(w, GWL_STYLE) & SS_TYPEMASK;
        const SIZE text = TextExtent(w, type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
        EXPECT_LE(text.cx, width) << "the text runs past the label's right edge";
        EXPECT_LE(text.cy, height) << "the text runs past the label's bottom";
    } else if (core::SameText(cls, "Button")) {
        constexpr int kEdge = 3; // the button's raised edge and its focus rectangle
        const SIZE text = TextExtent(w, false);
        EXPECT_LE(text.cx, width - 2 * kEdge) << "the caption runs into the button's edges";
        EXPECT_LE(text.cy, height - 2 * kEdge) << "the caption runs into the button's edges";
    }
}

// What a person would see wrong in a dialog: a control that lies outside it, two that lie on each
// other (a shape is a backdrop the form paints first, and may have others on it), a text or a
// picture cut off, a wrong text, the wrong frame.
void ExpectLayout(TModalForm& form, const char* caption, const std::vector<Row>& rows) {
    HWND window = form.Handle();
    EXPECT_EQ(desktop::WindowText(window), caption);
    RECT client{};
    GetClientRect(window, &client);
    // A dialog border: caption and close box, neither sizing nor minimising.
    const LONG style = GetWindowLongA(window, GWL_STYLE), ex = GetWindowLongA(window, GWL_EXSTYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), WS_CAPTION | WS_SYSMENU);
    EXPECT_TRUE(ex & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(form.Controls().size(), rows.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        forms::TControl* c = form.FindControl(row.name);
        ASSERT_NE(c, nullptr);
        if (HWND w = c->WindowHandle()) {
            EXPECT_EQ(GetParent(w), window);
            EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE);
            EXPECT_TRUE(core::SameText(desktop::ClassOf(w), row.windowClass)) << desktop::ClassOf(w);
            if (row.text) {
                EXPECT_EQ(desktop::WindowText(w), row.text);
            }
        } else {
            EXPECT_EQ(row.windowClass, nullptr) << "the control has no window";
        }
    }
    for (forms::TControl* c : form.Controls()) {
        SCOPED_TRACE(c->Name);
        const RECT place = PlaceOf(c);
        EXPECT_GT(place.right - place.left, 0);
        EXPECT_GT(place.bottom - place.top, 0);
        EXPECT_TRUE(place.left >= 0 && place.top >= 0 && place.right <= client.right && place.bottom <= client.bottom)
            << RectText(place) << " lies outside the dialog's client area " << RectText(client);
        ExpectTextFits(c, place);
        if (const auto* image = dynamic_cast<const forms::TImage*>(c)) {
            EXPECT_LE(image->Picture().width(), place.right - place.left) << "the picture is cut off";
            EXPECT_LE(image->Picture().height(), place.bottom - place.top) << "the picture is cut off";
        }
    }
    const std::vector<forms::TControl*>& controls = form.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (dynamic_cast<forms::TShape*>(controls[i]) || dynamic_cast<forms::TShape*>(controls[j])) continue;
            RECT a = PlaceOf(controls[i]), b = PlaceOf(controls[j]), both{};
            EXPECT_FALSE(IntersectRect(&both, &a, &b))
                << controls[i]->Name << " " << RectText(a) << " and " << controls[j]->Name << " " << RectText(b)
                << " lie on each other";
        }
}

// The controls of a property dialog: the object's name with its picker and note, `more`, and the
// two buttons.
std::vector<Row> PropertyRows(std::initializer_list<Row> more) {
    std::vector<Row> rows{{"Label1", "&Rectangle Object to Attach Control:", "Static"},
                          {"Edit1", "", "Edit"},
                          {"SpeedButton1", "Select an Object", "VizornoSpeedButton"},
                          {"Image1", nullptr, nullptr},
                          {"Label2", kNote, "Static"}};
    rows.insert(rows.end(), more);
    rows.insert(rows.end(), {{"CancelBtn", "Cancel", "Button"}, {"OKBtn", "OK", "Button"}});
    return rows;
}

LONG StyleOf(forms::TControl* c) { return GetWindowLongA(c->WindowHandle(), GWL_STYLE); }

// The control keeps ownership of the font, so it is not deleted here. If the control reports no
// font, the structure stays zeroed and the callers' checks on face or height fail.
LOGFONTA FontOf(forms::TControl* c) {
    LOGFONTA font{};
    auto handle = reinterpret_cast<HFONT>(SendMessageA(c->WindowHandle(), WM_GETFONT, 0, 0));
    GetObjectA(handle, sizeof font, &font);
    return font;
}

// Walks the tab stops as the Tab key would, from the first until the walk returns to it. With a
// single stop, as in the about box, the next item is the first again and the list holds one name.
// The limit of 10 ends a walk that never gets back to its start.
std::vector<std::string> TabOrder(TModalForm& form) {
    std::vector<std::string> names;
    HWND first = GetNextDlgTabItem(form.Handle(), nullptr, FALSE);
    for (HWND w = first; w && names.size() < 10;) {
        forms::TControl* c = form.ControlOf(w);
        // A tab stop the form does not know appears as "?", so it fails the comparison instead of
        // being dropped.
        names.push_back(c ? c->Name : "?");
        w = GetNextDlgTabItem(form.Handle(), w, FALSE);
        if (w == first) break;
    }
    return names;
}

TEST(Layout, EditForm1AsDesigned) {
    HostWindow host;
    auto form = forms::MakeOwned<dialogs::TEditForm1>(nullptr);
    form->SetPopupParent(host.get());
    ExpectLayout(*form, "Action Properties", PropertyRows({}));
    EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), host.get());
    EXPECT_EQ(StyleOf(form->OKBtn) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(StyleOf(form->CancelBtn) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_TRUE(form->OKBtn->Default() && form->CancelBtn->Cancel());
    EXPECT_EQ(StyleOf(form->Label2) & SS_TYPEMASK, SS_LEFT) << "the note wraps between words";
    EXPECT_EQ(StyleOf(form->Label1) & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
    EXPECT_EQ(form->Label1->FocusControl(), form->Edit1);
    EXPECT_TRUE(form->SpeedButton1->Flat());
    EXPECT_EQ(form->SpeedButton1->Hint(), "Select an Object");
    EXPECT_TRUE(form->SpeedButton1->ShowHint());
    EXPECT_EQ(form->SpeedButton1->Glyph().width(), 16);
    EXPECT_EQ(form->Image1->Picture().width(), 32);
    EXPECT_TRUE(form->Image1->Center());
    EXPECT_EQ(TabOrder(*form), (std::vector<std::string>{"Edit1", "CancelBtn", "OKBtn"}));
    const LOGFONTA font = FontOf(form->Edit1);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(form->Position, forms::poScreenCenter);
}

// The faces the designs and the window frames name are Wine's own, as the test prefix carries them
// (Debian's fonts-wine), not a stand-in: a stand-in draws the caption buttons as "0 1 r" and gives
// the dialogs other text metrics.
TEST(Fonts, TheFacesTheDesignsAndCaptionsNameResolveToThemselves) {
    forms::ClientDC screen;
    for (const char* face : {"MS Sans Serif", "Tahoma", "Marlett"}) {
        forms::Font font(CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face));
        ASSERT_TRUE(font) << face;
        const HGDIOBJ old = SelectObject(screen.get(), font.get());
        char resolved[LF_FACESIZE] = {};
        GetTextFaceA(screen.get(), LF_FACESIZE, resolved);
        TEXTMETRICA tm{};
        GetTextMetricsA(screen.get(), &tm);
        SelectObject(screen.get(), old);
        std::printf("font: %s resolves to %s (height %ld, average width %ld)\n", face, resolved, tm.tmHeight,
                    tm.tmAveCharWidth);
        EXPECT_STREQ(resolved, face);
    }
}

TEST(Layout, EditForm2AsDesigned) {
    auto form = forms::MakeOwned<dialogs::TEditForm2>(nullptr);
    ExpectLayout(*form, "Action Properties", PropertyRows({{"lab1", "VariableName:", "Static"}, {"Edit2", "", "Edit"}}));
    EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), nullptr) << "no popup parent, no owner";
    EXPECT_EQ(TabOrder(*form), (std::vector<std::string>{"Edit1", "CancelBtn", "OKBtn", "Edit2"}));
    EXPECT_EQ(StyleOf(form->OKBtn) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST(Layout, AboutBoxAsDesigned) {
    auto form = forms::MakeOwned<dialogs::TAboutFrm>(nullptr);
    ExpectLayout(*form, "About",
                 {{"Image1", nullptr, nullptr},
                  {"Label1", "Magnifier Plugin", "Static"},
                  {"Label2", "Version 2010.01", "Static"},
                  {"Label3", "Published by Vizorno Project", "Static"},
                  {"Shape1", nullptr, nullptr},
                  {"Label4", "Vizorno Project", "Static"},
                  {"Label5", "www.vizorno.example", "Static"},
                  {"Button1", "OK", "Button"}});
    EXPECT_EQ(form->Color, forms::clWhite);
    EXPECT_EQ(form->Shape1->BrushColor(), forms::clSilver);
    EXPECT_EQ(form->Image1->Picture().width(), 298);
    EXPECT_EQ(form->Image1->Picture().height(), 75);
    EXPECT_EQ(StyleOf(form->Label1) & SS_TYPEMASK, SS_CENTER);
    EXPECT_EQ(StyleOf(form->Label3) & SS_TYPEMASK, SS_CENTER);
    const LOGFONTA title = FontOf(form->Label1), name = FontOf(form->Label4), web = FontOf(form->Label5),
                   version = FontOf(form->Label2);
    EXPECT_EQ(title.lfHeight, -19);
    EXPECT_EQ(title.lfWeight, FW_BOLD);
    EXPECT_EQ(name.lfWeight, FW_BOLD);
    EXPECT_EQ(web.lfWeight, FW_BOLD);
    EXPECT_EQ(version.lfWeight, FW_NORMAL);
    EXPECT_TRUE(form->Button1->Default() && form->Button1->Cancel()) << "Enter and Escape both close the box";
    EXPECT_EQ(TabOrder(*form), (std::vector<std::string>{"Button1"}));
}

// ---- anchors

struct Resize {
    const char* name;
    bool twoValues; // TEditForm2, else TEditForm1
    bool beforeTheWindow; // the height set before the window exists, as EditObjectParam does
    // The form's outer height, caption and border included. That is why 150 makes TEditForm1
    // shorter, although its client area alone is designed 150 high.
    int height;
};

// GoogleTest finds this by name lookup and prints the case's name instead of the structure's
// bytes.
void PrintTo(const Resize& r, std::ostream* os) { *os << r.name; }

class Anchors : public ::testing::TestWithParam<Resize> {};

// Changes only the height, then compares each button with its designed place. The two orders of
// sizing and window creation must end in the same layout.
TEST_P(Anchors, ButtonsKeepTheirDistanceToTheBottomLeftCorner) {
    const Resize& p = GetParam();
    forms::Owned<TModalForm> form;
    if (p.twoValues)
        form.reset(new dialogs::TEditForm2(nullptr));
    else
        form.reset(new dialogs::TEditForm1(nullptr));
    struct Place {
        int left, top;
    };
    auto place = [&](const char* name) {
        RECT r = InParent(form->FindControl(name)->WindowHandle());
        return Place{r.left, r.top};
    };
    // Handle() below makes the window, so this is the last point at which a height can be set
    // without one.
    if (p.beforeTheWindow) form->SetHeight(p.height);
    form->Handle();
    if (!p.beforeTheWindow) form->SetHeight(p.height);
    RECT client{};
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(form->Height(), p.height);
    // Measured from the real client area because caption and border sizes vary between systems. If
    // they took 26 pixels, a height of 180 would leave 154, so moved would be 4 and Cancel would
    // belong at 118; a height of 150 would leave 124, so moved would be -26 and Cancel would
    // belong at 88.
    const int moved = client.bottom - form->DesignClientHeight();
    // With no movement, buttons that ignore their anchors would pass too.
    ASSERT_NE(moved, 0);
    const int buttonsTop = p.twoValues ? 139 : 114;
    EXPECT_EQ(place("CancelBtn").left, 5);
    EXPECT_EQ(place("CancelBtn").top, buttonsTop + moved);
    EXPECT_EQ(place("OKBtn").left, 363);
    EXPECT_EQ(place("OKBtn").top, (p.twoValues ? 139 : 116) + moved);
    // Everything else stays where it was designed.
    EXPECT_EQ(place("Edit1").top, 26);
    EXPECT_EQ(place("Label2").top, 52);
    if (p.twoValues) {
        EXPECT_EQ(place("Edit2").top, 108);
    }
}

// The lambda makes each name part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dialogs, Anchors,
                         ::testing::Values(Resize{"EditForm1_180_before_the_window", false, true, 180},
                                           Resize{"EditForm1_180_after_the_window", false, false, 180},
                                           Resize{"EditForm1_shorter", false, false, 150},
                                           Resize{"EditForm2_taller", true, false, 260}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pictures

TEST(Pictures, BannerIsDecodedAsLibjpegDecodesIt) {
    const test::Reference want = test::ReadBannerReference();
    auto form = forms::MakeOwned<dialogs::TAboutFrm>(nullptr);
    const forms::TPicture& banner = form->Image1->Picture();
    // The loops below take their bounds from the reference, so both sizes must match before any
    // pixel is read.
    ASSERT_EQ(banner.width(), want.width);
    ASSERT_EQ(banner.height(), want.height);
    EXPECT_TRUE(banner.opaque());
    const core::PixelView32 have = banner.dib().view();
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            // The picture stores blue, green, red and alpha, the reference red, green and blue,
            // hence the crossed indices. The reference has no row padding: at width 298, pixel (2,
            // 1) starts at byte (298 + 2) * 3 = 900.
            const std::uint8_t* h = have.at(x, y);
            const std::uint8_t* w = &want.rgb[(static_cast<std::size_t>(y) * want.width + x) * 3];
            ASSERT_TRUE(h[2] == w[0] && h[1] == w[1] && h[0] == w[2] && h[3] == 255)
                << "at (" << x << ", " << y << ")";
        }
}

// The form shown as it is when modal, its pixels read back from the screen.
POINT ScreenOrigin(HWND window) {
    POINT p{0, 0};
    ClientToScreen(window, &p);
    return p;
}

// Screen pixels are stored blue first, while a COLORREF has red in its lowest byte, so each
// channel is compared by name.
bool Same(const std::uint8_t* bgr, COLORREF c) {
    return bgr[2] == GetRValue(c) && bgr[1] == GetGValue(c) && bgr[0] == GetBValue(c);
}

// The client area's pixels as the screen shows them.
struct Shown {
    desktop::ScreenPixels pixels;
    // Three bytes a pixel, rows packed without padding. Coordinates are not checked, so callers
    // must stay within the size they asked ClientOnScreen for.
    const std::uint8_t* at(int x, int y) const { return &pixels.bgr[(static_cast<std::size_t>(y) * pixels.width + x) * 3]; }
};

// Reads the screen and not the window, so the form must be visible, uncovered and already painted
// when this is called.
Shown ClientOnScreen(HWND window, int width, int height) {
    const POINT origin = ScreenOrigin(window);
    return {desktop::ReadScreen(origin.x, origin.y, width, height)};
}

TEST(Pictures, AboutBoxShowsTheBannerAndTheBand) {
    test::Watchdog watchdog(20000);
    const test::Reference want = test::ReadBannerReference();
    auto form = forms::MakeOwned<dialogs::TAboutFrm>(nullptr);
    form->Show();
    // Painting happens only as messages are dispatched. Without this wait the screen would still
    // show what was there before.
    PumpFor(300);
    const Shown shown = ClientOnScreen(form->Handle(), 298, 187);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            // The banner's control is at (0, 0), so picture and client coordinates are the same
            // here.
            const std::uint8_t* h = shown.at(x, y);
            const std::uint8_t* w = &want.rgb[(static_cast<std::size_t>(y) * want.width + x) * 3];
            ASSERT_TRUE(h[2] == w[0] && h[1] == w[1] && h[0] == w[2]) << "banner pixel (" << x << ", " << y << ")";
        }
    EXPECT_TRUE(Same(shown.at(4, 100), forms::clWhite)) << "the client area is white";
    EXPECT_TRUE(Same(shown.at(150, 185), forms::clSilver)) << "the band along the bottom is silver";
    // 187 - 36 = 151 is the band's first row. Together with the white pixel at row 150 below, this
    // fixes the edge exactly.
    EXPECT_TRUE(Same(shown.at(150, 151), forms::clSilver)) << "the band starts 36 pixels above the bottom";
    EXPECT_TRUE(Same(shown.at(150, 150), forms::clWhite));
}

TEST(Pictures, GlyphAndIconShowThroughTheirTransparentParts) {
    test::Watchdog watchdog(20000);
    auto form = forms::MakeOwned<dialogs::TEditForm1>(nullptr);
    form->Show();
    PumpFor(300);
    // Expected values come from the form's own colour, so the test does not depend on a particular
    // desktop colour scheme.
    const COLORREF face = form->Color;
    const Shown shown = ClientOnScreen(form->Handle(), 433, 150);
    // The picker: a flat button shows the form's colour where its glyph is transparent, and never
    // the glyph's key colour.
    int black = 0;
    // These bounds cover the whole button, 23 by 22 pixels from (404, 26), and not just the glyph.
    for (int y = 26; y < 48; ++y)
        for (int x = 404; x < 427; ++x) {
            ASSERT_FALSE(Same(shown.at(x, y), RGB(255, 0, 255))) << "the glyph's key colour shows at (" << x << ", " << y << ")";
            black += Same(shown.at(x, y), RGB(0, 0, 0));
        }
    EXPECT_TRUE(Same(shown.at(405, 27), face)) << "a flat button has no edge while the mouse is away";
    EXPECT_TRUE(Same(shown.at(415, 47), face)) << "the glyph's transparent bottom row";
    EXPECT_GT(black, 20) << "the arrow and the handles are drawn";
    // The note's icon, centred in Image1: 32 x 32 at (6, 55).
    const POINT icon = form->Image1->PictureOrigin();
    EXPECT_EQ(icon.x, 6);
    EXPECT_EQ(icon.y, 55);
    EXPECT_TRUE(Same(shown.at(icon.x, icon.y), face)) << "the icon is transparent around its disc";
    EXPECT_TRUE(Same(shown.at(icon.x + 8, icon.y + 16), RGB(0, 0, 255))) << "the disc is blue";
    EXPECT_TRUE(Same(shown.at(icon.x + 15, icon.y + 18), RGB(255, 255, 255))) << "the letter is white";
}

TEST(Pictures, MissingArtworkIsNamedInTheError) {
    const std::vector<std::function<void()>> loads = {
        [] { forms::TPicture::Jpeg("NO_SUCH_PICTURE"); },
        [] { forms::TPicture::Glyph("NO_SUCH_PICTURE"); },
        [] { forms::TPicture::Icon("NO_SUCH_PICTURE", 32); },
    };
    // Each loader must fail with the same text, whatever kind of picture it was asked for.
    for (const auto& load : loads) {
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const core::Error& e) {
            EXPECT_EQ(std::string(e.what()), "The picture NO_SUCH_PICTURE is missing from the plug-in's resources");
        }
    }
    // The count covers the process, not just these loads, so pictures of earlier tests must be
    // gone as well.
    EXPECT_EQ(forms::CountLive().gdiObjects, 0);
}

// ---- the hint

TEST(Hint, ShowsWhileTheMouseRestsOnThePicker) {
    test::Watchdog watchdog(20000);
    auto form = forms::MakeOwned<dialogs::TEditForm1>(nullptr);
    form->Show();
    PumpFor(200);
    // Parks the pointer away from the picker first, so that the next move really enters it even if
    // the pointer was left there before.
    desktop::MouseMoveTo({10, 10});
    PumpFor(100);
    desktop::MouseMoveTo(desktop::CentreOf(form->SpeedButton1->WindowHandle()));
    HWND tip = form->HintWindow();
    ASSERT_NE(tip, nullptr);
    // A tooltip appears only after a delay, so the test pumps messages until it is visible, for at
    // most 5 seconds.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }, 5000)) << "no hint appeared";
    char text[128] = {};
    TOOLINFOA tool{};
    // The older, shorter structure size is accepted by both old and new versions of the common
    // controls; the full size is refused by the old ones.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    // The tooltip copies its text into the caller's buffer, so the pointer must be set before the
    // message is sent.
    tool.lpszText = text;
    ASSERT_TRUE(SendMessageA(tip, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_STREQ(text, "Select an Object");
    // The tool is identified by the picker's window handle, not by a number.
    EXPECT_EQ(reinterpret_cast<HWND>(tool.uId), form->SpeedButton1->WindowHandle());
    desktop::MouseMoveTo({10, 10});
}

// ---- the modal loop, however it ends

std::function<void()> OnTick;
// A timer without a window carries no user data, so the work is reached through OnTick. The timer
// repeats until killed, and killing it first keeps the work from running again if it pumps
// messages itself.
void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) noexcept {
    KillTimer(nullptr, id);
    if (OnTick) OnTick();
}

// Runs `during` once the modal loop runs.
forms::TModalResult ShowModalAnd(TModalForm& form, std::function<void()> during) {
    // The work must end the loop in some way, or ShowModal does not return. The timer is set
    // before the call because nothing after it runs until the loop is over.
    OnTick = std::move(during);
    SetTimer(nullptr, 0, 100, &Tick);
    const forms::TModalResult result = form.ShowModal();
    // The stored function refers to the caller's locals, so it must not outlive this call.
    OnTick = nullptr;
    return result;
}

// ---- the picker as automation finds and presses it

// Screen readers and automation know the picker by its window's text, and press it with BM_CLICK,
// as they press any button; nothing new is drawn for the text.
template <typename Form> void PickerAnswersAsAButtonDoes() {
    test::Watchdog watchdog(20000);
    auto form = forms::MakeOwned<Form>(nullptr);
    form->Edit1->SetText("Rectangle1");
    std::vector<std::string> offered;
    // Stands in for the host's object picker: it receives the name now in the edit, replaces it,
    // and returns true to accept the choice.
    form->PickObject = [&](std::string& name) {
        offered.push_back(name);
        name = "Rectangle9";
        return true;
    };
    HWND found = nullptr;
    std::string picked;
    ShowModalAnd(*form, [&] {
        // The null class matches windows of any class, so the search among the form's direct
        // children goes by text alone.
        found = FindWindowExA(form->Handle(), nullptr, nullptr, "Select an Object");
        // Sent, not posted: the click has been handled when this returns, so the edit can be read
        // on the next line.
        if (found) SendMessageA(found, BM_CLICK, 0, 0);
        picked = form->Edit1->Text();
        PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
    });
    ASSERT_NE(found, nullptr) << "no window of the dialog is called \"Select an Object\"";
    EXPECT_EQ(found, form->SpeedButton1->WindowHandle());
    // One entry also proves that a single press asks for an object just once.
    EXPECT_EQ(offered, std::vector<std::string>{"Rectangle1"});
    EXPECT_EQ(picked, "Rectangle9");
}

TEST(Picker, EditForm1AnswersAsAButtonDoes) { PickerAnswersAsAButtonDoes<dialogs::TEditForm1>(); }
TEST(Picker, EditForm2AnswersAsAButtonDoes) { PickerAnswersAsAButtonDoes<dialogs::TEditForm2>(); }

TEST(Modal, DisablesTheOtherWindowsAndGivesThemBack) {
    test::Watchdog watchdog(20000);
    HostWindow host, other;
    // Gives the modal loop a known active window to return to, which the last check looks for.
    SetActiveWindow(host.get());
    auto form = forms::MakeOwned<dialogs::TAboutFrm>(nullptr);
    form->SetPopupParent(host.get());
    // Each starts as the opposite of what is expected, so the test also fails if the work inside
    // the loop never ran.
    bool hostEnabled = true, otherEnabled = true, formVisible = false;
    RECT shown{};
    const forms::TModalResult result = ShowModalAnd(*form, [&] {
        // Everything here is gathered while the loop runs, because the form is hidden and the
        // other windows are enabled again once it ends.
        GetWindowRect(form->Handle(), &shown);
        hostEnabled = IsWindowEnabled(host.get()) != FALSE;
        otherEnabled = IsWindowEnabled(other.get()) != FALSE;
        formVisible = IsWindowVisible(form->Handle()) != FALSE;
        PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(result, forms::mrCancel);
    EXPECT_TRUE(formVisible);
    // Centred on the screen, as the framework centres: integer halves.
    EXPECT_EQ(shown.left, (GetSystemMetrics(SM_CXSCREEN) - (shown.right - shown.left)) / 2);
    EXPECT_EQ(shown.top, (GetSystemMetrics(SM_CYSCREEN) - (shown.bottom - shown.top)) / 2);
    EXPECT_FALSE(hostEnabled);
    EXPECT_FALSE(otherEnabled);
    EXPECT_TRUE(IsWindowEnabled(host.get()));
    EXPECT_TRUE(IsWindowEnabled(other.get()));
    // Closing a modal form hides it; its window remains until the form itself is destroyed.
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_FALSE(form->Modal());
    EXPECT_EQ(GetActiveWindow(), host.get()) << "the window active before is active again";
}

TEST(Modal, EndsWhenItsOwnerIsDestroyed) {
    test::Watchdog watchdog(20000);
    HostWindow host;
    auto form = forms::MakeOwned<dialogs::TEditForm1>(nullptr);
    form->SetPopupParent(host.get());
    // Windows destroys owned windows with their owner, so the form loses its window in the middle
    // of its own loop, which must notice and end.
    const forms::TModalResult result = ShowModalAnd(*form, [&] { host.window.reset(); });
    EXPECT_EQ(result, forms::mrCancel);
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_EQ(form->Edit1->Text(), "") << "the edit's text outlives its window";
}

TEST(Modal, LeavesTheApplicationsQuitToTheHost) {
    test::Watchdog watchdog(20000);
    auto form = forms::MakeOwned<dialogs::TEditForm2>(nullptr);
    // The exit code 7 is arbitrary; it only has to be recognisable when the message is read back.
    const forms::TModalResult result = ShowModalAnd(*form, [] { PostQuitMessage(7); });
    EXPECT_EQ(result, forms::mrCancel);
    MSG msg{};
    // The modal loop must pass the quit message on instead of swallowing it. Removing it here
    // keeps it from ending the loops of later tests in this process.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST(Modal, RefusesAFormAlreadyShown) {
    auto form = forms::MakeOwned<dialogs::TAboutFrm>(nullptr);
    form->Show();
    EXPECT_THROW(form->ShowModal(), core::Error);
    // The refusal must come without side effects: a form that throws but stays disabled could no
    // longer be used.
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
}

// ---- screenshots for a person

TEST(Screenshots, OfBothPropertyDialogsAndTheAboutBox) {
    test::Watchdog watchdog(60000);
    HostWindow host;
    SetActiveWindow(host.get());
    // Both entries are filled through SetHostStr and freed through FreeHostStr, since the
    // plug-in's code handles them as host strings and not as literals.
    plugin::HostStr params[2] = {nullptr, nullptr};
    plugin::SetHostStr(params[0], "Rectangle1");
    plugin::SetHostStr(params[1], "4");
    struct Shot {
        const char* file;
        std::function<void()> open;
    };
    const std::string dir = std::string(VZ_ARTEFACTS_DIR) + "/dialogs";
    const std::vector<Shot> shots = {
        {"edit_object.png", [&] { plugin::EditAction(4, params, 0); }},
        {"edit_object_and_value.png", [&] { plugin::EditAction(3, params, 1); }},
        {"about.png", [] { plugin::About(); }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        // The picture is taken before Escape is pressed, as the dialog is gone afterwards. Escape
        // also ends the modal call inside s.open.
        const host::DialogRun run = host::RunWithDialog(
            s.open, {{host::DialogStep::Shot, 0, dir + "/" + s.file}, {host::DialogStep::Keys, 0, "escape"}});
        EXPECT_TRUE(run.shown);
        EXPECT_TRUE(run.ok()) << (run.problems.empty() ? "" : run.problems.front());
        EXPECT_NE(GetFileAttributesA((dir + "/" + s.file).c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // Both edits were cancelled, so the parameters must hold what they held before.
    EXPECT_STREQ(params[0], "Rectangle1");
    EXPECT_STREQ(params[1], "4");
    plugin::FreeHostStr(params[0]);
    plugin::FreeHostStr(params[1]);
}

} // namespace

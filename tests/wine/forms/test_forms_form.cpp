// Forms as a user meets them: placement and window styles, the close request and its actions,
// and real mouse and keyboard input arriving as the form's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/form.hpp"
#include "forms/handles.hpp"
#include "tests/wine/forms/forms_support.hpp"

using namespace vz::forms;
namespace t = vz::test;

namespace {

// Returns with the form shown and 50 ms of messages handled, so show and activation are over
// before a test sends input. With bsNone the client area starts at x,y: a screen point minus x,y
// is the client point the events report. The foreground call matters because injected keys go to
// the foreground window's thread.
Owned<TForm> ShownForm(int x, int y, int w, int h) {
    auto form = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    form->SetBorderStyle(bsNone);
    form->SetBounds(x, y, w, h);
    form->Show();
    SetForegroundWindow(form->Handle());
    t::PumpFor(50);
    return form;
}

DWORD StyleOf(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }
DWORD ExStyleOf(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE)); }

// Joins the members of the set with "+", in enum order, as in "Shift+Right". An empty set gives an
// empty string, which is why expected texts such as "up 0  20,30" have two spaces in a row.
std::string ShiftText(TShiftState s) {
    std::string text;
    // Indexed by the value of TShiftStateItem, so the order must match that enum from 0 up to and
    // including ssDouble.
    const char* names[] = {"Shift", "Alt", "Ctrl", "Left", "Right", "Middle", "Double"};
    for (int i = 0; i <= ssDouble; ++i)
        if (s.contains(static_cast<TShiftStateItem>(i))) text += std::string(text.empty() ? "" : "+") + names[i];
    return text;
}

} // namespace

TEST(FormsForm, PlacementStylesAndClientSize) {
    t::Watchdog watchdog(20000);
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);

    // The lens's kind: borderless, always on top, centred when shown, no taskbar button.
    auto lens = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    lens->SetBorderStyle(bsNone);
    lens->SetFormStyle(fsStayOnTop);
    lens->Position = poScreenCenter;
    lens->SetWidth(250);
    lens->SetHeight(250);
    int shows = 0;
    bool hiddenDuringShow = false;
    lens->OnShow = [&](TObject* sender) {
        ++shows;
        EXPECT_EQ(sender, lens.get());
        // Sampled inside the handler: OnShow has to run while the window exists but is not yet on
        // the screen.
        hiddenDuringShow = !IsWindowVisible(lens->Handle());
    };
    lens->Show();
    HWND w = lens->Handle();
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(hiddenDuringShow);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(lens->Visible());
    // Centring leaves half of the spare room on each side: on a screen 1024 wide, Left is (1024 -
    // 250) / 2 = 387.
    EXPECT_EQ(lens->Left(), (screenW - 250) / 2);
    EXPECT_EQ(lens->Top(), (screenH - 250) / 2);
    EXPECT_EQ(lens->ClientWidth(), 250);
    EXPECT_EQ(lens->ClientHeight(), 250);
    // WS_CAPTION is itself two bits, border and dialog frame. Comparing the masked value with
    // WS_POPUP alone therefore fails if even one of them is left in the style.
    EXPECT_EQ(StyleOf(w) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_CHILD), static_cast<DWORD>(WS_POPUP));
    EXPECT_TRUE(ExStyleOf(w) & WS_EX_TOPMOST);
    // A visible window without an owner normally gets a taskbar button. The tool window style
    // keeps it away, so this check and the one for no owner belong together.
    EXPECT_TRUE(ExStyleOf(w) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(GetWindow(w, GW_OWNER));
    lens->Show(); // already shown: no second OnShow
    EXPECT_EQ(shows, 1);
    int hides = 0;
    bool visibleDuringHide = false;
    lens->OnHide = [&](TObject* sender) {
        ++hides;
        EXPECT_EQ(sender, lens.get());
        // The mirror of OnShow: the handler runs before the window leaves the screen.
        visibleDuringHide = IsWindowVisible(lens->Handle()) != FALSE;
    };
    lens->Hide();
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(visibleDuringHide);
    lens->Hide(); // already hidden: no second OnHide
    EXPECT_EQ(hides, 1);
    lens->Show();
    EXPECT_EQ(shows, 2);
    // Destroying a visible form is no hide.
    lens.reset();
    // The form was shown again just before it was destroyed, so a destructor that went through
    // Hide would have raised this to 2.
    EXPECT_EQ(hides, 1);

    // As designed, at a position off the screen's edge.
    auto designed = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    designed->SetBorderStyle(bsNone);
    designed->SetBounds(-1, 100, 200, 150);
    designed->Show();
    EXPECT_EQ(designed->Left(), -1);
    EXPECT_EQ(designed->Top(), 100);
    EXPECT_FALSE(ExStyleOf(designed->Handle()) & WS_EX_TOPMOST);

    // With a border, the client size is what SetClient* asks for.
    auto framed = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    framed->SetClientWidth(253);
    framed->SetClientHeight(33);
    framed->Show();
    RECT rc{};
    GetClientRect(framed->Handle(), &rc);
    EXPECT_EQ(rc.right, 253);
    EXPECT_EQ(rc.bottom, 33);
    // SetClientWidth fixes the inner 253 pixels, and the border comes on top of them in Width.
    EXPECT_GT(framed->Width(), 253);

    // A child of another module's window: bounds in the parent's client coordinates.
    UniqueWindow parent(CreateWindowExA(0, "STATIC", "host object", WS_POPUP | WS_VISIBLE, 400, 300, 320, 200,
                                        nullptr, nullptr, nullptr, nullptr));
    auto child = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    child->SetBorderStyle(bsNone);
    // Set before the bounds and before Show, so 0,0 is meant in the parent's client area and the
    // window comes up as WS_CHILD.
    child->SetParentWindow(parent.get());
    child->SetBounds(0, 0, 320, 200);
    child->Show();
    HWND c = child->Handle();
    EXPECT_EQ(GetParent(c), parent.get());
    EXPECT_TRUE(StyleOf(c) & WS_CHILD);
    EXPECT_EQ(child->Left(), 0);
    EXPECT_EQ(child->Top(), 0);
    RECT cr{};
    GetWindowRect(c, &cr);
    // The parent is a popup without a border, so its client origin is its own corner, 400,300. The
    // child at 0,0 must land exactly there on the screen.
    EXPECT_EQ(cr.left, 400);
    EXPECT_EQ(cr.top, 300);
    child.reset(); // before its parent
}

TEST(FormsForm, ResizeAndActivateEvents) {
    t::Watchdog watchdog(20000);
    auto form = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, 200, 200);
    int resizes = 0, activations = 0;
    bool visibleAtActivation = false;
    form->OnResize = [&](TObject*) { ++resizes; };
    form->OnActivate = [&](TObject*) {
        ++activations;
        visibleAtActivation = form->Visible();
    };
    form->Show();
    t::PumpFor(50);
    // Only a lower bound, since activation may come more than once while the window settles.
    EXPECT_GE(activations, 1);
    EXPECT_TRUE(visibleAtActivation); // the lens refreshes from there: it must count as visible
    // Taken after the messages of the first show, so resizes raised while the window was set up do
    // not count.
    const int before = resizes;
    form->SetBounds(50, 50, 300, 220);
    // Checked with no pumping in between: OnResize must have run by the time SetBounds returns,
    // and once only, though both width and height changed.
    EXPECT_EQ(resizes, before + 1);
    EXPECT_EQ(form->Width(), 300);
    form->SetLeft(70); // a move alone is no resize
    EXPECT_EQ(resizes, before + 1);
    EXPECT_EQ(form->Left(), 70);
}

TEST(FormsForm, CloseActions) {
    t::Watchdog watchdog(20000);
    struct Case {
        TCloseAction action;
        bool visibleAfter;
        bool iconicAfter;
    };
    // A minimised window keeps WS_VISIBLE, so IsWindowVisible is still true for caMinimize and
    // only IsIconic tells it apart from caNone.
    for (const Case& c : {Case{caNone, true, false}, Case{caHide, false, false}, Case{caMinimize, true, true}}) {
        SCOPED_TRACE(int(c.action));
        auto form = ShownForm(100, 100, 200, 100);
        int closes = 0;
        form->OnClose = [&](TObject* sender, TCloseAction& action) {
            ++closes;
            EXPECT_EQ(sender, form.get());
            EXPECT_EQ(action, caHide); // what comes in
            action = c.action;
        };
        form->Close();
        t::PumpFor(20);
        EXPECT_EQ(closes, 1);
        // None of these three actions destroys the window; only caFree does.
        EXPECT_TRUE(IsWindow(form->Handle()));
        EXPECT_EQ(IsWindowVisible(form->Handle()) != 0, c.visibleAfter);
        EXPECT_EQ(IsIconic(form->Handle()) != 0, c.iconicAfter);
    }

    // caFree: the window stays until its queued release is handled, then the form is gone.
    struct Freed : TForm {
        explicit Freed(bool& gone) : TForm(nullptr, CreateNew), gone_(gone) {}
        // Writes to a flag that outlives the form, so the test can learn of the deletion without
        // touching the form's memory.
        ~Freed() override { gone_ = true; }
        bool& gone_;
    };
    bool gone = false;
    // A plain pointer, because caFree makes the form delete itself. An owner here would delete it
    // a second time.
    auto* form = new Freed(gone);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 200, 100);
    form->Show();
    // Kept apart because the form must not be asked for its handle once it is gone.
    HWND w = form->Handle();
    form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    form->Close();
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(w)); // still on the screen with its last picture
    EXPECT_FALSE(gone);
    // Close has only queued the release; pumping delivers it, and the destructor then sets the
    // flag.
    EXPECT_TRUE(t::PumpUntil([&] { return gone; }));
    EXPECT_FALSE(IsWindow(w));
    // Covers the whole test so far: the forms of the loop above were destroyed at the end of each
    // round.
    EXPECT_EQ(CountLive().windows, 0);

    // The system's close (Alt+F4, WM_CLOSE) is the same close request.
    auto other = ShownForm(100, 100, 200, 100);
    int closes = 0;
    // Leaves the action as it comes in, caHide, so the window is hidden and not destroyed.
    other->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    SendMessageA(other->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(IsWindow(other->Handle()));
    EXPECT_FALSE(IsWindowVisible(other->Handle()));
}

TEST(FormsForm, RealMouseInputArrivesInClientCoordinatesWithButtonsAndShift) {
    t::Watchdog watchdog(30000);
    const int fx = 300, fy = 200;
    auto form = ShownForm(fx, fy, 300, 200);
    std::vector<std::string> log;
    // Builds a handler that writes one line per event: name, button number, shift state, client
    // point. The log is captured by reference, but the name by value, because the handler lives on
    // after this call returns.
    auto record = [&](const char* what) {
        return [&log, what](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            log.push_back(std::string(what) + " " + std::to_string(int(b)) + " " + ShiftText(s) + " " +
                          std::to_string(x) + "," + std::to_string(y));
        };
    };
    form->OnMouseDown = record("down");
    form->OnMouseUp = record("up");
    form->OnDblClick = [&](TObject* sender) { log.push_back(sender == form.get() ? "dblclick" : "dblclick?"); };
    std::vector<std::string> moves;
    // Moves go to a list of their own. How many arrive is not fixed, and mixed into the log they
    // would break its exact comparison.
    form->OnMouseMove = [&](TObject*, TShiftState s, int x, int y) {
        moves.push_back(ShiftText(s) + " " + std::to_string(x) + "," + std::to_string(y));
    };

    struct Case {
        int x, y;
        t::Button button;
        WORD modifier; // held during the click, 0 for none
        std::vector<std::string> expected;
    };
    // The button is in the shift state on the way down but not on the way up, since it is already
    // released by then. The modifier is in both, as it is held across the whole click.
    const std::vector<Case> cases = {
        {20, 30, t::Button::Left, 0, {"down 0 Left 20,30", "up 0  20,30"}},
        {60, 40, t::Button::Right, VK_SHIFT, {"down 1 Shift+Right 60,40", "up 1 Shift 60,40"}},
        {100, 50, t::Button::Middle, VK_CONTROL, {"down 2 Ctrl+Middle 100,50", "up 2 Ctrl 100,50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front());
        log.clear();
        moves.clear();
        // For the second case the pointer goes to screen point 360,240, which is client point
        // 60,40.
        t::MoveMouse(fx + c.x, fy + c.y);
        // An assertion that ends the test, because the next line reads the last move and the list
        // must not be empty.
        ASSERT_TRUE(t::PumpUntil([&] { return !moves.empty(); }));
        EXPECT_EQ(moves.back(), " " + std::to_string(c.x) + "," + std::to_string(c.y));
        if (c.modifier) t::KeyDown(c.modifier);
        t::Click(c.button);
        if (c.modifier) t::KeyUp(c.modifier);
        EXPECT_TRUE(t::PumpUntil([&] { return log.size() >= c.expected.size(); }));
        // The wait above ends as soon as enough events are in. Pumping on lets a surplus event
        // arrive and fail the comparison.
        t::PumpFor(30);
        EXPECT_EQ(log, c.expected);
    }

    // A double-click: the second press raises OnDblClick, then OnMouseDown with ssDouble.
    log.clear();
    t::MoveMouse(fx + 200, fy + 150);
    t::PumpFor(30);
    // Two clicks sent back to back at one point fall within the system's double-click time and
    // distance. The last click before them was elsewhere and with another button, so the first of
    // the pair counts as single.
    t::Click(t::Button::Left);
    t::Click(t::Button::Left);
    EXPECT_TRUE(t::PumpUntil([&] { return log.size() >= 5; }));
    EXPECT_EQ(log, (std::vector<std::string>{"down 0 Left 200,150", "up 0  200,150", "dblclick",
                                             "down 0 Left+Double 200,150", "up 0  200,150"}));

    // While the left button is down the form keeps the mouse, even outside it.
    log.clear();
    moves.clear();
    t::ButtonDown(t::Button::Left);
    t::PumpFor(30);
    // The capture is taken when the form handles the press, hence the pumping before this check.
    EXPECT_EQ(GetCapture(), form->Handle());
    t::MoveMouse(fx - 40, fy - 20);
    // Screen point 260,180 lies left of and above the form. The coordinates must be read as signed
    // 16-bit values: taken as unsigned, -40 would come out as 65496.
    EXPECT_TRUE(t::PumpUntil([&] { return !moves.empty() && moves.back() == "Left -40,-20"; }));
    t::ButtonUp(t::Button::Left);
    EXPECT_TRUE(t::PumpUntil([&] { return log.size() >= 2; }));
    EXPECT_EQ(log.back(), "up 0  -40,-20");
    EXPECT_FALSE(GetCapture());
}

namespace {

// A focusable child window of ours inside a form, like an edit control would be.
class ChildControl : public Window {
public:
    explicit ChildControl(HWND parent) {
        WindowParams p;
        p.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        p.x = 10;
        p.y = 10;
        p.width = 100;
        p.height = 30;
        p.parent = parent;
        CreateHandle(WindowClass{"VizornoTestChild"}, p);
    }
    std::vector<WPARAM> keys;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Noted before the inherited handling, so the list holds each key press that got as far as
        // this window.
        if (msg == WM_KEYDOWN) keys.push_back(wParam);
        return Window::WndProc(msg, wParam, lParam);
    }
};

} // namespace

TEST(FormsForm, RealKeysReachOnKeyDownAndKeyPreviewSeesThemFirst) {
    t::Watchdog watchdog(30000);
    auto form = ShownForm(200, 200, 300, 200);
    std::vector<std::string> log;
    bool consume = false;
    form->OnKeyDown = [&](TObject* sender, WORD& key, TShiftState shift) {
        EXPECT_EQ(sender, form.get());
        log.push_back(std::to_string(key) + " " + ShiftText(shift));
        // The key is passed by reference, and setting it to 0 tells the form that it has been
        // dealt with.
        if (consume) key = 0;
    };

    // The focused form itself: every key, with the modifiers held.
    SetFocus(form->Handle());
    t::PressKey(VK_ESCAPE);
    t::KeyDown(VK_SHIFT);
    t::PressKey('A');
    t::KeyUp(VK_SHIFT);
    EXPECT_TRUE(t::PumpUntil([&] { return log.size() >= 3; }));
    // The numbers are virtual key codes, not characters: Escape 27, Shift 16, A 65. Shift's own
    // press already counts itself as held, and releases add nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"27 ", "16 Shift", "65 Shift"}));

    // Declared after the form, so it is destroyed first, while its parent window still exists.
    ChildControl child(form->Handle());
    SetFocus(child.hwnd());
    ASSERT_EQ(GetFocus(), child.hwnd());
    struct Case {
        bool preview, consume;
        WORD key;
        bool formSees, childSees;
    };
    // Without preview only the child sees the key. With preview both see it, unless the form sets
    // it to 0, and then the child gets nothing.
    for (const Case& c : {Case{false, false, 'B', false, true}, Case{true, false, 'C', true, true},
                          Case{true, true, 'D', true, false}}) {
        SCOPED_TRACE(std::string(1, char(c.key)));
        log.clear();
        child.keys.clear();
        form->KeyPreview = c.preview;
        consume = c.consume;
        t::PressKey(c.key);
        // A fixed wait and not a wait for a result, because each case but the second also checks
        // that a key did not arrive.
        t::PumpFor(150);
        EXPECT_EQ(!log.empty(), c.formSees);
        EXPECT_EQ(!child.keys.empty(), c.childSees);
        if (c.formSees && !log.empty()) {
            EXPECT_EQ(log.front(), std::to_string(c.key) + " ");
        }
    }
}

namespace {

// A subclass that binds the proposed-position message, as the lens does, and overrides WndProc.
class Clamped : public TForm {
public:
    Clamped() : TForm(nullptr, CreateNew) {
        SetBorderStyle(bsNone);
        SetBounds(200, 200, 150, 150);
        BindMessage(WM_WINDOWPOSCHANGING, [this](WPARAM, LPARAM lParam) -> LRESULT {
            // The system passes a pointer to its own proposal and reads it back after the message,
            // so writing x here changes where the window goes.
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            ++proposals;
            // With SWP_NOMOVE the position is to be ignored, so x is left alone. Otherwise a
            // proposed 10 becomes 100, and 300 stays as it is.
            if (!(pos->flags & SWP_NOMOVE) && pos->x < 100) pos->x = 100;
            return 0;
        });
    }
    int proposals = 0;
    std::vector<UINT> seen;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_ERASEBKGND) return 0; // swallowed, no inherited handling
        const LRESULT result = TForm::WndProc(msg, wParam, lParam);
        // Noted after the inherited handling; shows that messages without a binding still pass
        // through the override.
        if (msg == WM_SIZE || msg == WM_ACTIVATE) seen.push_back(msg);
        return result;
    }
};

} // namespace

TEST(FormsForm, ABoundMessageHandlerTakesThePlaceOfTheDefaultHandling) {
    t::Watchdog watchdog(20000);
    Clamped form;
    form.Show();
    t::PumpFor(30);
    EXPECT_GT(form.proposals, 0);
    EXPECT_NE(std::find(form.seen.begin(), form.seen.end(), static_cast<UINT>(WM_ACTIVATE)), form.seen.end());
    form.SetLeft(10);
    // Left must report where the window ended up, not the 10 that was asked for.
    EXPECT_EQ(form.Left(), 100); // the handler's x is what the system applied
    form.SetLeft(300);
    EXPECT_EQ(form.Left(), 300);
    const std::size_t sizes = std::count(form.seen.begin(), form.seen.end(), static_cast<UINT>(WM_SIZE));
    form.SetWidth(180);
    // A change of width must bring exactly one more WM_SIZE, although WM_WINDOWPOSCHANGING before
    // it was answered by the bound handler.
    EXPECT_EQ(std::count(form.seen.begin(), form.seen.end(), static_cast<UINT>(WM_SIZE)), sizes + 1);

    // Without a binding, the same move goes through as proposed.
    auto plain = ShownForm(200, 200, 150, 150);
    plain->SetLeft(10);
    EXPECT_EQ(plain->Left(), 10);
}

// The attached host's kind: a borderless form with a label, living inside another module's window.
TEST(FormsForm, AChildFormPaintsItsBackgroundAndLabels) {
    t::Watchdog watchdog(20000);
    UniqueWindow parent(CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 100, 600, 320, 80, nullptr, nullptr,
                                        nullptr, nullptr));
    // Declared after the parent, so the child form is destroyed first even when a failed assertion
    // below leaves the test early.
    auto form = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    form->SetBorderStyle(bsNone);
    form->Color = RGB(0xE0, 0xD0, 0x40);
    form->SetParentWindow(parent.get());
    form->SetClientWidth(253);
    form->SetClientHeight(33);
    auto* label = new TLabel(form.get());
    label->Left = 4;
    label->Top = 4;
    label->SetCaption("Magnifier Plugin ACTIVE");
    form->Show();
    // Paints at once instead of waiting for the queue to run empty.
    UpdateWindow(form->Handle());
    t::PumpFor(100);
    EXPECT_NO_THROW(t::SaveScreenshot("forms_label.png"));

    ClientDC screen;
    // Read from the screen itself. Client point 250,30 is still inside the 253 by 33 form; x = 260
    // in the next check is past its right edge but within the 320 wide parent.
    EXPECT_EQ(GetPixel(screen.get(), 100 + 250, 600 + 30), form->Color); // background, right of the text
    EXPECT_NE(GetPixel(screen.get(), 100 + 260, 600 + 10), form->Color) << "outside: the parent";
    int ink = 0;
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    // Counts only pixels of exactly the text colour; smoothed edges of the letters do not add to
    // it.
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 150; ++x) ink += GetPixel(screen.get(), 100 + x, 600 + y) == text;
    EXPECT_GT(ink, 40) << "the caption is drawn in the text colour";
    // The rows below the caption, down to the form's last one, must be pure background. The
    // assertion stops at the first wrong pixel instead of reporting up to 11 x 146 of them.
    for (int y = 22; y < 33; ++y)
        for (int x = 4; x < 150; ++x) ASSERT_EQ(GetPixel(screen.get(), 100 + x, 600 + y), form->Color) << x << "," << y;
    form.reset();
}

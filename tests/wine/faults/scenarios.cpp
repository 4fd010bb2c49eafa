#include "tests/wine/faults/scenarios.hpp"

#include "tests/wine/support/desktop.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace vz::faults {

// Ticks consumes this in a comparing run. A recording run leaves it set, because Ticks returns
// there as soon as the picture is stored.
std::string ScreenshotAfterFailure;

namespace {

// Three zeros, compared exactly, case included.
constexpr char kOk[] = "000 Ok";
// Spelled with the letter O where kOk has zeros. An action that returned false must not leave
// either of the two texts behind.
constexpr char kScopedOk[] = "OOO OK";
constexpr char kObject[] = "Rectangle1";
// Holds the name of kObject, so the two constants have to change together. Execute and Close read
// their outcome here, while Attach reads [LastError].
constexpr char kVariable[] = "[Rectangle1.VizornoLastError]";

// The buffer is ample: four 32-bit numbers of at most 11 characters, five marks and the terminator
// make 50 bytes.
std::string RectText(const RECT& r) {
    char s[64];
    std::snprintf(s, sizeof s, "(%ld,%ld,%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return s;
}

// The state a picture is for: the lens's size and the screen area it enlarged (none on the
// composition path). The area says where the lens was: it lies around the content's centre.
std::string KeyOf(const Push& p) {
    // A push of 300 by 280 without a capture gives "300x280 (0,0,0,0)". Recording and comparing
    // runs must build the key alike, or no state would be found again.
    return std::to_string(p.size.cx) + "x" + std::to_string(p.size.cy) + " " + RectText(p.capture);
}

// The capture is the area around the centre of the content rectangle of a lens at `window`.
bool CapturedFor(const RECT& capture, const RECT& window) {
    // An empty area means that no copy from the screen preceded the push, so there is no place to
    // check.
    if (IsRectEmpty(&capture)) return true;
    // The frame takes 24 pixels on the left and 26 on the right, 50 together. A window at left 100
    // and 300 wide has its content from 124 to 374, and 100 + 24 + 250 / 2 gives the centre 249.
    const int cx = window.left + 24 + (window.right - window.left - 50) / 2;
    const int cy = window.top + 21 + (window.bottom - window.top - 50) / 2;
    // One pixel of slack absorbs the integer halving of odd sums on either side of the comparison.
    return std::abs((capture.left + capture.right) / 2 - cx) <= 1 && std::abs((capture.top + capture.bottom) / 2 - cy) <= 1;
}

class Run {
public:
    Run(Scenario scenario, Page& page, Reference& reference) : scenario_(scenario), page_(page), ref_(reference), host_(page) {}

    RunResult Go(const std::string& path) {
        std::string problem;
        SetStep("LoadLibrary");
        // A load that fails ends the run before Tail, so bodyCalls stays empty and recovered keeps
        // its initial true.
        if (!host_.Load(path, problem)) {
            Problem(problem);
            host_.Free();
            return Finish();
        }
        host_.StartUp();
        // A failure that struck during start-up excuses a missing title or row. The scenario is
        // played in either case.
        if (!Faulted()) {
            // The size is tested first so that the indexing behind it stays within the vector.
            Expect(host_.info.size() == 3 && host_.info[0] == "Vizorno [2011.02]" && host_.info[2] == "Magnifier Plugin.",
                   "nbInitPlugIn did not give its title and hint");
            Expect(host_.catalogue.size() == 5, "nbRegisterPlugIn registered " + std::to_string(host_.catalogue.size()) +
                                                     " rows, not 5");
        }
        switch (scenario_) {
        case Scenario::Capture:
        case Scenario::Thumbnail: Lens(); break;
        case Scenario::Dialogs: Dialogs(); break;
        case Scenario::Unload: Unload(); break;
        }
        // Runs however the scenario ended, early returns included, so that recovery is judged
        // whenever the library was loaded.
        Tail();
        SetStep("FreeLibrary");
        host_.ReleaseBlocks();
        // At this point a library that stays loaded is a problem, whereas FreeWithWindowsOpen
        // wants exactly that.
        if (!host_.Free()) {
            Problem("the library stayed loaded after the host freed it");
            // What keeps it: a window of its own left behind.
            for (HWND w : PlugInWindows()) {
                char cls[64] = {};
                GetClassNameA(w, cls, sizeof cls);
                result_.leaks.push_back(std::string("window of class ") + cls);
            }
        }
        return Finish();
    }

private:
    // ---- record keeping

    bool Faulted() const { return Struck().fired; }
    // The failure struck before the given point of the run.
    bool FaultedBefore(std::uint64_t serial) const { return Struck().fired && Struck().serial <= serial; }

    // Takes the step's name from the seam, so a step has to set its name before its first check;
    // otherwise the problem is filed under the step before.
    void Problem(const std::string& what) { result_.problems.push_back(Step() + ": " + what); }
    void Expect(bool holds, const std::string& what) {
        if (!holds) Problem(what);
    }
    // For answers that disagree with what really happened. The flag stays up once raised, whatever
    // later checks find.
    void WrongReport(bool holds, const std::string& what) {
        if (holds) return;
        result_.wrongReport = true;
        Problem(what);
    }
    // Clears recovered for good: a later step that works does not set it back.
    void Recovery(bool holds, const std::string& what) {
        if (holds) return;
        result_.recovered = false;
        Problem(what);
    }
    void Must(bool strict, bool holds, const std::string& what) {
        if (strict)
            Recovery(holds, what);
        else
            Expect(holds, what);
    }
    // A failed action that could not even write its variable: the memory for the variable's name
    // was not there. The host has the action's false, and the boundary reported the failure.
    bool Unnamed(const std::optional<std::string>& now, const std::optional<std::string>& before) const {
        // A changed variable means that some text did get out, so this excuse no longer applies.
        // The failure's index is used only after fired is known to hold.
        if (now != before || !Struck().fired) return false;
        const std::string f = Functions()[Struck().function].name;
        // A failure of a system function leaves memory to write with, so the action still owes its
        // message then.
        if (f != "malloc" && f != "calloc" && f != "realloc") return false;
        for (const std::string& r : DebugReports())
            if (r.find("Out of memory") != std::string::npos) return true;
        // An allocation failure that nobody reported is no excuse, and the caller then records a
        // wrong report.
        return false;
    }
    // Keeps an empty value, shown as two quotes, apart from a variable that was never set.
    std::string Var(const char* name) const {
        const std::optional<std::string> v = host_.Var(name);
        return v ? "\"" + *v + "\"" : "(unset)";
    }

    RunResult Finish() {
        result_.strike = Struck();
        Disarm();
        for (const std::string& l : DescribeHeld()) result_.leaks.push_back(l);
        if (const unsigned lost = LostRecords())
            Problem("the seam could not keep " + std::to_string(lost) +
                    " record(s) of what the plug-in did (out of memory): its books cannot vouch for this run");
        if (result_.strike.fired) {
            for (const std::string& r : DebugReports()) result_.reports.push_back("debug output: " + r);
            for (const std::string& b : MessageBoxes()) result_.reports.push_back("message box: " + b);
            for (const std::string& w : host_.written)
                if (w.find("Out of memory") != std::string::npos) result_.reports.push_back("variable: " + w);
        }
        return result_;
    }

    // ---- steps

    void Begin(const std::string& name) {
        SetStep(name);
        // Drops a screen copy left over from the step before, so that the next push is not
        // credited with an area it did not capture.
        ForgetCapture();
    }

    bool Attach(bool strict) {
        Begin("nbExecAction VizornoCreate");
        // The earlier value is needed after a failure: a successful attach must have left it
        // alone, and a failed one must have replaced it with a text of its own.
        const std::optional<std::string> before = host_.Var("[LastError]");
        const bool r = host_.Exec(1, {kObject, "[Ev]"});
        Pump();
        const HWND form = AttachedForm(page_.Object(kObject));
        // Asked after the action, so a failure that struck inside it already relaxes the checks.
        // strict comes first because disarming does not erase the strike: in the last part
        // Faulted() is still true.
        if (strict || !Faulted()) {
            Must(strict, r && form, "the attach failed: [LastError] = " + Var("[LastError]"));
            return r;
        }
        if (r) {
            WrongReport(form != nullptr, "the attach reported success without a form in the object");
            WrongReport(host_.Var("[LastError]") == before, "the attach succeeded and wrote [LastError] = " + Var("[LastError]"));
        } else {
            const std::optional<std::string> e = host_.Var("[LastError]");
            WrongReport((e && !e->empty() && e != before) || Unnamed(e, before),
                        "the attach failed without a message: [LastError] = " + Var("[LastError]"));
            // A form left behind is a plain problem, not a wrong report, since the action did
            // admit that it failed.
            Expect(!form, "the attach failed and left a form in the object");
        }
        return r;
    }

    bool Execute(const char* zoom, bool strict) {
        Begin(std::string("nbExecAction VizornoExecute ") + zoom);
        const std::optional<std::string> before = host_.Var(kVariable);
        const bool r = host_.Exec(3, {kObject, zoom});
        Pump();
        const std::optional<std::string> v = host_.Var(kVariable);
        const HWND lens = FindLens();
        if (strict || !Faulted()) {
            // An unset variable compares unequal to any text, so it fails here without a test of
            // its own.
            Must(strict, r && v == kOk && lens,
                                                     "the lens did not open: " + std::string(kVariable) + " = " + Var(kVariable));
            return r;
        }
        if (r) {
            WrongReport(v == kOk, "the action succeeded with " + std::string(kVariable) + " = " + Var(kVariable));
            WrongReport(lens != nullptr, "\"000 Ok\" without an open lens");
        } else {
            // Any text will do as long as it is not empty and not one of the two success texts.
            // Unnamed covers the case where not even the variable's name could be allocated.
            WrongReport((v && !v->empty() && v != kOk && v != kScopedOk) || Unnamed(v, before),
                        "the action failed without a message: " + std::string(kVariable) + " = " + Var(kVariable));
        }
        return r;
    }

    bool Close(bool strict) {
        Begin("nbExecAction VizornoClose");
        const std::optional<std::string> before = host_.Var(kVariable);
        const bool r = host_.Exec(4, {kObject});
        Pump();
        const std::optional<std::string> v = host_.Var(kVariable);
        const HWND lens = FindLens();
        if (strict || !Faulted()) {
            Must(strict, r && v == kOk && !lens,
                                                     "the lens did not close: " + std::string(kVariable) + " = " + Var(kVariable) +
                                                         (lens ? ", the lens still shows" : ""));
            return r;
        }
        // A close that returns false may leave the lens open; clearing it away is then up to
        // ReleaseAll.
        if (r) {
            WrongReport(v == kOk, "the action succeeded with " + std::string(kVariable) + " = " + Var(kVariable));
            WrongReport(!lens, "\"000 Ok\" and the lens still shows");
        } else {
            WrongReport((v && !v->empty() && v != kOk && v != kScopedOk) || Unnamed(v, before),
                        "the action failed without a message: " + std::string(kVariable) + " = " + Var(kVariable));
        }
        return r;
    }

    // Faulted() is no excuse here: whatever went wrong before, message 2 has to leave no window of
    // the plug-in.
    void ReleaseAll(bool strict) {
        host_.Message(nb::kMessageLeavingRunMode);
        Pump();
        const std::vector<HWND> left = PlugInWindows();
        Must(strict, left.empty(),
                                                 std::to_string(left.size()) + " windows of the plug-in left after nbMessage 2");
    }

    // Ticks of the lens's timer, then what the lens shows: the picture of the last push the
    // system accepted, for where the lens is now. When the failure struck before the last tick,
    // that picture must be the one a run without failures showed for the same state.
    void Ticks(const std::string& what, int n, bool strict) {
        Begin("tick " + what);
        std::uint64_t lastTick = 0;
        for (int i = 0; i < n; ++i) {
            lastTick = EventSerial();
            ForgetCapture();
            Tick();
            Pump();
        }
        const HWND lens = FindLens();
        if (!lens) {
            Must(strict, Faulted(), "no lens to tick");
            return;
        }
        if (!strict && Faulted() && !FaultedBefore(lastTick)) return; // the last tick may show one missing picture
        const Push* last = nullptr;
        for (const Push& p : Pushes())
            if (p.window == lens && p.accepted) last = &p;
        RECT now{};
        GetWindowRect(lens, &now);
        auto fail = [&](const std::string& why) {
            Must(strict || Faulted(), false, why);
        };
        if (!last) return fail("the lens never showed a picture");
        if (now.right - now.left != last->size.cx || now.bottom - now.top != last->size.cy ||
            !CapturedFor(last->capture, now))
            return fail("the lens at " + RectText(now) + " shows the picture of " + KeyOf(*last));
        const std::string key = KeyOf(*last);
        if (ref_.recording) {
            ref_.pictures[key].insert(last->picture);
            return;
        }
        auto it = ref_.pictures.find(key);
        if (it == ref_.pictures.end()) {
            if (!Faulted() || strict) fail("a lens state no run without failures showed: " + key);
            return;
        }
        if (!it->second.count(last->picture)) return fail("the lens shows a wrong picture for " + key);
        if (scenario_ == Scenario::Thumbnail) Thumbnail(lens, strict);
        if (!ScreenshotAfterFailure.empty() && Faulted()) {
            test::SaveScreenshot(ScreenshotAfterFailure);
            ScreenshotAfterFailure.clear();
        }
    }

    // On the composition path: the thumbnail window over the content area, with the last update
    // of the thumbnail accepted (a tick that finds nothing changed updates nothing).
    void Thumbnail(HWND lens, bool strict) {
        auto fail = [&](const std::string& why) {
            Must(strict || Faulted(), false, why);
        };
        const HWND thumb = FindThumbnail();
        if (!thumb) return fail("no thumbnail window under the lens");
        RECT l{}, t{};
        GetWindowRect(lens, &l);
        GetWindowRect(thumb, &t);
        const RECT content{l.left + 24, l.top + 21, l.right - 26, l.bottom - 29};
        if (!EqualRect(&t, &content)) return fail("the thumbnail window lies at " + RectText(t) + ", not " + RectText(content));
        // With no window under the centre there is nothing to show (the lens may lie off the page
        // after a failure placed it), and no thumbnail to update.
        const POINT centre{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
        bool source = false;
        for (HWND w = GetWindow(thumb, GW_HWNDNEXT); w && !source; w = GetWindow(w, GW_HWNDNEXT)) {
            RECT r{};
            source = IsWindowVisible(w) && GetWindowRect(w, &r) && PtInRect(&r, centre);
        }
        if (!source) return;
        const DwmCallSeen* update = nullptr;
        for (const DwmCallSeen& c : DwmCalls())
            if (c.function == "DwmUpdateThumbnailProperties") update = &c;
        if (!update) return fail("the thumbnail was never updated");
        if (update->result != S_OK || !update->thumbnail || !update->visible)
            return fail("the last update of the thumbnail was refused (no thumbnail registered)");
    }

    void Move(int dx, int dy) {
        Begin("SetWindowPos move");
        if (const HWND lens = FindLens()) {
            RECT r{};
            GetWindowRect(lens, &r);
            // SetWindowPos takes absolute coordinates, hence the window's present place plus the
            // offset. The zero size is ignored because of SWP_NOSIZE.
            SetWindowPos(lens, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Pump();
    }

    void Resize(int width, int height) {
        Begin("SetWindowPos size");
        if (const HWND lens = FindLens())
            SetWindowPos(lens, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
    }

    // The zoom menu, opened at the lens's centre and the third item ("8x") chosen with the keys,
    // which the menu's own loop takes from the queue.
    void MenuZoom() {
        Begin("WM_CONTEXTMENU, \"8x\"");
        const HWND lens = FindLens();
        if (!lens) return;
        RECT r{};
        GetWindowRect(lens, &r);
        // The keys must be queued before the message is sent: the menu's loop runs inside that
        // call, so keys posted after it would come too late. The first VK_DOWN selects the first
        // item, the third one the third.
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageA(lens, WM_KEYDOWN, key, 1);
        SendMessageA(lens, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(lens),
                     MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        // Keys the menu did not take (it did not open) are nobody's now.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        Pump();
    }

    void WheelZoom() {
        Begin("WM_MOUSEWHEEL");
        const HWND lens = FindLens();
        if (!lens) return;
        RECT r{};
        GetWindowRect(lens, &r);
        // The high word of the first parameter holds one notch forward, the low word says that no
        // key or button is down. The position is in screen coordinates.
        SendMessageA(lens, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Pump();
    }

    // The host's notice that the object was resized: the attached form fills it again.
    void ObjectResized() {
        Begin("0x04FA resized");
        const HWND object = page_.Object(kObject);
        const HWND form = AttachedForm(object);
        SetWindowPos(object, nullptr, 0, 0, 340, 70, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (form) SendMessageA(form, nb::kObjectNotify, reinterpret_cast<WPARAM>(object), nb::kNotifyResized);
        Pump();
        RECT client{}, placed{};
        GetClientRect(object, &client);
        if (form) GetWindowRect(form, &placed);
        if (!Faulted())
            Expect(form && placed.right - placed.left == client.right && placed.bottom - placed.top == client.bottom,
                   "the attached form does not fill the resized object");
    }

    // The window manager's notice of a new colorization colour, to the thumbnail window.
    void ColourChanged() {
        Begin("WM_DWMCOLORIZATIONCOLORCHANGED");
        if (const HWND thumb = FindThumbnail()) SendMessageA(thumb, 0x0320, 0, 0);
        Pump();
    }

    void Escape() {
        Begin("WM_KEYDOWN Escape");
        if (const HWND lens = FindLens()) {
            SendMessageA(lens, WM_KEYDOWN, VK_ESCAPE, 1);
            // The flags say repeat count 1, key previously down, key being released. If the key
            // press already destroyed the lens, this call merely fails.
            SendMessageA(lens, WM_KEYUP, VK_ESCAPE, 0xC0000001);
        }
        Pump();
        if (!Faulted()) Expect(!FindLens() && !FindThumbnail(), "Escape did not close the lens");
    }

    // ---- scenarios

    void Lens() {
        if (!Attach(false)) return;
        ObjectResized();
        // The answer is not needed: the steps up to the close look the lens up themselves and
        // leave it out when there is none.
        Execute("4", false);
        Ticks("still", 2, false);
        Move(60, 30);
        Ticks("after a move", 1, false);
        Move(-90, 10);
        Ticks("after a second move", 1, false);
        Resize(300, 280);
        Ticks("after a resize", 1, false);
        MenuZoom();
        Ticks("after the menu's zoom", 1, false);
        WheelZoom();
        Ticks("after the wheel's zoom", 1, false);
        if (scenario_ == Scenario::Thumbnail) {
            ColourChanged();
            Ticks("after the colour changed", 1, false);
            Escape();
        } else {
            Close(false);
        }
        ReleaseAll(false);
    }

    // The host frees the library while windows of it are open: it must stay, and its windows go
    // on working, until the host loads it again and releases them.
    bool FreeWithWindowsOpen(const std::string& what) {
        // True means that the library stayed and the run may go on. After false its windows' code
        // may be gone, so Unload stops there.
        Begin("FreeLibrary with " + what + " open");
        if (host_.Free()) {
            // The windows went with it, or the library went under them: either way nothing of it
            // may be left for the system to call.
            Expect(PlugInWindows().empty(), "the library was unloaded under its open windows");
            if (!Faulted()) Problem("the library let go of itself with " + what + " open");
            return false;
        }
        return true;
    }

    void Unload() {
        if (!Attach(false)) return;
        if (!FreeWithWindowsOpen("the attached form")) return;
        Begin("0x04FA resized, to the form of a freed library");
        const HWND object = page_.Object(kObject);
        if (const HWND form = AttachedForm(object))
            SendMessageA(form, nb::kObjectNotify, reinterpret_cast<WPARAM>(object), nb::kNotifyResized);
        Pump();
        Begin("LoadLibrary again");
        Expect(host_.LoadAgain(), "loading again found another instance");
        Execute("4", false);
        Ticks("still", 1, false);
        // Noted before the library is freed, because afterwards a missing lens could not be told
        // from one that was lost in the freeing.
        const bool lensOpen = FindLens() != nullptr;
        if (!FreeWithWindowsOpen("the lens")) return;
        Expect(lensOpen || Faulted(), "no lens before the host freed the library");
        Ticks("after the host freed the library", 1, false);
        Begin("LoadLibrary again");
        Expect(host_.LoadAgain(), "loading again found another instance");
        ReleaseAll(false);
    }

    // An empty confirmed stands for a cancelled dialog: false is then expected, with no string
    // replaced. Otherwise the strings must come back equal to it.
    bool Edit(std::int32_t id, std::vector<std::string> params, std::vector<std::string> plan,
              std::optional<std::vector<std::string>> confirmed, bool strict) {
        Begin("nbEditAction " + std::to_string(id));
        const std::vector<std::string> given = params;
        // The plan has to be laid first, since the call below returns only with the dialog's
        // answer.
        driver_.Plan(plan);
        std::vector<bool> replaced;
        const bool r = host_.Edit(id, params, replaced);
        const bool allDone = driver_.Finish();
        Pump();
        Expect(PlugInWindows().empty(), "the dialog's windows are left after nbEditAction");
        bool anyReplaced = false, allReplaced = true;
        for (bool b : replaced) {
            anyReplaced = anyReplaced || b;
            allReplaced = allReplaced && b;
        }
        auto join = [](const std::vector<std::string>& v) {
            std::string s;
            for (const std::string& x : v) s += (s.empty() ? "\"" : ", \"") + x + "\"";
            return s;
        };
        if (strict || !Faulted()) {
            const bool wanted = confirmed.has_value();
            Must(strict, r == wanted && allDone && (!wanted || (allReplaced && params == *confirmed)) && (wanted || !anyReplaced),
                "the dialog gave " + std::string(r ? "true" : "false") + " with " + join(params));
            return r;
        }
        if (r) {
            WrongReport(allReplaced, "true, but the host's strings were not all replaced");
            // Both results are honest: the pick, or the strings as given when the pick failed and
            // the dialog was confirmed with what it showed. After a planned cancel, true is wrong
            // in any case.
            WrongReport(confirmed && (params == *confirmed || params == given),
                        "true with " + join(params) + ", which is neither what the dialog showed nor the pick");
        } else {
            WrongReport(!anyReplaced, "false, but the host's strings were replaced");
        }
        return r;
    }

    void About(bool strict) {
        Begin("nbAbout");
        driver_.Plan({"ok"});
        host_.About();
        const bool allDone = driver_.Finish();
        Pump();
        Expect(PlugInWindows().empty(), "the about box's windows are left after nbAbout");
        if (strict || !Faulted())
            Must(strict, allDone && driver_.boxes().empty(), "the about box did not show");
    }

    void Dialogs() {
        // The pick changes the object's name alone, so "[Ev]" is expected back as it went in.
        Edit(1, {kObject, "[Ev]"}, {"pick", "ok"}, std::vector<std::string>{"Rectangle2", "[Ev]"}, false);
        Edit(3, {kObject, "4"}, {"cancel"}, std::nullopt, false);
        Edit(4, {kObject}, {"pick", "ok"}, std::vector<std::string>{"Rectangle2"}, false);
        About(false);
    }

    // Without the failure: the plug-in works as it did before it.
    void Tail() {
        Disarm();
        // The counters run on through the steps below, so they are read here. Position i belongs
        // to row i of Functions().
        for (std::size_t i = 0; i < Functions().size(); ++i) result_.bodyCalls.push_back(Calls(static_cast<int>(i)));
        if (scenario_ == Scenario::Dialogs) {
            Edit(4, {kObject}, {"pick", "ok"}, std::vector<std::string>{"Rectangle2"}, true);
            About(true);
            return;
        }
        Attach(true);
        Execute("4", true);
        Ticks("afterwards", 2, true);
        Close(true);
        ReleaseAll(true);
    }

    Scenario scenario_;
    Page& page_;
    // Written by recording runs and read by the others, so it has to outlive the single run.
    Reference& ref_;
    Host host_;
    DialogDriver driver_;
    RunResult result_;
};

} // namespace

// An unknown name leaves scenario untouched. A new scenario must be added to this list as well as
// to NameOf, or it cannot be chosen by name.
bool ParseScenario(const std::string& name, Scenario& scenario) {
    for (Scenario s : {Scenario::Capture, Scenario::Thumbnail, Scenario::Dialogs, Scenario::Unload})
        if (name == NameOf(s)) {
            scenario = s;
            return true;
        }
    return false;
}

const char* NameOf(Scenario scenario) {
    switch (scenario) {
    case Scenario::Capture: return "capture";
    case Scenario::Thumbnail: return "thumbnail";
    case Scenario::Dialogs: return "dialogs";
    case Scenario::Unload: return "unload";
    }
    return "?";
}

RunResult RunScenario(Scenario scenario, Page& page, const std::string& pluginPath, Reference& reference) {
    // Clears records only. The armed failure and the last strike stay as they are, so the caller
    // arms before this call, and Arm wipes the previous strike.
    ResetBooks();
    ResetCounts();
    ClearPushes();
    ClearDwmCalls();
    ClearReports();
    Run run(scenario, page, reference);
    return run.Go(pluginPath);
}

} // namespace vz::faults

// The three actions and nbMessage through the real plug-in, as the host calls them: inputs no
// script can write (null arrays, last indexes that hide parameters, a name of a megabyte), the
// host's slots left empty, and a thousand attach/execute/close/release cycles that must leave no
// string block, GDI object or window behind.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "abi/host_abi.hpp"
#include "core/geometry.hpp"
#include "desktop/plugin_windows.hpp"
#include "desktop/screen.hpp"
#include "host/host.hpp"
#include "host/lens.hpp"
#include "host/script.hpp"
#include "tests/wine/support/plugin.hpp"

using namespace vz::desktop;
using namespace vz::host;

namespace {

using Params = std::vector<std::optional<std::string>>;

const std::string kHugeName(1 << 20, 'N');
// The literal is split after \xDF because a hex escape takes every hex digit that follows, and the
// e of the next word is one.
const std::string kHighBytes = "Gr\xFC\xDF" "e Lupe";        // bytes above 127
const std::string kHighBytesUpper = "GR\xFC\xDF" "E LUPE";   // only A-Z change case
const std::string kHighBytesOther = "gr\xDC\xDF" "e lupe";   // another byte: another name
// Brackets inside the name must not upset the variable built around it, which becomes
// [A]b[C.VizornoLastError].
const std::string kBrackets = "A]b[C";

// Each test gets its own host with the plug-in loaded and three rectangles on the page. Tests
// reach the plug-in by script line (Line), by catalogue row (Run) or by its exports (Entry), and
// all three act on the same host, so they can be mixed. TearDown applies the leak checks to every
// test, whatever it did.
class Actions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Load("Vizorno.nbp")) << err.str();
        Page& page = host.OpenPage();
        page.AddRectangle("Rectangle1", 40, 40, 320, 220);
        page.AddRectangle(kHighBytes, 400, 40, 200, 100);
        page.AddRectangle(kBrackets, 400, 160, 200, 100);
    }
    void TearDown() override {
        Line("release-all");
        // Counted after release-all but before Shutdown, so the numbers show what the release
        // itself left behind.
        EXPECT_EQ(PlugInWindows(host.module()).count(), 0u) << "windows left after the release";
        EXPECT_EQ(host.gdi().Live(), 0u) << "GDI objects left after the release";
        host.Shutdown();
        EXPECT_TRUE(host.Report()) << err.str();
    }

    const CatalogueRow& Row(std::int32_t id) {
        for (const CatalogueRow& row : host.catalogue())
            if (row.id == id) return row;
        // An unknown id is a mistake in the test, not a case: the exception ends the test as a
        // failure.
        throw std::runtime_error("no catalogue row with id " + std::to_string(id));
    }
    // lastIndex, when given, replaces the index the host would pass. With {"Rectangle1", "4"} and
    // 0 the action must see the name alone.
    bool Run(std::int32_t id, const Params& params, std::optional<std::int32_t> lastIndex = std::nullopt) {
        return host.RunAction(Row(id), params, lastIndex);
    }
    void Line(const std::string& line) { script.RunLine(line); }
    std::optional<std::string> Var(const std::string& name) { return host.variables().Get(name); }
    nb::ExecActionFn Exec() { return Entry<nb::ExecActionFn>("nbExecAction"); }
    // The name must be one the plug-in exports: GetProcAddress gives null for others, and the
    // callers here call the result at once. The step through void* keeps compilers from warning
    // about a cast between unlike function types.
    template <typename Fn> Fn Entry(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(host.module(), name)));
    }

    // The order matters: host holds on to the streams and script to host, and members are
    // destroyed in reverse, so each outlives its user.
    std::ostringstream out, err;
    Host host{out, err};
    Script script{host, out};
};

// Calls the export directly, because Run needs a catalogue row. Rectangle1 is attached first and
// the parameters are good ones, so an id wrongly taken for action 3 would open a lens and be
// caught at the end.
TEST_F(Actions, IdsWithoutAnActionReturnFalseAndTouchNothing) {
    Line("VizornoCreate \"Rectangle1\" \"[Ev]\"");
    const auto before = host.variables().All();
    const std::size_t windows = PlugInWindows(host.module()).count();
    // The actions are 1, 3 and 4; these ids lie in the gap between them and on both sides.
    for (std::int32_t id : {0, 2, 5, -1, 1000}) {
        SCOPED_TRACE(id);
        char name[] = "Rectangle1";
        char scale[] = "4";
        nb::HostStr params[2] = {name, scale};
        EXPECT_EQ(Exec()(id, params, 1), 0);
        // The same id with no parameters at all: a null array and a last index of -1.
        EXPECT_EQ(Exec()(id, nullptr, -1), 0);
        EXPECT_EQ(host.variables().All(), before) << "a variable was written";
        EXPECT_EQ(PlugInWindows(host.module()).count(), windows);
    }
    EXPECT_EQ(FindLens(host.module()), nullptr);
}

// Registering null takes away the access set up earlier. Attaching must then fail with the version
// text in [LastError], before any window is made.
TEST_F(Actions, WithoutInterfaceAccessTheHostIsTooOldToAttach) {
    Entry<nb::RegisterInterfaceAccessFn>("nbRegisterInterfaceAccess")(nullptr);
    EXPECT_FALSE(Run(1, {"Rectangle1", "[Ev]"}));
    EXPECT_EQ(Var("[LastError]"), "This function requires NeoBook 4.0.9 or higher.");
    EXPECT_EQ(PlugInWindows(host.module()).count(), 0u);
}

TEST_F(Actions, WithoutSetVariableTheActionsRunAndReportNothing) {
    // The host fills the other slots but leaves SetVariable empty.
    Entry<nb::RegisterPlugInFn>("nbRegisterPlugIn")(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Run(1, {"Rectangle1", "[Ev]"}));
    // With no variable to carry the text, the return value is the only sign of failure.
    EXPECT_FALSE(Run(1, {"Ghost", "[Ev]"}));
    EXPECT_TRUE(Run(3, {"Rectangle1", "4"}));
    EXPECT_NE(FindLens(host.module()), nullptr);
    EXPECT_FALSE(Run(3, {"Rectangle1", "abc"}));
    EXPECT_TRUE(Run(4, {"Rectangle1"}));
    // Empty after both successes and failures: no result text got through by another way.
    EXPECT_TRUE(host.variables().All().empty());
}

// SetMag and CloseMag write the variable of the name the object was attached with (W), then the
// action writes that of the name in the call (V): the writes as the host received them, in order.
struct Reporting {
    const char* label;
    std::int32_t id;
    Params params;
    // Opens a lens at zoom 2 before the call, so that closing is tried both with and without one.
    bool openFirst;
    // The expected log lines, in order, without their indent.
    std::vector<std::string> writes;
    bool result;
};

// googletest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const Reporting& c, std::ostream* os) { *os << c.label; }

// The object is attached as Rectangle1 and called in another case, so W and V can be told apart by
// spelling. Their success texts differ too: W gets "OOO OK" with letters O, V gets "000 Ok" with
// zeros. The call's variable is cleared first. An object that is not attached has no W, which
// leaves two writes. Closing with no lens open still counts as success.
const Reporting kReportings[] = {
    {"ExecuteOk", 3, {"RECTANGLE1", "4"}, false,
     {"[RECTANGLE1.VizornoLastError] cleared", "[Rectangle1.VizornoLastError] := \"OOO OK\"",
      "[RECTANGLE1.VizornoLastError] := \"000 Ok\""},
     true},
    {"ExecuteNoInteger", 3, {"RECTANGLE1", "abc"}, false,
     {"[RECTANGLE1.VizornoLastError] cleared",
      "[Rectangle1.VizornoLastError] := \"'abc' is not a valid integer value\"",
      "[RECTANGLE1.VizornoLastError] := \"'abc' is not a valid integer value\""},
     false},
    {"CloseOpen", 4, {"rectangle1"}, true,
     {"[rectangle1.VizornoLastError] cleared", "[Rectangle1.VizornoLastError] := \"OOO OK\"",
      "[rectangle1.VizornoLastError] := \"000 Ok\""},
     true},
    {"CloseWithNoLensOpen", 4, {"rectangle1"}, false,
     {"[rectangle1.VizornoLastError] cleared", "[Rectangle1.VizornoLastError] := \"OOO OK\"",
      "[rectangle1.VizornoLastError] := \"000 Ok\""},
     true},
    {"ExecuteNotAttached", 3, {"Rectangle2", "4"}, false,
     {"[Rectangle2.VizornoLastError] cleared",
      "[Rectangle2.VizornoLastError] := \"There is no control attached to an object named Rectangle2.\""},
     false},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test beside the one in Actions.
class Reports : public Actions, public ::testing::WithParamInterface<Reporting> {};

TEST_P(Reports, ScopedVariableThenTheCallsVariable) {
    const Reporting& c = GetParam();
    ASSERT_TRUE(Run(1, {"Rectangle1", "[Ev]"}));
    if (c.openFirst) {
        ASSERT_TRUE(Run(3, {"Rectangle1", "2"}));
    }
    // Drops the log of the attach and of the opening, so that only the writes of the call under
    // test are compared.
    out.str("");
    EXPECT_EQ(Run(c.id, c.params), c.result);
    std::vector<std::string> writes;
    std::istringstream log(out.str());
    // Variable writes are the log lines that begin with two spaces and a bracket. rfind from
    // position 0 tests just that prefix, and substr(2) takes the indent off.
    for (std::string line; std::getline(log, line);)
        if (line.rfind("  [", 0) == 0) writes.push_back(line.substr(2));
    EXPECT_EQ(writes, c.writes);
}

// The label becomes part of the test name, so each must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(SetMagAndCloseMag, Reports, ::testing::ValuesIn(kReportings),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- bad input, each through nbExecAction, each with its text in the right variable

struct BadInput {
    const char* label;
    std::string attachFirst; // an object to attach before the call, when not empty
    std::string handleText;  // what interface access 7 answers for "Odd", when not empty
    std::int32_t id;
    Params params;
    // Empty leaves the last index to the host; a value overrides it, even against the size of
    // params.
    std::optional<std::int32_t> lastIndex;
    std::string variable;
    // Empty means that the variable must not exist after the call, which is how a successful
    // attach looks in [LastError].
    std::optional<std::string> want;
    bool result;
    int zoom = 0; // the open lens's zoom afterwards, when not 0
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.label; }

const std::string kNoControl = "There is no control attached to an object named ";

// A null or hidden parameter reads as empty text, hence the double space in "An object named  does
// not exist." and the variable [.VizornoLastError]. Action 1 reports in [LastError], actions 3 and
// 4 in the variable of the name as called. Zoom text may be hexadecimal ("$10" is 16) and may
// start with a space but not end with one. The strings used here must be defined above, since
// globals of one file are initialised from top to bottom.
const BadInput kBadInputs[] = {
    {"CreateNullParameters", "", "", 1, {std::nullopt, std::nullopt}, {}, "[LastError]",
     "An object named  does not exist.", false},
    {"CreateNullArray", "", "", 1, {}, -1, "[LastError]", "An object named  does not exist.", false},
    {"CreateLastIndexMinus1", "", "", 1, {"Rectangle1", "[Ev]"}, -1, "[LastError]",
     "An object named  does not exist.", false},
    {"CreateLastIndex0HidesTheVariable", "", "", 1, {"Rectangle1", "[Ev]"}, 0, "[LastError]", std::nullopt, true},
    {"ExecuteNullScale", "Rectangle1", "", 3, {"Rectangle1", std::nullopt}, {}, "[Rectangle1.VizornoLastError]",
     "'' is not a valid integer value", false},
    {"ExecuteLastIndex0HidesTheScale", "Rectangle1", "", 3, {"Rectangle1", "4"}, 0,
     "[Rectangle1.VizornoLastError]", "'' is not a valid integer value", false},
    {"ExecuteLastIndexMinus1HidesTheName", "Rectangle1", "", 3, {"Rectangle1", "4"}, -1, "[.VizornoLastError]",
     kNoControl + ".", false},
    {"CloseNullName", "Rectangle1", "", 4, {std::nullopt}, {}, "[.VizornoLastError]", kNoControl + ".", false},
    {"CreateHugeName", "", "", 1, {kHugeName, "[Ev]"}, {}, "[LastError]",
     "An object named " + kHugeName + " does not exist.", false},
    {"ExecuteHugeName", "Rectangle1", "", 3, {kHugeName, "4"}, {}, "[" + kHugeName + ".VizornoLastError]",
     kNoControl + kHugeName + ".", false},
    {"CreateHighBytesOtherCase", "", "", 1, {kHighBytesUpper, "[Ev]"}, {}, "[LastError]", std::nullopt, true},
    {"CreateHighBytesOtherByte", "", "", 1, {kHighBytesOther, "[Ev]"}, {}, "[LastError]",
     "An object named " + kHighBytesOther + " does not exist.", false},
    {"ExecuteHighBytesOtherCase", kHighBytes, "", 3, {kHighBytesUpper, "2"}, {},
     "[" + kHighBytesUpper + ".VizornoLastError]", "000 Ok", true, 2},
    {"ExecuteHighBytesOtherByte", kHighBytes, "", 3, {kHighBytesOther, "2"}, {},
     "[" + kHighBytesOther + ".VizornoLastError]", kNoControl + kHighBytesOther + ".", false},
    {"ExecuteBrackets", kBrackets, "", 3, {kBrackets, "2"}, {}, "[" + kBrackets + ".VizornoLastError]", "000 Ok",
     true, 2},
    {"ZoomDollarHex", "Rectangle1", "", 3, {"Rectangle1", "$10"}, {}, "[Rectangle1.VizornoLastError]", "000 Ok",
     true, 16},
    {"ZoomLeadingSpace", "Rectangle1", "", 3, {"Rectangle1", " 4"}, {}, "[Rectangle1.VizornoLastError]", "000 Ok",
     true, 4},
    {"ZoomTrailingSpace", "Rectangle1", "", 3, {"Rectangle1", "4 "}, {}, "[Rectangle1.VizornoLastError]",
     "'4 ' is not a valid integer value", false},
    {"ZoomOutOfRange", "Rectangle1", "", 3, {"Rectangle1", "99999999999"}, {}, "[Rectangle1.VizornoLastError]",
     "'99999999999' is not a valid integer value", false},
    {"HandleWithJunk", "", "12abc", 1, {"Odd", "[Ev]"}, {}, "[LastError]", "'12abc' is not a valid integer value",
     false},
    {"HandleMinus1", "", "-1", 1, {"Odd", "[Ev]"}, {}, "[LastError]",
     "The handle -1 of the object named Odd is not a window.", false},
    {"HandleOfNoWindow", "", "305419896", 1, {"Odd", "[Ev]"}, {}, "[LastError]",
     "The handle 305419896 of the object named Odd is not a window.", false},
};

class BadInputs : public Actions, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, EndAsTextInTheRightVariable) {
    const BadInput& c = GetParam();
    if (!c.attachFirst.empty()) {
        // Var is read only when the assertion fails, as googletest evaluates the streamed message
        // only then.
        ASSERT_TRUE(Run(1, {c.attachFirst, "[Ev]"})) << *Var("[LastError]");
    }
    if (!c.handleText.empty()) host.SetHandleText("Odd", c.handleText);
    // Taken after the attach, so windows that belong to it are not blamed on the call under test.
    const std::size_t windows = PlugInWindows(host.module()).count();

    EXPECT_EQ(Run(c.id, c.params, c.lastIndex), c.result);
    const std::optional<std::string> have = Var(c.variable);
    EXPECT_EQ(have.has_value(), c.want.has_value());
    if (have && c.want) {
        // Compared inside EXPECT_TRUE and cut to 200 characters, because EXPECT_EQ would print the
        // megabyte name in full on a failure.
        EXPECT_TRUE(*have == *c.want) << "got " << have->substr(0, 200);
    }
    // A case with a zoom must have opened a lens. Otherwise no lens may exist and the window count
    // must stand still, except after a successful attach, whose windows are not judged here.
    if (c.zoom) {
        Line("expect-lens zoom " + std::to_string(c.zoom));
    } else if (c.id != 1 || !c.result) {
        EXPECT_EQ(FindLens(host.module()), nullptr);
        EXPECT_EQ(PlugInWindows(host.module()).count(), windows) << "a window was made or lost";
    }
    // Holds for failed calls as well: string blocks must be given back on the error paths too.
    EXPECT_EQ(host.blocks().Live(), 0u);
}

INSTANTIATE_TEST_SUITE_P(ThroughNbExecAction, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- what a person sees

// A lens left standing still shows the page under it enlarged, not its own picture: under Wine the
// lens within the lens would show the page at the zoom squared and more, and then a blur.
TEST_F(Actions, TheScreenshotShowsThePageEnlargedInTheLens) {
    host.OpenPage().AddPicture("Picture", 0, 0, 800, 600);
    // Gives the page time to paint before its pixels are read.
    host.OpenPage().PumpFor(200);
    constexpr int kZoom = 4;
    const POINT lensAt{300, 120};
    const vz::core::Size size{250, 250};
    const vz::core::Rect source = vz::core::CaptureSourceRect(size, kZoom, {lensAt.x, lensAt.y});
    // Read before the lens exists, because the lens will cover this area.
    const ScreenPixels before = ReadScreen(source.left, source.top, source.width(), source.height());

    Line(R"(VizornoCreate "Rectangle1" "[Ev]")");
    Line(R"(VizornoExecute "Rectangle1" ")" + std::to_string(kZoom) + "\"");
    Line("lens-move " + std::to_string(lensAt.x) + " " + std::to_string(lensAt.y));
    Line("wait 1500");
    // Starts at (0, 0), so screen coordinates index the shot directly in the loop below.
    const ScreenPixels shot = ReadScreen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    WritePng(VZ_ARTEFACTS_DIR "/actions_screenshot.png", shot);

    // Inside the glass, away from its rim, every pixel is the enlarged page pixel, tinted at most a little.
    const vz::core::Rect content = vz::core::ContentRectOnScreen(size, {lensAt.x, lensAt.y});
    int checked = 0, matching = 0;
    for (int y = 20; y < content.height() - 20; y += 3)
        for (int x = 20; x < content.width() - 20; x += 3) {
            // Scales the content position down to the source by integer division: with a content
            // 200 wide and a source 50 wide, x = 20 to 23 all read source column 5. Pixels are
            // three bytes each, row after row.
            const std::uint8_t* want = &before.bgr[(static_cast<std::size_t>(y * source.height() / content.height()) *
                                                        before.width +
                                                    static_cast<std::size_t>(x * source.width() / content.width())) * 3];
            const std::uint8_t* have = &shot.bgr[(static_cast<std::size_t>(content.top + y) * shot.width +
                                                  static_cast<std::size_t>(content.left + x)) * 3];
            ++checked;
            // The bytes are promoted to int before the subtraction, so a difference can be
            // negative and abs is needed.
            if (std::abs(want[0] - have[0]) < 40 && std::abs(want[1] - have[1]) < 40 && std::abs(want[2] - have[2]) < 40)
                ++matching;
        }
    // Asks for more than 95 in 100 without dividing. It also fails when no pixel was checked, as 0
    // is not greater than 0.
    EXPECT_GT(matching * 100, checked * 95) << matching << " of " << checked << " pixels match the enlarged page";
}

// ---- nothing is left behind

TEST_F(Actions, AThousandCyclesLeaveNoBlockGdiObjectOrWindow) {
    for (int i = 0; i < 1000; ++i) {
        Line("VizornoCreate \"Rectangle1\" \"[Ev]\"");
        // The zoom runs from 2 to 16 and starts over: cycle 14 uses 16, cycle 15 uses 2 again.
        Line("VizornoExecute \"Rectangle1\" \"" + std::to_string(2 + i % 15) + "\"");
        if (i == 0) {
            // The count sees the lens's bitmaps, so the zeros below mean something.
            EXPECT_GT(host.gdi().Live(), 0u);
            EXPECT_NE(FindLens(host.module()), nullptr);
        }
        Line("VizornoClose \"Rectangle1\"");
        // Ends the attachment as well, so the next cycle creates everything anew.
        Line("release-all");
        // Looks at cycles 0, 250, 500, 750 and 999. A leak in between still shows, because it
        // stays in the counts until the next look.
        if (i % 250 == 0 || i == 999) {
            SCOPED_TRACE("cycle " + std::to_string(i));
            ASSERT_EQ(Var("[Rectangle1.VizornoLastError]"), "000 Ok");
            ASSERT_EQ(host.blocks().Live(), 0u);
            // front() is reached only when Live() is not 0, so there is an object to describe.
            ASSERT_EQ(host.gdi().Live(), 0u) << host.gdi().DescribeLive().front();
            ASSERT_EQ(PlugInWindows(host.module()).count(), 0u);
        }
        out.str(""); // the log of a thousand cycles is not needed
    }
}

} // namespace

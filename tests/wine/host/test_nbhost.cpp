// nbhost's side of the interface: what its callbacks answer, how it keeps variables and blocks,
// and how it reads scripts. Plug-ins are tested against these answers, so they are tested too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/png.hpp"
#include "desktop/keys.hpp"
#include "desktop/screen.hpp"
#include "host/host.hpp"
#include "host/script.hpp"
#include "tests/wine/support/plugin.hpp"

using namespace vz::desktop;
using namespace vz::host;

namespace vz::host {
// It sits in Token's own namespace because googletest finds it by argument-dependent lookup. A
// failed comparison of token lists then shows each kind as its number with the text, instead of
// raw bytes.
void PrintTo(const Token& t, std::ostream* os) { *os << int(t.kind) << ":" << t.text; }
} // namespace vz::host

namespace {

// A fresh host for each test, with its output and error text kept for inspection. The streams are
// declared before the host, so they are constructed first and destroyed after it.
class HostTest : public ::testing::Test {
protected:
    HostTest() : host(out, err) {}
    std::ostringstream out, err;
    Host host;
};

// ---- interface access

class Access : public HostTest {
protected:
    // The two names differ in case and spacing, which gives the lookups by name something to fold
    // and something to tell apart.
    void SetUp() override {
        rect1 = host.OpenPage().AddRectangle("Rectangle1", 10, 10, 300, 200);
        rect2 = host.OpenPage().AddRectangle("Other Rect", 320, 10, 100, 100);
    }
    // Calls the host as a plug-in does: with a block of the plug-in's own, or with null.
    bool Call(std::int32_t code, const char* text) {
        // This forgets the previous answer without freeing it, so a test that calls twice must
        // release s in between or TearDown counts a leak.
        s = nullptr;
        if (text) {
            s = host.blocks().Alloc(text);
            // The block is recorded as the plug-in's, so a block the host puts in its place can be
            // told from it by its maker.
            host.blocks().NoteAlloc(s, Side::PlugIn);
        }
        // The mark is taken before the call because the host may overwrite s. Afterwards
        // IsLive(before) still tells whether the original block was freed.
        before = host.blocks().MarkOf(s);
        return Callbacks::InterfaceAccess(code, &s);
    }
    // Releases whatever answer the test left in s, then demands an empty block count and no
    // recorded problem. A test that provokes a problem on purpose therefore has to derive from
    // HostTest instead.
    void TearDown() override {
        host.blocks().Release(s);
        EXPECT_EQ(host.blocks().Live(), 0u) << "the host leaked a block";
        EXPECT_FALSE(host.HasProblems()) << err.str();
    }
    HWND rect1 = nullptr, rect2 = nullptr;
    // The slot whose address the host receives: it holds the question's text going in and the
    // answer coming out.
    nb::HostStr s = nullptr;
    GlobalBlocks::Mark before;
};

// Only the presence of an answer and its maker are checked; the text itself is left open.
TEST_F(Access, Code6AnswersWithANonNullString) {
    Call(6, nullptr);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(host.blocks().MadeBy(s), Side::Host);
}

TEST_F(Access, Code7GivesTheObjectsWindowHandleOr0) {
    // Letter case is ignored but the whole name must match: the prefix "Rectangle" and the name
    // with a trailing space both find nothing.
    struct Case {
        const char* name;
        HWND want;
    } cases[] = {
        {"Rectangle1", rect1}, {"rectangle1", rect1}, {"RECTANGLE1", rect1}, {"other rect", rect2},
        {"Rectangle", nullptr}, {"Rectangle1 ", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool found = Call(7, c.name);
        ASSERT_NE(s, nullptr);
        // The handle travels as decimal text. A missing object is a null handle, which the same
        // conversion turns into "0", so one expectation serves both outcomes.
        EXPECT_EQ(std::string(s), std::to_string(reinterpret_cast<std::uintptr_t>(c.want)));
        EXPECT_EQ(found, c.want != nullptr);
        EXPECT_FALSE(host.blocks().IsLive(before)) << "the name's block was not freed";
        // The answer is a new block that the caller has to free, on the failing lookups too.
        host.blocks().Release(s);
    }
    Call(7, nullptr); // no name at all: no such object
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "0");
}

TEST_F(Access, Code8AnswersEachScriptedPickOnce) {
    // The scripted pick differs from the name passed in, so an untouched slot cannot be mistaken
    // for an answer.
    host.SetPick("Rectangle2");
    EXPECT_TRUE(Call(8, "Rectangle1"));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "Rectangle2");
    EXPECT_FALSE(host.blocks().IsLive(before));
    host.blocks().Release(s);

    // The pick is used up: the next one is cancelled, and a cancelled pick leaves the string alone.
    EXPECT_FALSE(Call(8, "Rectangle1"));
    EXPECT_TRUE(host.blocks().IsLive(before));
    EXPECT_STREQ(s, "Rectangle1");
    host.blocks().Release(s);

    host.SetPick("Rectangle2");
    // Setting no pick discards the one just queued, so the call below is cancelled rather than
    // answered with "Rectangle2".
    host.SetPick(std::nullopt); // pick cancel
    EXPECT_FALSE(Call(8, "Rectangle1"));
    EXPECT_TRUE(host.blocks().IsLive(before));
}

TEST_F(Access, UnknownCodeLeavesTheStringAlone) {
    EXPECT_FALSE(Call(9, "Rectangle1"));
    EXPECT_TRUE(host.blocks().IsLive(before));
    EXPECT_STREQ(s, "Rectangle1");
}

// Here the address of the slot is null, unlike a slot that holds null, which is a valid call. The
// problem this records would fail the teardown of Access, hence the plain fixture.
TEST_F(HostTest, AccessWithoutASlotIsReportedNotFollowed) {
    EXPECT_FALSE(Callbacks::InterfaceAccess(7, nullptr));
    EXPECT_TRUE(host.HasProblems());
}

// ---- variables and blocks

TEST(Variables, NamesIgnoreLetterCaseAndNullUnsets) {
    Variables v;
    v.Set("[LastError]", std::string("boom"));
    EXPECT_EQ(v.Get("[lasterror]"), "boom");
    EXPECT_EQ(v.Get("[LASTERROR]"), "boom");
    v.Set("[LASTERROR]", std::string(""));
    EXPECT_EQ(v.Get("[LastError]"), ""); // set, to the empty text
    EXPECT_EQ(v.All().size(), 1u);
    EXPECT_EQ(v.All()[0].first, "[LastError]"); // keeps the name as first written
    v.Set("[lastError]", std::nullopt);
    EXPECT_EQ(v.Get("[LastError]"), std::nullopt);
    // Only A-Z fold: other bytes compare exactly.
    v.Set("[\xC4]", std::string("x"));
    // These two bytes are the capital and small form of one letter in Latin-1, so a fold that
    // follows the locale would wrongly match them.
    EXPECT_EQ(v.Get("[\xE4]"), std::nullopt);
}

// A null value unsets the variable, whatever letter case the name is written in, while a null name
// is recorded as a problem.
TEST_F(HostTest, SetVariableCallbackStoresAndClears) {
    Callbacks::SetVariable("[Rectangle1.VizornoLastError]", "000 Ok");
    EXPECT_EQ(host.variables().Get("[rectangle1.vizornolasterror]"), "000 Ok");
    Callbacks::SetVariable("[RECTANGLE1.VizornoLastError]", nullptr);
    EXPECT_EQ(host.variables().Get("[Rectangle1.VizornoLastError]"), std::nullopt);
    Callbacks::SetVariable(nullptr, "x");
    EXPECT_TRUE(host.HasProblems());
}

TEST(Blocks, FreeingABlockThatIsNotLiveIsCaught) {
    GlobalBlocks blocks;
    char* p = blocks.Alloc("once");
    // Keeps the address for the second free, whatever Release does to p.
    char* copy = p;
    blocks.Release(p);
    EXPECT_TRUE(blocks.problems().empty());
    blocks.Free(copy, Side::PlugIn); // the system refuses it, and the host says so
    ASSERT_EQ(blocks.problems().size(), 1u);
    EXPECT_NE(blocks.problems()[0].find("the plug-in freed"), std::string::npos) << blocks.problems()[0];
}

TEST(Blocks, ReplacedHostBlockCountsAsFreedOnlyWhenItWas) {
    GlobalBlocks blocks; // not watching: the plug-in's frees are taken on trust
    char* slot = blocks.Alloc("old");
    const GlobalBlocks::Mark mark = blocks.MarkOf(slot);
    // Allocated while the old block still exists, so the two cannot share an address and the slot
    // visibly changes.
    char* replacement = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 4));
    GlobalFree(slot); // what a plug-in does when it replaces the slot
    // The slot no longer holds the marked block, so the host strikes that block off its count. The
    // replacement is not added to it, and the test frees it itself.
    blocks.Settle(mark, replacement, "test");
    EXPECT_EQ(blocks.Live(), 0u);
    EXPECT_TRUE(blocks.problems().empty());
    GlobalFree(replacement);
}

TEST_F(HostTest, LeakReportListsEveryLiveBlockOnce) {
    // The first report names the leaked block and its text and fails; the second passes, because a
    // leak already reported is not counted again.
    host.LeakBlock("forgotten");
    EXPECT_FALSE(host.Report());
    EXPECT_NE(err.str().find("leaked host block"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("\"forgotten\""), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("1 global block(s) leaked"), std::string::npos) << err.str();
    EXPECT_TRUE(host.Report());
}

// ---- loading

TEST_F(HostTest, LibraryWithoutEntryPointsIsLoadedWithEachSkipNoted) {
    // A system library that exports none of the entry points. Each absence is noted in the output,
    // yet loading succeeds and the final report still passes.
    ASSERT_TRUE(host.Load("version.dll"));
    for (const char* name : {"nbInitPlugIn", "nbRegisterPlugIn", "nbRegisterScriptProcessor",
                             "nbRegisterInterfaceAccess", "nbRegisterStreamAccess"})
        EXPECT_NE(out.str().find(std::string("skipped ") + name + ": the plug-in does not export it"), std::string::npos)
            << name;
    EXPECT_TRUE(host.catalogue().empty());
    host.Shutdown();
    EXPECT_TRUE(host.Report()) << err.str();
}

TEST_F(HostTest, MissingLibraryFailsToLoadAndGivesTheCallerItsFloatingPointWordsBack) {
    // Read before the load, which can change the words, so that the failure path can be checked
    // for putting them back.
    const vz::forms::FpuWords own = vz::forms::ReadFpuWords();
    EXPECT_FALSE(host.Load("no-such-plugin.nbp"));
    EXPECT_NE(err.str().find("cannot load no-such-plugin.nbp"), std::string::npos) << err.str();
    const vz::forms::FpuWords after = vz::forms::ReadFpuWords();
    // The masks keep the control bits and drop the rest: 0x1F3F leaves out the reserved x87 bits,
    // and 0xFFC0 leaves out the sticky exception flags of MXCSR, which ordinary arithmetic may
    // set.
    EXPECT_EQ(after.x87 & 0x1F3F, own.x87 & 0x1F3F) << "the host's unmasked words stayed in force";
    EXPECT_EQ(after.mxcsr & 0xFFC0, own.mxcsr & 0xFFC0);
}

// ---- script lines

struct TokenCase {
    const char* line;
    std::vector<Token> tokens; // expected, when error is null
    const char* error;         // part of the expected message
};

TEST(Script, Tokenize) {
    using T = Token;
    // Inside quotes a doubled quote stands for one, so four quotes in a row give a text of a
    // single quote. For the same reason "a"" is still open at its end: its last two quotes are
    // content. A # outside quotes ends the line, so an unclosed quote after it does no harm.
    const TokenCase cases[] = {
        {"", {}, nullptr},
        {"   \t ", {}, nullptr},
        {"# a comment \"unclosed", {}, nullptr},
        {"set [X] \"a b\"", {{T::Word, "set"}, {T::Variable, "[X]"}, {T::Text, "a b"}}, nullptr},
        {"\tprint \"say \"\"hi\"\"\"  # trailing", {{T::Word, "print"}, {T::Text, "say \"hi\""}}, nullptr},
        {"print \"\"", {{T::Word, "print"}, {T::Text, ""}}, nullptr},
        {"print \"\"\"\"", {{T::Word, "print"}, {T::Text, "\""}}, nullptr},
        {"expect [Rect 1.VizornoLastError] null",
         {{T::Word, "expect"}, {T::Variable, "[Rect 1.VizornoLastError]"}, {T::Word, "null"}}, nullptr},
        {"rectangle \"R\" -5 10", {{T::Word, "rectangle"}, {T::Text, "R"}, {T::Word, "-5"}, {T::Word, "10"}}, nullptr},
        {"print \"open", {}, "no closing quote"},
        {"print \"a\"\"", {}, "no closing quote"},
        {"print \"a\"b", {}, "quoted text must be followed by a space"},
        {"set [X", {}, "no closing bracket"},
        {"set [] \"\"", {}, "variable name is empty"},
        {"set [X]y", {}, "variable name must be followed by a space"},
        {"set [X\"] \"\"", {}, "holds a quote"},
        {"pri\"nt", {}, "unexpected \" inside the word"},
        {"a]b", {}, "unexpected ] inside the word"},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.line);
        if (!c.error) {
            EXPECT_EQ(Tokenize(c.line), c.tokens);
            continue;
        }
        try {
            Tokenize(c.line);
            // Reached only when Tokenize did not throw, which for these cases is the failure.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// nbhost's own tables: every command once, and a name given twice stops nbhost rather than
// leaving one of the two unreachable.
TEST(Script, ACommandNamedTwiceIsAnError) {
    EXPECT_NO_THROW(Script::Commands());
    const Script::Command print{"", "", [](Script&, const Script::Args&) {}};
    Script::CommandTable table{{"print", print}, {"set", print}};
    EXPECT_TRUE(table.Find("set"));
    EXPECT_FALSE(table.Find("Set"));
    try {
        table.emplace("print", print);
        ADD_FAILURE() << "a second print was taken";
    } catch (const vz::core::Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"print\" twice"), std::string::npos) << e.what();
    }
    EXPECT_THROW((Script::CommandTable{{"lens-key", print}, {"lens-key", print}}), vz::core::Error);
}

TEST_F(HostTest, ScriptLineFailuresNameTheReason) {
    Script script(host, out);
    host.variables().Set("[A]", std::string("one"));
    // Variable names fold and command names do not: [a] finds [A], but "Set" is unknown. The
    // messages repeat the name as the line spells it. A number too large to be read, such as
    // 99999999999, is refused as no whole number, while a readable 0 is refused by its range.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"expect [a] \"two\"", "[a] is \"one\", expected \"two\""},
        {"expect [a] null", "[a] is \"one\", expected it unset"},
        {"expect [B] \"\"", "[B] is unset, expected \"\""},
        {"frobnicate", "unknown command \"frobnicate\""},
        {"Set [A] \"x\"", "unknown command \"Set\""},
        {"\"text\" first", "a line starts with a command name, not a quoted text"},
        {"set [A]", "usage: set [Var] \"text\" | [Var] null"},
        {"set \"A\" \"x\"", "usage: set"},
        {"rectangle \"R\" 1 2 0 5", "0 is outside 1..32768"},
        {"rectangle \"R\" 1 2 x 5", "\"x\" is not a whole number"},
        {"rectangle \"R\" 1 2 3 99999999999", "is not a whole number"},
        {"expect-live-blocks 2", "0 global block(s) live, expected 2"},
        {"wait -1", "outside 0..600000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            script.RunLine(c.line);
            ADD_FAILURE() << "passed";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(host.variables().Get("[A]"), "one") << "a failing line changed a variable";
}

TEST_F(HostTest, ScriptStopsAtTheFirstFailingLine) {
    Script script(host, out);
    std::ostringstream errors;
    EXPECT_FALSE(script.Run("set [A] \"1\"\n\n# note\r\nexpect [A] \"2\"\nset [A] \"3\"\n", "t.nbs", errors));
    // Blank and comment lines count towards the line number: the expect is the fourth line, after
    // a set, an empty line and a note. The set after it does not run, so [A] stays "1".
    EXPECT_EQ(errors.str(), "t.nbs:4: [A] is \"1\", expected \"2\"\n");
    EXPECT_EQ(host.variables().Get("[A]"), "1");
    // Carriage returns before the line feed and a last line without an ending are both accepted.
    EXPECT_TRUE(script.Run("set [A] \"1\"\r\nexpect [a] \"1\"", "t.nbs", errors));
}

TEST_F(HostTest, DuplicateObjectNamesAreRefused) {
    Script script(host, out);
    script.RunLine("rectangle \"Rectangle1\" 10 10 300 200");
    EXPECT_NE(host.page()->Find("rectangle1"), nullptr);
    // The position and size differ, so the name alone, compared without letter case, causes the
    // refusal.
    EXPECT_THROW(script.RunLine("rectangle \"RECTANGLE1\" 0 0 5 5"), std::exception);
}

} // namespace

// ---- screenshots

TEST(Screen, PngFilesDecodeToThePixelsWritten) {
    // An odd width, so that a row padding slip would show.
    ScreenPixels pixels{5, 3, {}};
    // Successive bytes run 11, 48, 85 and so on, and all 45 differ, so a swapped channel or a
    // shifted row cannot go unnoticed. The rows are packed at 15 bytes, without padding to a
    // multiple of four.
    for (int i = 0; i < 5 * 3 * 3; ++i) pixels.bgr.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    const std::vector<std::uint8_t> file = EncodePng(pixels);
    const vz::core::Image image = vz::core::DecodePng(file);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    for (int i = 0; i < 5 * 3; ++i) {
        SCOPED_TRACE(i);
        // The source has three bytes a pixel and the decoded image four, in the same channel order
        // with an opaque alpha added: pixel 2 starts at byte 6 in one and byte 8 in the other.
        EXPECT_EQ(image.pixels[i * 4 + 0], pixels.bgr[i * 3 + 0]);
        EXPECT_EQ(image.pixels[i * 4 + 1], pixels.bgr[i * 3 + 1]);
        EXPECT_EQ(image.pixels[i * 4 + 2], pixels.bgr[i * 3 + 2]);
        EXPECT_EQ(image.pixels[i * 4 + 3], 255);
    }
    // A 5 by 3 picture needs 45 bytes, so a buffer of three is refused instead of read past its
    // end.
    EXPECT_THROW(EncodePng(ScreenPixels{5, 3, {1, 2, 3}}), vz::core::Error);
}

TEST(Screen, KeyAndEdgeNamesOfTheLensCommands) {
    EXPECT_EQ(KeyCode("escape"), VK_ESCAPE);
    EXPECT_EQ(KeyCode("Enter"), VK_RETURN);
    EXPECT_EQ(KeyCode("f12"), VK_F12);
    EXPECT_EQ(KeyCode("a"), 'A');
    // A single digit names the key with that digit, while two digits are read as a key code: "7"
    // gives the character code 55, but "27" gives 27, the code of Escape.
    EXPECT_EQ(KeyCode("7"), '7');
    EXPECT_EQ(KeyCode("27"), 27);
    for (const char* bad : {"", "f0", "f13", "esc ape", "255", "00", "99999999999"}) EXPECT_EQ(KeyCode(bad), std::nullopt) << bad;
    EXPECT_EQ(EdgeHitCode("bottom-right"), HTBOTTOMRIGHT);
    EXPECT_EQ(EdgeHitCode("left"), HTLEFT);
    // A name that is not an edge or corner gives no value, not some default hit code.
    EXPECT_EQ(EdgeHitCode("middle"), std::nullopt);
}

// The start-up entry points, called the way the host calls them: through register-convention
// pointers found by name, with the host's own blocks and callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/blocks.hpp"
#include "abi/host_abi.hpp"
#include "tests/wine/support/plugin.hpp"

using vz::host::GlobalBlocks;
using vz::host::Side;

namespace {

// One add-action call, copied by value in RecordAction so that it outlives the plug-in's own
// strings. The defaulted comparison covers each field, so comparing Calls with kCatalogue checks
// texts, numbers and order at once.
struct Registered {
    std::int32_t id;
    std::string name;
    std::string hint;
    std::vector<std::uint8_t> kinds;
    std::int32_t lastIndex;
    int count;
    bool operator==(const Registered&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison of Calls fails.
void PrintTo(const Registered& r, std::ostream* os) {
    *os << "{" << r.id << ", \"" << r.name << "\", \"" << r.hint << "\", kinds";
    // Without the cast a uint8_t would stream as a character.
    for (auto k : r.kinds) *os << " " << int(k);
    *os << ", last " << r.lastIndex << ", count " << r.count << "}";
}

// Global because the callback is a plain function pointer with no context argument; a test that
// reads it must clear it first.
std::vector<Registered> Calls;
int SetVariableCalls = 0;

void NB_REGISTER RecordAction(std::int32_t id, const char* name, const char* hint, std::uint8_t count,
                              std::int32_t lastIndex, const std::uint8_t* kinds) {
    // The callback takes count before lastIndex, while the struct stores it last. A null text is
    // recorded as "(null)", so it fails the comparison instead of crashing here.
    Registered r{id, name ? name : "(null)", hint ? hint : "(null)", {}, lastIndex, count};
    // lastIndex is the highest index, not a length: 1 copies two bytes, as for {1, 6}. Outside 0
    // to 15 nothing is read, so a wild index cannot run past the array, and lastIndex itself is
    // still recorded.
    if (kinds && lastIndex >= 0 && lastIndex < 16) r.kinds.assign(kinds, kinds + lastIndex + 1);
    Calls.push_back(r);
}

void NB_REGISTER CountSetVariable(const char*, const char*) { ++SetVariableCalls; }

// Handed over where the plug-in must keep a procedure and never call it.
void MustNotBeCalled() {
    std::fputs("the plug-in called a procedure it must only keep\n", stderr);
    // Aborting rather than returning also means that a caller with another signature or calling
    // convention never gets control back.
    std::abort();
}
void* const kNeverCalled = reinterpret_cast<void*>(&MustNotBeCalled);

// The last two numbers are lastIndex and count. In the rows with a nonzero id, count is lastIndex
// + 1; the rows with id 0 pass one kind byte but count 0.
const std::vector<Registered> kCatalogue = {
    {0, "Basic", "Basic Functions", {0}, 0, 0},
    {1, "VizornoCreate",
     "Attach a plugin to an existing NeoBook Rectangle object. Parameters: Rectangle, Variable to receive "
     "onchange event",
     {1, 6}, 1, 2},
    {0, "Magnifier", "Magnifier Functions", {0}, 0, 0},
    {3, "VizornoExecute", "Execute Magnifier. Parameter: Rectangle, Scaling (2 to 16)", {1, 1}, 1, 2},
    {4, "VizornoClose", "Close Magnifier. Parameter: Rectangle", {1}, 0, 1},
};

// The second and third arguments of nbRegisterPlugIn; the registered actions must be the same
// whatever they hold.
struct ExtraArgs {
    const char* label;
    void* second;
    void* third;
};

void PrintTo(const ExtraArgs& a, std::ostream* os) { *os << a.label; }

class Catalogue : public ::testing::TestWithParam<ExtraArgs> {};

TEST_P(Catalogue, FiveAddActionCallsInTableOrder) {
    auto reg = Entry<nb::RegisterPlugInFn>("nbRegisterPlugIn");
    ASSERT_NE(reg, nullptr);
    // The test runs once per parameter and the recorders are shared, so leftovers of an earlier
    // run would count twice.
    Calls.clear();
    SetVariableCalls = 0;
    reg(&RecordAction, GetParam().second, GetParam().third, &CountSetVariable);
    EXPECT_EQ(Calls, kCatalogue);
    EXPECT_EQ(SetVariableCalls, 0);

    // The other start-up entry points only store what they get: nothing more is registered.
    Entry<nb::RegisterProcFn>("nbRegisterScriptProcessor")(kNeverCalled);
    Entry<nb::RegisterProcFn>("nbRegisterStreamAccess")(kNeverCalled);
    Entry<nb::RegisterInterfaceAccessFn>("nbRegisterInterfaceAccess")(nullptr);
    nb::HostStr t = nullptr, a = nullptr, h = nullptr;
    Entry<nb::InitPlugInFn>("nbInitPlugIn")(nullptr, &t, &a, &h);
    // nbInitPlugIn hands the three texts over as global memory blocks, and the caller has to free
    // them.
    GlobalFree(t), GlobalFree(a), GlobalFree(h);
    EXPECT_EQ(Calls.size(), kCatalogue.size());
    EXPECT_EQ(SetVariableCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, Catalogue,
                         ::testing::Values(ExtraArgs{"Null", nullptr, nullptr},
                                           ExtraArgs{"NonNull", kNeverCalled, kNeverCalled},
                                           ExtraArgs{"Mixed", kNeverCalled, nullptr}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EntryPoints, RegisterPlugInWithoutAddActionRegistersNothing) {
    auto reg = Entry<nb::RegisterPlugInFn>("nbRegisterPlugIn");
    ASSERT_NE(reg, nullptr);
    reg(nullptr, nullptr, nullptr, &CountSetVariable); // must not call through an empty slot
    // Getting this far is the check: a call through the null pointer would fault before it.
    SUCCEED();
}

// nbInitPlugIn, watched: every GlobalAlloc/GlobalFree the plug-in makes goes through `blocks`.
class InitPlugIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(PlugIn(), nullptr);
        // Watching must start before init runs, or its allocations would go unrecorded. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_TRUE(blocks.Watch(PlugIn())) << "cannot watch the plug-in's GlobalAlloc/GlobalFree";
        init = Entry<nb::InitPlugInFn>("nbInitPlugIn");
        ASSERT_NE(init, nullptr);
    }
    void TearDown() override {
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(blocks.problems().empty()) << blocks.problems().front();
        // Counts the blocks of both sides, so each test has to release what init gave it.
        EXPECT_EQ(blocks.Live(), 0u);
    }
    // A slot as the plug-in hands it back: a fixed block of its own holding exactly the text.
    void ExpectPlugInBlock(nb::HostStr s, const char* text) {
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, text);
        EXPECT_EQ(blocks.MadeBy(s), Side::PlugIn);
        // For a fixed block the handle and the pointer are the same value; for a movable one they
        // differ.
        EXPECT_EQ(GlobalHandle(s), static_cast<HGLOBAL>(s)) << "not a fixed block";
        // At least, not exactly, since the heap may round up. "Magnifier Plugin." has 17
        // characters and needs 18 bytes.
        EXPECT_GE(GlobalSize(s), std::strlen(text) + 1);
    }

    GlobalBlocks blocks;
    nb::InitPlugInFn init = nullptr;
};

TEST_F(InitPlugIn, FreesTheOldBlocksAndSetsTheTexts) {
    nb::HostStr title = blocks.Alloc("old title");
    nb::HostStr author = blocks.Alloc("");
    nb::HostStr hint = blocks.Alloc("an old hint, longer than the new one will be");
    // Taken before the call, because init overwrites the three pointers.
    const GlobalBlocks::Mark old[3] = {blocks.MarkOf(title), blocks.MarkOf(author), blocks.MarkOf(hint)};

    init(reinterpret_cast<void*>(0x1234), &title, &author, &hint);

    for (const auto& mark : old) EXPECT_FALSE(blocks.IsLive(mark)) << "old block not freed";
    EXPECT_EQ(blocks.Live(Side::Host), 0u);
    EXPECT_EQ(blocks.Live(Side::PlugIn), 3u);
    ExpectPlugInBlock(title, "Vizorno [2011.02]");
    ExpectPlugInBlock(author, "Vizorno Project");
    ExpectPlugInBlock(hint, "Magnifier Plugin.");
    blocks.Release(title), blocks.Release(author), blocks.Release(hint);
}

// Each slot pointer may be absent, and each slot may come in empty.
TEST_F(InitPlugIn, AcceptsAbsentAndEmptySlots) {
    // Each bit stands for one slot: mask 5 passes the first and third, so present ends at 2 and
    // s[1] must stay null.
    for (int mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE("slots present: " + std::to_string(mask));
        nb::HostStr s[3] = {nullptr, nullptr, nullptr};
        init(nullptr, (mask & 1) ? &s[0] : nullptr, (mask & 2) ? &s[1] : nullptr, (mask & 4) ? &s[2] : nullptr);
        const char* texts[3] = {"Vizorno [2011.02]", "Vizorno Project", "Magnifier Plugin."};
        size_t present = 0;
        for (int i = 0; i < 3; ++i) {
            if (mask & (1 << i)) {
                ++present;
                ExpectPlugInBlock(s[i], texts[i]);
            } else {
                EXPECT_EQ(s[i], nullptr);
            }
        }
        EXPECT_EQ(blocks.Live(), present) << "blocks made for absent slots";
        // Runs for absent slots too, so Release has to accept null. It also brings the live count
        // back to zero for the next mask.
        for (auto& slot : s) blocks.Release(slot);
    }
}

} // namespace

// The boundary every call into the plug-in passes: failures become text or a safe result, and
// floating point runs masked inside while the caller's words come back outside.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "core/error.hpp"
#include "forms/boundary.hpp"
#include "host/host.hpp"

using namespace vz::forms;

namespace {

constexpr std::uint16_t kX87Defined = 0x1F3F; // bit 6 is reserved

// Runs with the words a Pascal-built host sets, and puts the test program's own back afterwards.
class UnmaskedHost : public ::testing::Test {
protected:
    void SetUp() override {
        own = ReadFpuWords();
        WriteFpuWords(vz::host::kPascalHostFpuWords);
    }
    void TearDown() override { WriteFpuWords(own); }
    FpuWords own;
};

TEST_F(UnmaskedHost, FloatingPointFaultsInsideDoNotTrapAndTheWordsComeBack) {
    volatile double zero = 0.0;
    volatile double result = 0.0;
    FpuWords inside{};
    Boundary([&] {
        inside = ReadFpuWords();
        result = 1.0 / zero;           // zero divide (SSE)
        result = result - result;      // invalid operation: inf - inf
        volatile long double x = 0.0L; // and on the x87 unit
        x = 1.0L / x;
        result = static_cast<double>(x - x);
    });
    EXPECT_NE(result, result) << "NaN expected";
    EXPECT_EQ(inside.x87 & 0x3F, 0x3F) << "x87 exceptions masked inside";
    EXPECT_EQ(inside.mxcsr & 0x1F80, 0x1F80u) << "SSE exceptions masked inside";
    const FpuWords after = ReadFpuWords();
    EXPECT_EQ(after.x87 & kX87Defined, vz::host::kPascalHostFpuWords.x87);
    EXPECT_EQ(after.mxcsr & 0xFFC0, vz::host::kPascalHostFpuWords.mxcsr);
}

TEST_F(UnmaskedHost, HostProceduresRunUnderTheHostsWords) {
    FpuWords inHost{}, afterHost{};
    Boundary([&] {
        Boundary([&] { // nested, as a window procedure inside an export
            {
                HostFloatingPoint host;
                inHost = ReadFpuWords();
            }
            afterHost = ReadFpuWords();
        });
    });
    EXPECT_EQ(inHost.x87 & kX87Defined, vz::host::kPascalHostFpuWords.x87);
    EXPECT_EQ(afterHost.x87 & 0x3F, 0x3F);
}

TEST(Boundary, FailuresBecomeTextOrTheFallback) {
    struct Case {
        const char* what;
        void (*raise)();
        const char* text;
    };
    const Case cases[] = {
        {"core error", [] { throw vz::core::Error("'x' is not a valid integer value"); },
         "'x' is not a valid integer value"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "Out of memory"},
        {"other exception", [] { throw std::logic_error("broken"); }, "broken"},
        {"not an exception", [] { throw 42; }, "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reported = "(none)";
        auto report = [&](const std::string& text) noexcept { reported = text; };
        Boundary(c.raise, report);
        EXPECT_EQ(reported, c.text);
        reported = "(none)";
        EXPECT_EQ(BoundaryOr(-1, [&] { c.raise(); return 5; }, report), -1);
        EXPECT_EQ(reported, c.text);
    }
    EXPECT_EQ(BoundaryOr(-1, [] { return 5; }), 5);
}

// Entry points whose only result is a safe default still leave a word of what went wrong.
TEST(Boundary, WithoutAReporterAFailureIsCountedAndKept) {
    const int before = BoundaryFailureCount();
    Boundary([] { throw vz::core::Error("init failed on purpose"); });
    EXPECT_EQ(BoundaryFailureCount(), before + 1);
    EXPECT_EQ(LastBoundaryFailure(), "init failed on purpose");
    EXPECT_EQ(BoundaryOr(7, []() -> int { throw std::bad_alloc(); }), 7);
    EXPECT_EQ(BoundaryFailureCount(), before + 2);
    EXPECT_EQ(LastBoundaryFailure(), "Out of memory");
    Boundary([] {});
    EXPECT_EQ(BoundaryFailureCount(), before + 2) << "a body that succeeds reports nothing";
}

} // namespace

// nbhost's count of the plug-in's GDI objects: an object it cannot record for want of memory is
// not silently dropped; the run fails for it, as it does for global blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <sstream>

#include "host/host.hpp"

namespace {
bool FailNextAllocation = false;
} // namespace

// The program's allocations, with one failure on request.
void* operator new(std::size_t size) {
    if (FailNextAllocation) {
        FailNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(GdiWatch, AnObjectThatCannotBeRecordedFailsTheRun) {
    std::ostringstream out, err;
    vz::host::Host host(out, err);
    vz::host::GdiWatch& gdi = host.gdi();
    HBRUSH recorded = CreateSolidBrush(RGB(1, 2, 3));
    HBRUSH lost = CreateSolidBrush(RGB(4, 5, 6));
    ASSERT_TRUE(recorded && lost);
    gdi.Made(recorded, "brush");
    FailNextAllocation = true;
    gdi.Made(lost, "brush");
    const bool failed = FailNextAllocation == false;
    FailNextAllocation = false;
    ASSERT_TRUE(failed) << "the watch made no allocation for the object";
    EXPECT_EQ(gdi.Live(), 1u);
    EXPECT_EQ(gdi.unrecorded(), 1u);
    gdi.Gone(recorded);
    gdi.Gone(lost); // unknown to the watch: nothing to take away
    EXPECT_EQ(gdi.Live(), 0u);
    DeleteObject(recorded);
    DeleteObject(lost);

    host.Shutdown();
    EXPECT_FALSE(host.Report()) << "a run with an unrecorded object passed";
    EXPECT_NE(err.str().find("1 GDI object(s) went unrecorded for want of memory"), std::string::npos) << err.str();
}

TEST(GdiWatch, ARunWithEveryObjectRecordedPasses) {
    std::ostringstream out, err;
    vz::host::Host host(out, err);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    host.gdi().Made(brush, "brush");
    host.gdi().Gone(brush);
    DeleteObject(brush);
    EXPECT_EQ(host.gdi().unrecorded(), 0u);
    host.Shutdown();
    EXPECT_TRUE(host.Report()) << err.str();
}

} // namespace

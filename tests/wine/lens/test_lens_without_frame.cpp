// A module without the frame artwork cannot prepare a lens: Popup fails with the reason, and
// neither the registration nor the half-made window stays behind.
#include <gtest/gtest.h>

#include <string>

#include "core/error.hpp"
#include "forms/handles.hpp"
#include "magnifier/ac_magn.hpp"

namespace vz::magnifier {
namespace {

TEST(LensWithoutFrame, PopupFailsAndLeavesNothing) {
    const forms::LiveCounts before = forms::CountLive();
    forms::Owned<TsMagnifier> m = forms::MakeOwned<TsMagnifier>(nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) { // a later Popup starts afresh and fails the same way
        SCOPED_TRACE(attempt);
        try {
            m->Popup(-1, -1);
            FAIL() << "Popup opened a lens without its frame";
        } catch (const core::Error& e) {
            EXPECT_NE(std::string(e.what()).find("MAGN"), std::string::npos) << e.what();
        }
        EXPECT_EQ(MagnForm, nullptr);
        EXPECT_FALSE(LensShown);
        EXPECT_EQ(forms::CountLive(), before);
    }
    m->Hide(); // nothing open: nothing happens
    EXPECT_EQ(MagnForm, nullptr);
}

} // namespace
} // namespace vz::magnifier

// Name comparison: only A-Z fold; every other byte, punctuation next to the letters and bytes of
// other code pages included, compares exactly.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text.hpp"

namespace {

using namespace std::string_view_literals;

TEST(SameText, FoldsOnlyAsciiLetters) {
    struct Case {
        std::string_view a; // with its length, so a NUL inside stays part of the name
        std::string_view b;
        bool same;
    };
    const Case cases[] = {
        {"Rectangle1", "RECTANGLE1", true},
        {"[LastError]", "[lasterror]", true},
        {"", "", true},
        {"Rect", "Rect ", false},
        {"[", "{", false},        // 0x5B and 0x7B differ only in the case bit
        {"@", "`", false},        // so do 0x40 and 0x60
        {"\xC9", "\xE9", false},  // Latin-1 E acute: not folded
        {"Z", "z", true},
        {"A\0B"sv, "a"sv, false},
        {"A\0B"sv, "a\0b"sv, true}, // a NUL is a byte like any other, not the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(vz::core::SameText(c.a, c.b), c.same);
        EXPECT_EQ(vz::core::SameText(c.b, c.a), c.same);
    }
    EXPECT_EQ(vz::core::FoldCase("Rect [A-Z] \xC9"), "rect [a-z] \xC9");
}

} // namespace

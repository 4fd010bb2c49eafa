#include "core/intconv.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vz::core {
namespace {

struct Case {
    std::string_view text;
    std::optional<std::int32_t> value; // nullopt: the conversion fails
};

constexpr std::optional<std::int32_t> kFails = std::nullopt;

const Case kCases[] = {
    // Decimal, signs and leading spaces.
    {"0", 0},
    {"4", 4},
    {"16", 16},
    {"007", 7},
    {"+5", 5},
    {"-5", -5},
    {"-0", 0},
    {"   42", 42},
    {"  -42", -42},
    {" +42", 42},
    // 32-bit decimal limits and one past them.
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"+2147483647", 2147483647},
    {"2147483648", kFails},
    {"-2147483649", kFails},
    {"4294967295", kFails},
    {"99999999999999999999", kFails},
    {"00000000002147483647", 2147483647},
    // Hexadecimal after each prefix, either letter case in the digits.
    {"$10", 16},
    {"x10", 16},
    {"X10", 16},
    {"0x10", 16},
    {"0X10", kFails}, // only the lower-case "0x" is a prefix
    {"$aBcD", 0xABCD},
    {"  $ff", 255},
    // Eight significant digits form a 32-bit pattern; leading zeros do not count.
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"$7FFFFFFF", 2147483647},
    {"0x0012FAB4", 0x0012FAB4},
    {"$000000001", 1},
    {"$00000000FFFFFFFF", -1},
    {"$100000000", kFails},
    {"$FFFFFFFFF", kFails},
    // A sign negates the pattern.
    {"-$10", -16},
    {"+$10", 16},
    {"-0x10", -16},
    {"-$FFFFFFFF", 1},
    {"-$80000000", INT32_MIN},
    // Malformed.
    {"", kFails},
    {"   ", kFails},
    {"+", kFails},
    {"-", kFails},
    {"$", kFails},
    {"x", kFails},
    {"0x", kFails},
    {"-$", kFails},
    {"+-5", kFails},
    {"--5", kFails},
    {"- 5", kFails},
    {"$ 10", kFails},
    {"$-10", kFails},
    {"$0x10", kFails},
    {"00x10", kFails},
    {"1.5", kFails},
    {"1e3", kFails},
    {"12a", kFails},
    {"$10g", kFails},
    {"4x", kFails},
    {"h10", kFails},
    {"10h", kFails},
    // Only leading spaces are skipped; nothing may follow the digits.
    {"42 ", kFails},
    {"$10 ", kFails},
    {"\t42", kFails},
    {"42\n", kFails},
    {"\xA0" "42", kFails},
};

TEST(IntConvTable, ValuesAndFailures) {
    for (const Case& c : kCases) {
        const std::string shown(c.text);
        EXPECT_EQ(TryStrToInt32(c.text), c.value) << "'" << shown << "'";
        if (c.value) {
            EXPECT_EQ(StrToInt32(c.text), *c.value) << "'" << shown << "'";
        } else {
            try {
                StrToInt32(c.text);
                ADD_FAILURE() << "no error for '" << shown << "'";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), "'" + shown + "' is not a valid integer value");
            }
        }
    }
}

TEST(IntConvTable, EmbeddedNulIsNotAnEnd) {
    // Texts from the host never hold one, but a view might: it is a character like any other.
    EXPECT_EQ(TryStrToInt32(std::string_view("42\0", 3)), std::nullopt);
    EXPECT_EQ(TryStrToInt32(std::string_view("\0" "42", 3)), std::nullopt);
}

TEST(IntConvMessage, TextAppearsVerbatim) {
    // The text is inserted as it stands; it is never read as a format.
    const std::string text = "%s%n%d %% {} \\n";
    try {
        StrToInt32(text);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "'%s%n%d %% {} \\n' is not a valid integer value");
    }
    EXPECT_EQ(InvalidIntegerMessage(""), "'' is not a valid integer value");
    EXPECT_EQ(InvalidIntegerMessage("'"), "''' is not a valid integer value");
}

TEST(IntConvLong, HundredKilobyteTexts) {
    const std::string zeros(100 * 1024, '0');
    EXPECT_EQ(TryStrToInt32(std::string(100 * 1024, ' ') + "12"), 12);
    EXPECT_EQ(TryStrToInt32(zeros + "12"), 12);
    EXPECT_EQ(TryStrToInt32("$" + zeros + "FFFFFFFF"), -1);
    EXPECT_EQ(TryStrToInt32(std::string(100 * 1024, '9')), std::nullopt);
    EXPECT_EQ(TryStrToInt32("$" + std::string(100 * 1024, 'F')), std::nullopt);

    const std::string bad = zeros + "x";
    try {
        StrToInt32(bad);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "'" + bad + "' is not a valid integer value");
    }
}

TEST(IntConvRoundTrip, DecimalTextsOfEdgeValues) {
    for (std::int64_t v : {std::int64_t{INT32_MIN}, std::int64_t{INT32_MIN} + 1, std::int64_t{-1}, std::int64_t{0},
                           std::int64_t{1}, std::int64_t{INT32_MAX} - 1, std::int64_t{INT32_MAX}}) {
        EXPECT_EQ(StrToInt32(std::to_string(v)), v);
    }
}

} // namespace
} // namespace vz::core

/*
 * Parses a number in one forward pass: spaces, sign and base prefix are consumed in that order,
 * and the digit loop must then reach the end of the text. TryStrToInt32 does the work and reports
 * failure as an empty optional. StrToInt32 wraps it for callers that want an exception, with the
 * text from InvalidIntegerMessage.
 */
#include "core/intconv.hpp"

namespace vz::core {

namespace {

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<std::int32_t> TryStrToInt32(std::string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == '0' && text[i + 1] == 'x') { // "0X" is no prefix
        hex = true;
        i += 2;
    }
    // Tested after the prefix, so a lone sign, "$" or "0x" fails as an empty text does.
    if (i == n) {
        return std::nullopt; // no digits at all
    }

    if (hex) {
        std::uint32_t pattern = 0;
        for (; i < n; ++i) {
            const int digit = HexValue(text[i]);
            // A ninth significant digit would push bits out of the 32-bit pattern.
            if (digit < 0 || pattern > 0x0FFFFFFFu) {
                return std::nullopt;
            }
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        if (negative) {
            pattern = 0u - pattern; // two's-complement negation of the pattern
        }
        return static_cast<std::int32_t>(pattern);
    }

    // The magnitude may reach 2^31 only for a negative value.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint32_t magnitude = 0;
    for (; i < n; ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint32_t>(ch - '0');
        // Tested before multiplying, so magnitude cannot wrap. For a last digit 8 the bound is
        // 214748363 when positive and 214748364 when negative, so "2147483648" fails while
        // "-2147483648" passes.
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic yields the lowest value too, whose magnitude has no positive
    // 32-bit signed form.
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::string InvalidIntegerMessage(std::string_view text) {
    std::string message;
    // The fixed text adds 31 characters, so one reservation is enough.
    message.reserve(text.size() + 32);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    return message;
}

std::int32_t StrToInt32(std::string_view text) {
    if (const auto value = TryStrToInt32(text)) {
        return *value;
    }
    throw Error(InvalidIntegerMessage(text));
}

} // namespace vz::core

#pragma once
// Integer conversion of action parameter texts (zoom factor, window handle), in the form the
// host's own scripts write numbers:
//   leading spaces (only ' '), an optional '+' or '-', then either decimal digits or
//   hexadecimal digits after "$", "x", "X" or "0x" ("0X" is not a prefix).
// Nothing may follow the digits, not even spaces. Decimal values must lie in the 32-bit signed
// range. Hexadecimal digits are a 32-bit pattern: at most eight significant digits (leading zeros
// do not count), so "$FFFFFFFF" is -1; a sign negates that pattern, so "-$10" is -16 and
// "-$FFFFFFFF" is 1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace vz::core {

// The value of `text`, or std::nullopt when it is not a valid integer.
std::optional<std::int32_t> TryStrToInt32(std::string_view text) noexcept;

// The value of `text`; throws Error("'" + text + "' is not a valid integer value") otherwise.
std::int32_t StrToInt32(std::string_view text);

// The message of a failed conversion; the text is inserted as it stands.
std::string InvalidIntegerMessage(std::string_view text);

} // namespace vz::core

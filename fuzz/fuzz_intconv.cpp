// Integer conversion of parameter texts: any input either converts or fails with a message that
// quotes it verbatim, and a converted value survives a decimal round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/intconv.hpp"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        __builtin_printf("invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = vz::core::TryStrToInt32(text);

    if (value) {
        Check(vz::core::StrToInt32(text) == *value, "throwing and non-throwing conversions agree");
        const std::string decimal = std::to_string(*value);
        Check(vz::core::TryStrToInt32(decimal) == value, "decimal round trip");
        Check(vz::core::TryStrToInt32("  " + decimal) == value, "leading spaces are skipped");
        // Nothing may follow the digits.
        Check(!vz::core::TryStrToInt32(std::string(text) + " "), "a trailing space fails");
        return 0;
    }

    const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
    try {
        vz::core::StrToInt32(text);
        Check(false, "a failed conversion throws");
    } catch (const vz::core::Error& e) {
        // what() ends at the first NUL, so compare the message up to it.
        const std::string_view message(e.what());
        Check(message == std::string_view(expected).substr(0, message.size()), "the message quotes the text verbatim");
        Check(text.find('\0') != std::string_view::npos || message.size() == expected.size(), "the whole text is quoted");
    }
    return 0;
}

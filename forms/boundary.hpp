#pragma once
// Every way into the plug-in from the host or from the system (exports, window, timer and dialog
// procedures) goes through Boundary: no exception leaves it, and the plug-in's floating point runs
// with every exception masked. Pascal-built hosts run with invalid operation, zero divide and
// overflow unmasked, so a single NaN comparison of ours would otherwise trap inside the host.
//
// MinGW's DWARF-2 unwinder does not see structured exceptions: a fault raised by the host while
// we call back into it is not caught here, and nothing of ours relies on that.
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace vz::forms {

// The x87 control word and the SSE MXCSR register.
struct FpuWords {
    std::uint16_t x87 = 0;
    std::uint32_t mxcsr = 0;
    friend bool operator==(const FpuWords&, const FpuWords&) = default;
};

// Every exception masked, round to nearest, extended x87 precision, no flush-to-zero.
inline constexpr FpuWords kPlugInFpuWords{0x037F, 0x1F80};

FpuWords ReadFpuWords() noexcept;
// Clears pending x87 exception flags first, so unmasking never leaves one of ours to trap later.
void WriteFpuWords(const FpuWords& words) noexcept;

// Masks every floating-point exception while it lives, then gives the caller its words back.
class MaskedFloatingPoint {
public:
    MaskedFloatingPoint() noexcept;
    ~MaskedFloatingPoint();
    MaskedFloatingPoint(const MaskedFloatingPoint&) = delete;
    MaskedFloatingPoint& operator=(const MaskedFloatingPoint&) = delete;

    // The words of whoever called in: the host's, at the outermost boundary.
    const FpuWords& caller() const noexcept { return saved_; }

private:
    FpuWords saved_;
};

// While we call one of the host's procedures, the host's own floating-point words are in force
// again (those of the outermost boundary on this call path); ours come back afterwards.
class HostFloatingPoint {
public:
    HostFloatingPoint() noexcept;
    ~HostFloatingPoint();
    HostFloatingPoint(const HostFloatingPoint&) = delete;
    HostFloatingPoint& operator=(const HostFloatingPoint&) = delete;

private:
    FpuWords ours_;
    bool active_;
};

// The text a failure shows as: the message of a vz::core::Error or other std::exception,
// "Out of memory" for std::bad_alloc, "Unknown error" for anything else. Never throws.
std::string FailureText(const std::exception_ptr& failure) noexcept;

// Where a failure's text goes when the caller has no variable to write it to (an entry point
// whose only result is a safe default, a window procedure): counted, kept as the last failure, and
// written to the debugger output. What the caller sees stays the safe default.
void ReportFailure(const std::string& text) noexcept;
const std::string& LastBoundaryFailure() noexcept; // empty when none so far
int BoundaryFailureCount() noexcept;
struct DebugReport {
    void operator()(const std::string& text) const noexcept { ReportFailure(text); }
};

// Runs body and gives its result, or `fallback` when it fails, the failure's text going to
// onFailure, a noexcept callable taking const std::string&. The floating point is left as it is:
// for a caller that masked it already for more than the body (a window procedure).
template <typename R, typename Body, typename OnFailure = DebugReport>
R CaughtOr(R fallback, Body&& body, OnFailure&& onFailure = {}) noexcept {
    static_assert(std::is_nothrow_invocable_v<OnFailure, const std::string&>);
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        onFailure(FailureText(std::current_exception()));
    }
    return fallback;
}

// The same with masked floating point: a way in.
template <typename R, typename Body, typename OnFailure = DebugReport>
R BoundaryOr(R fallback, Body&& body, OnFailure&& onFailure = {}) noexcept {
    MaskedFloatingPoint fp;
    return CaughtOr<R>(std::move(fallback), std::forward<Body>(body), std::forward<OnFailure>(onFailure));
}

// A way in whose body returns nothing.
template <typename Body, typename OnFailure = DebugReport>
void Boundary(Body&& body, OnFailure&& onFailure = {}) noexcept {
    BoundaryOr<bool>(
        false,
        [&] {
            std::forward<Body>(body)();
            return true;
        },
        std::forward<OnFailure>(onFailure));
}

} // namespace vz::forms

#include "forms/boundary.hpp"

#include <windows.h>
#include <xmmintrin.h>

#include <new>

namespace vz::forms {

namespace {

// Nesting depth of boundaries on the (one) UI thread, and the words of whoever made the outermost
// call: the host's, which its own procedures get back while we call them.
int Depth = 0;
FpuWords OutermostCaller{};

std::string LastFailure;
int FailureCount = 0;

} // namespace

FpuWords ReadFpuWords() noexcept {
    FpuWords words;
    __asm__ volatile("fnstcw %0" : "=m"(words.x87));
    words.mxcsr = _mm_getcsr();
    return words;
}

void WriteFpuWords(const FpuWords& words) noexcept {
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(words.x87));
    _mm_setcsr(words.mxcsr);
}

MaskedFloatingPoint::MaskedFloatingPoint() noexcept : saved_(ReadFpuWords()) {
    if (Depth++ == 0) OutermostCaller = saved_;
    WriteFpuWords(kPlugInFpuWords);
}

MaskedFloatingPoint::~MaskedFloatingPoint() {
    --Depth;
    WriteFpuWords(saved_);
}

HostFloatingPoint::HostFloatingPoint() noexcept : ours_(ReadFpuWords()), active_(Depth > 0) {
    if (active_) WriteFpuWords(OutermostCaller);
}

HostFloatingPoint::~HostFloatingPoint() {
    if (active_) WriteFpuWords(ours_);
}

void ReportFailure(const std::string& text) noexcept {
    ++FailureCount;
    try {
        LastFailure = text;
        OutputDebugStringA(("Vizorno: " + text + "\n").c_str());
    } catch (...) {
        // No room to keep the text: the count still tells that something failed.
        LastFailure.clear();
    }
}

const std::string& LastBoundaryFailure() noexcept { return LastFailure; }
int BoundaryFailureCount() noexcept { return FailureCount; }

std::string FailureText(const std::exception_ptr& failure) noexcept {
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            return "Out of memory";
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "Unknown error";
        }
    } catch (...) {
        // Building the text itself ran out of memory: an empty text is all there is room for.
        return {};
    }
}

} // namespace vz::forms

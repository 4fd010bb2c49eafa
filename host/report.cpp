/*
 * Keeps the faults of a run until its end, prints them together with what the block and GDI
 * watches found, and explains the exit codes. RunReport::Add collects during the run; Write reads
 * everything at the end and tells whether the run had nothing to report. EndProcess goes around
 * this: it prints its one reason and leaves, and faults collected so far are not written.
 */
#include "host/report.hpp"

#include <windows.h>

#include <cstdio>

#include "host/blocks.hpp"
#include "host/gdi_watch.hpp"

namespace vz::host {

namespace {

struct ExitCodeText {
    ExitCode code;
    const char* meaning;
};

// Printed in this order. Nothing ties the table to the enum, so a new ExitCode needs a row here or
// the usage text will lack it.
constexpr ExitCodeText kExitCodes[] = {
    {ExitCode::Passed, "passed"},
    {ExitCode::Failed, "a line failed, or a fault or leaked block was found"},
    {ExitCode::NotRun, "usage, or the plug-in did not load"},
    {ExitCode::ForbiddenCall, "the plug-in called a procedure it may only keep"},
    {ExitCode::Crashed, "a crash"},
    {ExitCode::InputLoopStuck, "a loop of the window system that input started did not end"},
    {ExitCode::DialogStuck, "a dialog did not close even when told to"},
};

} // namespace

void PrintExitCodes(std::ostream& out) {
    out << "Exit codes:\n";
    for (const ExitCodeText& e : kExitCodes) out << "  " << static_cast<int>(e.code) << "  " << e.meaning << "\n";
}

void EndProcess(ExitCode code, const std::string& why) noexcept {
    std::fprintf(stderr, "nbhost: %s\n", why.c_str());
    // ExitProcess unwinds nothing, so buffered C output is flushed first.
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(code));
}

void RunReport::Add(std::string text) noexcept {
    try {
        // Growing the list can throw, which would end the process if it left this noexcept
        // function.
        problems_.push_back(std::move(text));
    } catch (...) {
        ++unrecorded_; // out of memory: counted, and the report says so
    }
}

bool RunReport::Write(std::ostream& err, const GlobalBlocks& blocks, const GdiWatch& gdi) const {
    for (const std::string& p : problems_) err << "nbhost: " << p << "\n";
    if (blocks.unwatched())
        err << "nbhost: " << blocks.unwatched() << " block(s) or fault(s) went unrecorded for want of memory\n";
    if (gdi.unrecorded())
        err << "nbhost: " << gdi.unrecorded() << " GDI object(s) went unrecorded for want of memory\n";
    if (unrecorded_) err << "nbhost: " << unrecorded_ << " more problem(s) could not be recorded\n";
    for (const std::string& p : blocks.problems()) err << "nbhost: " << p << "\n";
    // Fetched once, so the lines, the total and the result agree.
    const std::vector<std::string> live = blocks.DescribeLive();
    for (const std::string& line : live) err << "nbhost: leaked " << line << "\n";
    if (!live.empty()) err << "nbhost: " << live.size() << " global block(s) leaked\n";
    // Repeats the conditions printed above: a new source of faults must be added here too, or the
    // run would pass despite it.
    return empty() && blocks.unwatched() == 0 && gdi.unrecorded() == 0 && blocks.problems().empty() && live.empty();
}

} // namespace vz::host

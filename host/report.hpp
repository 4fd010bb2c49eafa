#pragma once
// The run's report: the faults nbhost saw, and the code the process ends with.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace vz::host {

class GdiWatch;
class GlobalBlocks;

// What nbhost's exit code says. Each code has one meaning; the usage text lists them from here.
enum class ExitCode : int {
    Passed = 0,         // the script passed, and the run saw no fault and no leaked block
    Failed = 1,         // a line failed, or a fault or a leaked block was found
    NotRun = 2,         // wrong usage, or the plug-in did not load
    ForbiddenCall = 3,  // the plug-in called a procedure it may only keep
    Crashed = 4,        // an exception no one handled
    InputLoopStuck = 5, // a loop of the window system that input started did not end
    DialogStuck = 6,    // a plug-in's dialog did not close even when told to
};

// Each code with what it means, for the usage text.
void PrintExitCodes(std::ostream& out);

// Ends the process at once with that code, after "nbhost: <why>" on the error output: for what
// nothing else could end (a call that cannot return, a loop that waits for input that never comes).
[[noreturn]] void EndProcess(ExitCode code, const std::string& why) noexcept;

// Faults of the run, kept until the report. Recording never throws: a fault that finds no
// memory for its text is counted, and the report says how many.
class RunReport {
public:
    void Add(std::string text) noexcept;
    bool empty() const noexcept { return problems_.empty() && unrecorded_ == 0; }
    // Every fault, what the watches could not record, then the blocks' own faults and every global
    // block still live, one line each on err. True when there was nothing to report.
    bool Write(std::ostream& err, const GlobalBlocks& blocks, const GdiWatch& gdi) const;

private:
    std::vector<std::string> problems_;
    std::size_t unrecorded_ = 0;
};

} // namespace vz::host

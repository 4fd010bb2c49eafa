// The failure matrix: for one scenario, every call the plug-in makes to a function that can fail
// is failed once, each in a run of its own, and every run is held to the same rules: no crash, no
// exception out of an entry point, nothing left behind once the library is freed, the lens's
// picture right again after the failure, no report of a success that did not happen, and the
// plug-in working as before in the run's last part.
//
//   fault_matrix matrix SCENARIO [CHUNK/CHUNKS]  the matrix (or one part of it): prints a summary,
//                                               writes the details to the artefacts folder, and
//                                               ends with 0 only when every run passed
//   fault_matrix count SCENARIO                 the calls of a run without failures
//   fault_matrix table                          every function and how the matrix treats it
//   fault_matrix runs SCENARIO FUNCTION K...    the runs with FUNCTION failing at its K-th call
//   fault_matrix shot SCENARIO FUNCTION K FILE  one such run, saving the screen to FILE (in the
//                                               artefacts folder) once the lens shows right again
//   fault_matrix worker SCENARIO PLAN FIRST      (internal) the plan's runs from FIRST on
//
// A crash or a hang kills the worker that ran it, not the matrix: the matrix records it and goes
// on with the next run in a new worker.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/faults/scenarios.hpp"

using namespace vz::faults;

namespace {

// The program under its second name reports another system: its report files take that name.
#ifndef VZ_MATRIX_PREFIX
#define VZ_MATRIX_PREFIX ""
#endif

#ifndef VZ_ARTEFACTS_DIR
#define VZ_ARTEFACTS_DIR "."
#endif

constexpr DWORD kRunLimitMs = 60000;

std::string PluginPath() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe);
    dir = dir.substr(0, dir.find_last_of("\\/") + 1);
    return dir + "Vizorno.nbp";
}

struct PlanEntry {
    int function;
    unsigned call;
};

// Ends the worker when one run takes far too long (a loop that never ends): the matrix records it.
class RunWatch {
public:
    RunWatch() : event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)), thread_([this] { Watch(); }) {}
    ~RunWatch() {
        stop_ = true;
        SetEvent(event_);
        thread_.join();
        CloseHandle(event_);
    }
    void Started() { SetEvent(event_); }

private:
    void Watch() {
        while (!stop_) {
            if (WaitForSingleObject(event_, kRunLimitMs) == WAIT_TIMEOUT && !stop_) {
                std::printf("HANG in step %s\n", Step().c_str());
                std::fflush(stdout);
                TerminateProcess(GetCurrentProcess(), 5);
            }
        }
    }
    HANDLE event_;
    volatile bool stop_ = false;
    std::thread thread_;
};

std::string Hex(std::uintptr_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%lx", static_cast<unsigned long>(v));
    return s;
}

std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

// "RUN index function call fired|missed crash=0 leaks=N recovered=0|1 wrong=0|1 step=<...> :: problems"
void PrintRun(std::size_t index, const PlanEntry& e, const RunResult& r) {
    std::string line = "RUN " + std::to_string(index) + " " + Functions()[e.function].name + " " + std::to_string(e.call) +
                       (r.strike.fired ? " fired" : " missed") + " leaks=" + std::to_string(r.leaks.size()) +
                       " recovered=" + (r.recovered ? "1" : "0") + " wrong=" + (r.wrongReport ? "1" : "0") +
                       " problems=" + std::to_string(r.problems.size()) + " step=" + OneLine(r.strike.step) + " at=+" + Hex(r.strike.site) + " ::";
    for (const std::string& p : r.problems) line += " [" + OneLine(p) + "]";
    for (const std::string& l : r.leaks) line += " {leak: " + OneLine(l) + "}";
    for (const std::string& rep : r.reports) line += " <" + OneLine(rep) + ">";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Two runs without a failure first: the first lets the system make what it makes once per process,
// the second is the reference that counts the calls and records the pictures.
void Prepare(Scenario scenario, Page& page, Reference& reference, bool print) {
    Disarm();
    reference.recording = true;
    RunResult warm = RunScenario(scenario, page, PluginPath(), reference);
    RunResult ref = RunScenario(scenario, page, PluginPath(), reference);
    reference.recording = false;
    for (const RunResult* r : {&warm, &ref}) {
        if (r->problems.empty() && r->leaks.empty()) continue;
        std::printf("REFERENCE-FAILED");
        for (const std::string& p : r->problems) std::printf(" [%s]", OneLine(p).c_str());
        for (const std::string& l : r->leaks) std::printf(" {leak: %s}", OneLine(l).c_str());
        std::printf("\n");
        std::fflush(stdout);
        std::exit(1);
    }
    if (!print) return;
    for (std::size_t i = 0; i < Functions().size(); ++i) {
        const Function& f = Functions()[i];
        const auto sites = CallSites().find(static_cast<int>(i));
        std::printf("COUNT %s %s %s %u %zu %u\n", f.kind == Kind::Fallible ? "fallible" : f.kind == Kind::Observed ? "observed" : "left",
                    f.dll, f.name, i < ref.bodyCalls.size() ? ref.bodyCalls[i] : 0u,
                    sites == CallSites().end() ? std::size_t{0} : sites->second.size(), ExemptCalls(static_cast<int>(i)));
        if (f.kind == Kind::Fallible && sites != CallSites().end()) {
            std::printf("SITES %s", f.name);
            for (std::uintptr_t site : sites->second) std::printf(" +%lx", static_cast<unsigned long>(site));
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

// The plan's runs from `first` on. A worker of the matrix ends with 0 (the matrix reads the runs'
// verdicts); `strict` ends with 1 when a run failed, for runs asked for by hand.
int Worker(Scenario scenario, const std::vector<PlanEntry>& plan, std::size_t first, bool strict = false) {
    bool failed = false;
    Page page;
    Reference reference;
    Prepare(scenario, page, reference, false);
    std::printf("READY\n");
    std::fflush(stdout);
    RunWatch watch;
    for (std::size_t i = first; i < plan.size(); ++i) {
        watch.Started();
        std::printf("START %zu\n", i);
        std::fflush(stdout);
        Arm(plan[i].function, plan[i].call);
        const RunResult r = RunScenario(scenario, page, PluginPath(), reference);
        PrintRun(i, plan[i], r);
        failed = failed || !r.problems.empty() || !r.leaks.empty() || !r.strike.fired;
        // A run that left something behind (the library itself, perhaps) would spoil the next
        // one: the matrix goes on in a fresh worker.
        if (!r.leaks.empty() || Plugin()) break;
    }
    return strict && failed ? 1 : 0;
}

// ---- the matrix, run from a parent that survives its workers

struct Child {
    HANDLE process = nullptr;
    HANDLE out = nullptr;
};

Child Spawn(const std::string& args) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    CreatePipe(&read, &write, &sa, 0);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = write;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::string command = "\"" + std::string(exe) + "\" " + args;
    Child c;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        c.process = pi.hProcess;
    }
    CloseHandle(write);
    c.out = read;
    return c;
}

// Reads the child's output line by line until it ends. The pipe is read while it holds something
// and the child's end is watched apart: a process the child started (Wine's services) may hold the
// pipe's other end long after the child is gone.
template <typename OnLine> DWORD Drain(Child& c, OnLine&& onLine) {
    std::string pending;
    auto take = [&] {
        DWORD available = 0;
        char buffer[4096];
        while (PeekNamedPipe(c.out, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            DWORD n = 0;
            if (!ReadFile(c.out, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || n == 0) return false;
            pending.append(buffer, n);
            std::size_t at;
            while ((at = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, at);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                onLine(line);
                pending.erase(0, at + 1);
            }
        }
        return true;
    };
    DWORD code = 1;
    if (c.process) {
        while (take() && WaitForSingleObject(c.process, 20) == WAIT_TIMEOUT) {
        }
        take();
        GetExitCodeProcess(c.process, &code);
        CloseHandle(c.process);
    }
    if (!pending.empty()) onLine(pending);
    CloseHandle(c.out);
    return code;
}

// ---- the count run: the calls of a run without failures

struct Counts {
    std::map<int, unsigned> calls;    // of each fallible function that was called
    std::map<int, std::size_t> sites; // the distinct places it was called from
    std::vector<std::string> countLines, siteLines; // as the count run printed them, for the report
};

// Runs the count in a worker; false (with the reason printed) when it failed.
bool CountCalls(const std::string& name, Counts& counts) {
    std::vector<std::string> problems;
    Child c = Spawn("count " + name);
    const DWORD code = Drain(c, [&](const std::string& line) {
        if (line.rfind("SITES ", 0) == 0) {
            counts.siteLines.push_back(line);
            return;
        }
        if (line.rfind("COUNT ", 0) != 0) {
            if (!line.empty()) problems.push_back(line);
            return;
        }
        counts.countLines.push_back(line);
        std::istringstream in(line.substr(6));
        std::string kind, dll, fn;
        unsigned n = 0;
        std::size_t s = 0;
        in >> kind >> dll >> fn >> n >> s;
        const int id = FindFunction(dll.c_str(), fn.c_str());
        if (kind == "fallible" && id >= 0 && n > 0) {
            counts.calls[id] = n;
            counts.sites[id] = s;
        }
    });
    if (code == 0 && !counts.calls.empty()) return true;
    std::printf("faults %s: the run without failures failed (status %lu)\n", name.c_str(), code);
    for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
    return false;
}

// ---- the plan

// One part of the runs, dealt by function and call alone, so that parts whose counts differ by a
// call or two (the window manager's order of events) still share out every run.
std::vector<PlanEntry> PlanPart(const Counts& counts, int chunk, int chunks) {
    std::vector<PlanEntry> plan;
    for (const auto& [id, n] : counts.calls)
        for (unsigned k = 1; k <= n; ++k)
            if (static_cast<int>((static_cast<unsigned>(id) * 7u + k) % static_cast<unsigned>(chunks)) == chunk)
                plan.push_back({id, k});
    return plan;
}

void WritePlan(const std::string& path, const std::vector<PlanEntry>& plan) {
    std::ofstream f(path);
    for (const PlanEntry& e : plan) f << e.function << " " << e.call << "\n";
}

// ---- the worker's protocol: a RUN line (PrintRun) read back into its fields

struct RunLine {
    std::size_t index = 0;
    std::string function;
    bool fired = false;
    std::size_t leaks = 0;
    bool recovered = false;
    bool wrong = false;
    std::size_t problems = 0;
    std::string step;
};

// The number after `key=` in a field, or false when the field is another.
bool Field(const std::string& field, const char* key, std::size_t& value) {
    const std::string prefix = std::string(key) + "=";
    if (field.rfind(prefix, 0) != 0) return false;
    const char* end = field.data() + field.size();
    const auto [rest, error] = std::from_chars(field.data() + prefix.size(), end, value);
    return error == std::errc() && rest == end;
}

bool ParseRun(const std::string& line, RunLine& run) {
    std::istringstream fields(line);
    std::string tag, call, strike, leaks, recovered, wrong, problems;
    fields >> tag >> run.index >> run.function >> call >> strike >> leaks >> recovered >> wrong >> problems;
    std::size_t flag = 0, ok = 0;
    if (tag != "RUN" || !fields || (strike != "fired" && strike != "missed")) return false;
    run.fired = strike == "fired";
    ok += Field(leaks, "leaks", run.leaks);
    ok += Field(recovered, "recovered", flag);
    run.recovered = flag != 0;
    ok += Field(wrong, "wrong", flag);
    run.wrong = flag != 0;
    ok += Field(problems, "problems", run.problems);
    // The step may hold spaces: it runs up to the site.
    const std::size_t at = line.find(" step=");
    const std::size_t end = at == std::string::npos ? at : line.find(" at=+", at);
    if (ok != 4 || end == std::string::npos) return false;
    run.step = line.substr(at + 6, end - at - 6);
    return true;
}

// ---- the runs, in workers that may die

struct Verdict {
    std::size_t runs = 0, missed = 0, crashes = 0, leaks = 0, unrecovered = 0, wrong = 0, other = 0;
    std::vector<std::string> failures;
    std::vector<std::string> details;                   // every run's line
    std::map<std::string, std::size_t> allocationSteps; // allocation failures by where they struck
    std::size_t allocationUnreported = 0;

    void Add(const std::string& line, const RunLine& run) {
        ++runs;
        const bool leak = run.leaks != 0, unrecovered = !run.recovered, other = run.problems != 0;
        missed += !run.fired;
        leaks += leak;
        this->unrecovered += unrecovered;
        wrong += run.wrong;
        this->other += other && !leak && !unrecovered && !run.wrong;
        details.push_back(line);
        if (leak || unrecovered || run.wrong || other) failures.push_back(line);
        if (run.fired && (run.function == "malloc" || run.function == "calloc" || run.function == "realloc")) {
            ++allocationSteps[run.step];
            if (line.find("Out of memory") == std::string::npos) ++allocationUnreported;
        }
    }
    void Crash(const std::string& line) {
        ++runs;
        ++crashes;
        details.push_back(line);
        failures.push_back(line);
    }
};

// Runs the plan, a worker at a time: a worker that dies or stops is followed by a new one from
// the next run on.
void RunPlan(const std::string& name, const std::string& planPath, const std::vector<PlanEntry>& plan, Verdict& v) {
    std::size_t next = 0;
    while (next < plan.size()) {
        Child c = Spawn("worker " + name + " \"" + planPath + "\" " + std::to_string(next));
        std::size_t started = next;
        bool running = false;
        std::string lastOutput;
        const DWORD code = Drain(c, [&](const std::string& line) {
            if (line.rfind("START ", 0) == 0) {
                started = std::stoul(line.substr(6));
                running = true;
                lastOutput.clear();
                return;
            }
            RunLine run;
            if (ParseRun(line, run)) {
                running = false;
                next = run.index + 1;
                v.Add(line, run);
                return;
            }
            if (line.rfind("RUN ", 0) == 0) v.failures.push_back("worker: a line that does not read as a run: " + line);
            if (!line.empty()) lastOutput += (lastOutput.empty() ? "" : " / ") + line;
            if (line.rfind("REFERENCE-FAILED", 0) == 0) v.failures.push_back("worker: " + line);
        });
        if (running || (code != 0 && next < plan.size())) {
            // The run under way ended the worker: a crash, an exception out of the plug-in, a hang.
            const std::size_t at = running ? started : next;
            if (at >= plan.size()) break;
            const PlanEntry& e = plan[at];
            v.Crash("CRASH " + std::to_string(at) + " " + Functions()[e.function].name + " " + std::to_string(e.call) +
                    " status " + std::to_string(code) + " :: " + OneLine(lastOutput));
            next = at + 1;
        } else if (code != 0) {
            v.failures.push_back("worker ended with status " + std::to_string(code) + ": " + OneLine(lastOutput));
            break;
        }
        // Otherwise the worker stopped after a run that left something behind: a new one goes on.
    }
}

// ---- the report: a summary on the console, the details in the artefacts folder

void Report(const std::string& name, int chunk, int chunks, const Counts& counts, const Verdict& v, double seconds) {
    std::size_t callSites = 0, calls = 0;
    for (const auto& [id, n] : counts.calls) {
        calls += n;
        callSites += counts.sites.at(id);
    }
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "faults %s%s: %zu functions, %zu call sites, %zu calls; %zu runs: %zu crashes, %zu leaks, %zu not "
                  "recovered, %zu wrong reports, %zu other problems, %zu failures that did not strike; %.0f s",
                  name.c_str(), chunks > 1 ? (" " + std::to_string(chunk + 1) + "/" + std::to_string(chunks)).c_str() : "",
                  counts.calls.size(), callSites, calls, v.runs, v.crashes, v.leaks, v.unrecovered, v.wrong, v.other,
                  v.missed, seconds);
    std::printf("%s\n", summary);
    for (const std::string& f : v.failures) std::printf("  %s\n", f.c_str());
    const std::string reportPath = std::string(VZ_ARTEFACTS_DIR) + "\\faults_" VZ_MATRIX_PREFIX + name + "_" + std::to_string(chunk + 1) +
                                   "of" + std::to_string(chunks) + ".txt";
    std::ofstream report(reportPath);
    report << summary << "\n\nCalls of a run without failures (kind, library, function, calls, call sites):\n";
    for (const std::string& l : counts.countLines) report << l << "\n";
    report << "\nAllocation failures by the entry point or message they struck in (runs; " << v.allocationUnreported
           << " of them left no \"Out of memory\" in a variable, the debugger output or a message box: the\n"
              "failure was taken where it struck, such as a lookup that answers \"absent\" or a picture drawn\n"
              "again at the next tick):\n";
    for (const auto& [step, n] : v.allocationSteps) report << "  " << n << "  " << step << "\n";
    report << "\nCall sites (offsets into the plug-in) of each fallible function:\n";
    for (const std::string& l : counts.siteLines) report << l << "\n";
    report << "\nRuns:\n";
    for (const std::string& d : v.details) report << d << "\n";
}

int Matrix(Scenario scenario, int chunk, int chunks) {
    const auto started = std::chrono::steady_clock::now();
    const std::string name = NameOf(scenario);
    Counts counts;
    if (!CountCalls(name, counts)) return 1;
    const std::vector<PlanEntry> plan = PlanPart(counts, chunk, chunks);
    const std::string planPath =
        std::string(VZ_ARTEFACTS_DIR) + "\\faults_" VZ_MATRIX_PREFIX + name + "_" + std::to_string(chunk) + ".plan";
    WritePlan(planPath, plan);
    Verdict v;
    RunPlan(name, planPath, plan, v);
    DeleteFileA(planPath.c_str());
    Report(name, chunk, chunks, counts, v,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    const bool clean = v.crashes == 0 && v.leaks == 0 && v.unrecovered == 0 && v.wrong == 0 && v.other == 0 &&
                       v.failures.empty() && v.runs == plan.size();
    return clean ? 0 : 1;
}

std::vector<PlanEntry> ReadPlan(const std::string& path) {
    std::vector<PlanEntry> plan;
    std::ifstream f(path);
    PlanEntry e{};
    while (f >> e.function >> e.call) plan.push_back(e);
    return plan;
}

int Table() {
    std::printf("Every import of the plug-in and every function it looks up by name, as the matrix treats it:\n");
    for (const Function& f : Functions()) {
        if (f.kind == Kind::Fallible) {
            char error[24] = "left as it is";
            if (f.lastError != kUntouched) std::snprintf(error, sizeof error, "%lu", f.lastError);
            std::printf("%s!%s%s: fails with %ld (0x%lx), last error %s\n", f.dll, f.name, f.runtime ? " (by name)" : "",
                        static_cast<long>(f.failValue), static_cast<unsigned long>(f.failValue), error);
        } else {
            std::printf("%s!%s: %s: %s\n", f.dll, f.name, f.kind == Kind::Observed ? "watched, not failed" : "not failed",
                        f.reason);
        }
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: fault_matrix matrix|count SCENARIO [CHUNK/CHUNKS] | runs SCENARIO FUNCTION K... |\n"
                         "       shot SCENARIO FUNCTION K FILE | table\n"
                         "scenarios: capture thumbnail dialogs unload\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (mode == "table") return Table();
    if (argc < 3) return Usage();
    Scenario scenario;
    if (!ParseScenario(argv[2], scenario)) return Usage();
    if (mode == "matrix") {
        int chunk = 0, chunks = 1;
        if (argc > 3 && std::sscanf(argv[3], "%d/%d", &chunk, &chunks) == 2 && chunks > 0 && chunk >= 1 && chunk <= chunks)
            --chunk;
        else
            chunk = 0, chunks = 1;
        return Matrix(scenario, chunk, chunks);
    }
    if (mode == "count") {
        Page page;
        Reference reference;
        Prepare(scenario, page, reference, true);
        return 0;
    }
    if (mode == "worker" && argc == 5) return Worker(scenario, ReadPlan(argv[3]), std::stoul(argv[4]));
    if (mode == "shot" && argc == 6) {
        // The screen once the lens shows right again after this failure.
        ScreenshotAfterFailure = argv[5];
        argc = 5;
    }
    if ((mode == "runs" || mode == "shot") && argc >= 5) {
        int found = -1;
        for (std::size_t i = 0; i < Functions().size(); ++i)
            if (std::string(Functions()[i].name) == argv[3]) found = static_cast<int>(i);
        if (found < 0) return Usage();
        std::vector<PlanEntry> plan;
        for (int i = 4; i < argc; ++i) plan.push_back({found, static_cast<unsigned>(std::stoul(argv[i]))});
        return Worker(scenario, plan, 0, true);
    }
    return Usage();
}

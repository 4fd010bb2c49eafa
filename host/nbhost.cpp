// nbhost: a stand-in for the authoring host. Loads a plug-in, makes the host's start-up calls, shows
// what the plug-in registered, and runs a script of actions and checks against it.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <streambuf>
#include <string>

#include "desktop/crash.hpp"
#include "host/host.hpp"
#include "host/report.hpp"
#include "host/script.hpp"

using namespace vz::host;

namespace {

void Usage(std::ostream& out) {
    out << "usage: nbhost [-i] <plugin.nbp> [script.nbs]\n"
           "  Loads the plug-in, calls nbInitPlugIn, nbRegisterPlugIn, nbRegisterScriptProcessor,\n"
           "  nbRegisterInterfaceAccess and nbRegisterStreamAccess, prints what it registered, then\n"
           "  runs the script. Exits 0 when the script passed and no global block leaked.\n"
           "  -i  keep the page open after the script until it is closed\n";
    PrintExitCodes(out);
    out << "Script commands (one a line; \"text\" with \"\" for a quote inside, [Var], # comments;\n"
           "variable, object and action names ignore the case of A-Z):\n";
    Script::PrintCommands(out);
}

int Code(ExitCode code) { return static_cast<int>(code); }

// Hands a stream's text on to a C stream one whole line at a time, flushed at once: the C runtime
// buffers a file or a pipe fully (line buffering it does not have), so a person watching the output
// of a run into a file or through a pipe would otherwise see nothing until the page is closed, and
// an unbuffered stream would let a reader see half lines.
class LineWriter : public std::streambuf {
public:
    explicit LineWriter(std::FILE* to) : to_(to) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        Put(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) Put(s[i]);
        return n;
    }
    int sync() override {
        Emit();
        return 0;
    }

private:
    void Put(char c) {
        line_.push_back(c);
        if (c == '\n') Emit();
    }
    void Emit() {
        if (line_.empty()) return;
        std::fwrite(line_.data(), 1, line_.size(), to_);
        std::fflush(to_);
        line_.clear();
    }

    std::FILE* to_;
    std::string line_;
};

// Under Wine a Unix path ("/work/x.nbs") names a file on the current drive only; ask Wine for the
// DOS name so such paths work from any directory.
std::string DosPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    using ToDos = WCHAR*(CDECL*)(const char*);
    auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos) return path;
    WCHAR* wide = toDos(path.c_str());
    if (!wide) return path;
    char buffer[MAX_PATH * 2];
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, sizeof buffer, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, wide);
    return n > 0 ? std::string(buffer) : path;
}

int Run(int argc, char** argv) {
    bool interactive = false;
    int first = 1;
    if (first < argc && (std::string(argv[first]) == "-h" || std::string(argv[first]) == "--help")) {
        Usage(std::cout);
        return Code(ExitCode::Passed);
    }
    if (first < argc && std::string(argv[first]) == "-i") {
        interactive = true;
        ++first;
    }
    if (argc - first < 1 || argc - first > 2) {
        Usage(std::cerr);
        return Code(ExitCode::NotRun);
    }
    const std::string plugin = argv[first];
    const std::string script = argc - first == 2 ? argv[first + 1] : "";

    Script::Commands(); // a fault in nbhost's own command tables shows before anything runs
    Host host(std::cout, std::cerr);
    if (!host.Load(DosPath(plugin))) return Code(ExitCode::NotRun);
    host.PrintInfo();
    std::cout.flush();

    bool passed = true;
    if (!script.empty()) {
        Script runner(host, std::cout);
        // Reported under the name as given, so messages name the file the user typed.
        passed = runner.RunFile(DosPath(script), std::cerr, script);
        if (passed) std::cout << script << ": passed\n";
    }
    if (interactive && host.page()) host.page()->PumpUntilClosed();
    host.Shutdown();
    const bool clean = host.Report();
    std::cout.flush();
    return Code(passed && clean ? ExitCode::Passed : ExitCode::Failed);
}

} // namespace

int main(int argc, char** argv) {
    vz::desktop::ReportCrashes("nbhost", static_cast<UINT>(ExitCode::Crashed));
    // Never destroyed: the streams flush into them until the very end of the process.
    std::cout.rdbuf(new LineWriter(stdout));
    std::cerr.rdbuf(new LineWriter(stderr));
    // Lines, not the pieces one line is written in.
    std::cerr.unsetf(std::ios::unitbuf);
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "nbhost: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "nbhost: failed\n";
    }
    return Code(ExitCode::NotRun);
}

#pragma once
// nbhost's scripts: one command a line. A line is a command name followed by its arguments,
// separated by spaces or tabs:
//   "text"      a quoted text; a quote inside is written twice ("say ""hi""" is: say "hi").
//               Nothing else is special inside the quotes.
//   [Name]      a variable reference, brackets included, up to the first "]" (spaces allowed);
//               names compare without regard to the case of A-Z.
//   word        anything else up to the next space: command names, numbers, null, cancel.
// A "#" where a token would start begins a comment to the end of the line; blank lines are skipped.
// A command that is not one of nbhost's own is an action from the plug-in's catalogue, by name
// (compared without regard to case), with quoted parameters or null (a null HostStr). The first line that fails stops
// the run; its reason is reported as "file:line: reason".
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vz::host {

class Host;

struct Token {
    enum Kind { Word, Text, Variable };
    Kind kind;
    std::string text; // a Text without its quotes; a Variable with its brackets
    bool operator==(const Token&) const = default;
};

// Throws vz::core::Error for a malformed line. A blank or comment line gives no tokens.
std::vector<Token> Tokenize(std::string_view line);

class Script {
public:
    Script(Host& host, std::ostream& out);

    // Runs every line of the text (or file); on the first failing line writes "name:line: reason"
    // to err and returns false.
    bool Run(std::string_view text, const std::string& name, std::ostream& err);
    bool RunFile(const std::string& path, std::ostream& err, const std::string& shownName = {});
    // One line; throws vz::core::Error with the reason when it fails. Afterwards the page's
    // pending messages are handled, unless `pump` is false (a line run inside a modal loop).
    void RunLine(std::string_view line, bool pump = true);

    // The command reference, for the usage text.
    static void PrintCommands(std::ostream& out);

private:
    class Args;
    struct Command {
        const char* usage; // the arguments, as written after the name
        const char* help;
        std::function<void(Script&, const Args&)> run;
    };
    static const std::map<std::string, Command>& Commands();

    Host& host_;
    std::ostream& out_;
};

} // namespace vz::host

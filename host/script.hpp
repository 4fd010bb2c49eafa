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
#include <windows.h>

#include <functional>
#include <initializer_list>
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

    Host& host() noexcept { return host_; }
    std::ostream& out() noexcept { return out_; }

    class Args;
    struct Command {
        const char* usage; // the arguments, as written after the name
        const char* help;
        std::function<void(Script&, const Args&)> run;
    };
    class CommandTable;
    // Every command, made on the first call: nbhost asks for it before anything runs, so a
    // command table that names a command twice stops it there.
    static const CommandTable& Commands();

private:

    Host& host_;
    std::ostream& out_;
};

// The commands by name. A name given twice is a fault of nbhost itself: it throws
// vz::core::Error naming the command.
class Script::CommandTable {
public:
    using Entry = std::pair<const std::string, Command>;
    CommandTable() = default;
    CommandTable(std::initializer_list<Entry> commands) { insert(commands); }

    void insert(std::initializer_list<Entry> commands) {
        for (const Entry& c : commands) emplace(c.first, c.second);
    }
    void emplace(const std::string& name, Command command);
    // The command of that name, or null.
    const Command* Find(const std::string& name) const;
    auto begin() const noexcept { return commands_.begin(); }
    auto end() const noexcept { return commands_.end(); }

private:
    std::map<std::string, Command> commands_;
};

// Coordinates and sizes a command takes stay within what a window can take.
inline constexpr int kCoordLimit = 1 << 15;

// An area as commands write it: left top width height.
struct Area {
    int left, top, width, height;
    RECT Rect() const noexcept { return {left, top, left + width, top + height}; }
};

// The arguments of one command line (the tokens after its name), checked as they are read; a
// misfit throws vz::core::Error with the command's usage.
class Script::Args {
public:
    Args(const std::string& name, const Command& command, const std::vector<Token>& tokens)
        : name_(name), command_(command), tokens_(tokens) {}

    std::size_t size() const { return tokens_.size() - 1; }
    const Token& at(std::size_t i) const { return tokens_[i + 1]; }

    void Expect(std::size_t count) const {
        if (size() != count) Fail();
    }
    bool IsWord(std::size_t i, std::string_view word) const {
        return i < size() && at(i).kind == Token::Word && at(i).text == word;
    }
    const std::string& Get(std::size_t i, Token::Kind kind) const {
        if (i >= size() || at(i).kind != kind) Fail();
        return at(i).text;
    }
    int Integer(std::size_t i, int min, int max) const;
    // A coordinate or a distance on the screen or the page.
    int Coord(std::size_t i) const { return Integer(i, -kCoordLimit, kCoordLimit); }
    // Four arguments from `first` on: left top width height, each side from minSide to maxSide.
    Area GetArea(std::size_t first, int minSide = 1, int maxSide = kCoordLimit) const {
        return {Coord(first), Coord(first + 1), Integer(first + 2, minSide, maxSide),
                Integer(first + 3, minSide, maxSide)};
    }
    [[noreturn]] void Fail() const;
    const std::string& name() const noexcept { return name_; }

private:
    const std::string& name_;
    const Command& command_;
    const std::vector<Token>& tokens_;
};

// What every command's function is handed.
using Args = Script::Args;

// The commands beside the script reader's own, one table for each subject: the page's objects
// (host/page_commands.cpp), the plug-in's run (host/run_commands.cpp), the lens and screenshots
// (host/lens_commands.cpp), editing actions and the about box (host/authoring_commands.cpp).
void AddPageCommands(Script::CommandTable& commands);
void AddRunCommands(Script::CommandTable& commands);
void AddLensCommands(Script::CommandTable& commands);
void AddAuthoringCommands(Script::CommandTable& commands);

} // namespace vz::host

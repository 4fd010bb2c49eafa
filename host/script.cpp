#include "host/script.hpp"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/error.hpp"
#include "desktop/text.hpp"
#include "host/host.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// A carriage return does not count as a blank, so Run has to strip it before a line gets here.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The article is part of the name because callers put the result straight into an error sentence.
const char* KindName(Token::Kind kind) {
    switch (kind) {
    case Token::Word: return "a word";
    case Token::Text: return "a quoted text";
    default: return "a variable";
    }
}

} // namespace

std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = line.size();
    // Reads `i` by reference, so it must be called after `i` has moved past the token. It refuses
    // run-together tokens such as "a"[B].
    auto endOfToken = [&](const char* what) {
        if (i < n && !IsSpace(line[i]))
            throw core::Error(std::string(what) + " must be followed by a space or the end of the line");
    };
    for (;;) {
        while (i < n && IsSpace(line[i])) ++i;
        // The comment test is made only where a token would start: a#b stays one word.
        if (i == n || line[i] == '#') break;
        if (line[i] == '"') {
            std::string text;
            for (++i;; ++i) {
                if (i == n) throw core::Error("a quoted text has no closing quote");
                if (line[i] == '"') {
                    // A doubled quote stands for one quote and the text goes on. So """" gives a
                    // single quote, while "" gives an empty text, which is still a token.
                    if (i + 1 < n && line[i + 1] == '"') {
                        text += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += line[i];
            }
            endOfToken("a quoted text");
            tokens.push_back({Token::Text, std::move(text)});
        } else if (line[i] == '[') {
            std::size_t close = line.find(']', i);
            if (close == std::string_view::npos) throw core::Error("a variable name has no closing bracket");
            if (close == i + 1) throw core::Error("a variable name is empty");
            std::string_view name = line.substr(i, close - i + 1);
            // Catches a forgotten bracket. In [Var "a] b" the first "]" lies inside the quoted
            // text, and without this test [Var "a] would pass as a name.
            if (name.find('"') != std::string_view::npos) throw core::Error("a variable name holds a quote");
            i = close + 1;
            endOfToken("a variable name");
            tokens.emplace_back(Token{Token::Variable, std::string(name)});
        } else {
            std::size_t start = i;
            while (i < n && !IsSpace(line[i])) {
                // A "]" at the start of a token also ends up here, since only "[" opens a
                // variable.
                if (line[i] == '"' || line[i] == '[' || line[i] == ']')
                    throw core::Error(std::string("unexpected ") + line[i] + " inside the word " +
                                      Quoted(line.substr(start, i - start + 1)));
                ++i;
            }
            tokens.push_back({Token::Word, std::string(line.substr(start, i - start))});
        }
    }
    return tokens;
}

// Both bounds are inclusive. The whole word must be consumed, so 12x is refused, and so is +5,
// because from_chars takes no plus sign. A number too large for int gets the same "not a whole
// number" message.
int Script::Args::Integer(std::size_t i, int min, int max) const {
    const std::string& t = Get(i, Token::Word);
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size())
        throw core::Error(name_ + ": " + Quoted(t) + " is not a whole number");
    if (value < min || value > max)
        throw core::Error(name_ + ": " + t + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    return value;
}

void Script::Args::Fail() const {
    throw core::Error("usage: " + name_ + (*command_.usage ? " " : "") + command_.usage);
}

void Script::CommandTable::emplace(const std::string& name, Command command) {
    if (!commands_.emplace(name, std::move(command)).second)
        throw core::Error("nbhost names the script command " + Quoted(name) + " twice");
}

const Script::Command* Script::CommandTable::Find(const std::string& name) const {
    const auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

const Script::CommandTable& Script::Commands() {
    // One table, made once from each subject's commands.
    static const CommandTable all = [] {
        CommandTable table{
        {"set",
         {"[Var] \"text\" | [Var] null", "set a variable, or unset it",
          [](Script& s, const Args& a) {
              a.Expect(2);
              const std::string& name = a.Get(0, Token::Variable);
              // Only the bare word unsets the variable; a quoted "null" is a Text token and is
              // stored as those four letters.
              if (a.IsWord(1, "null"))
                  s.host_.variables().Set(name, std::nullopt);
              else
                  s.host_.variables().Set(name, a.Get(1, Token::Text));
          }}},
        {"expect",
         {"[Var] \"text\" | [Var] null", "fail unless the variable holds the text (null: unless it is unset)",
          [](Script& s, const Args& a) {
              a.Expect(2);
              const std::string& name = a.Get(0, Token::Variable);
              std::optional<std::string> want;
              if (!a.IsWord(1, "null")) want = a.Get(1, Token::Text);
              std::optional<std::string> have = s.host_.variables().Get(name);
              // The optionals are compared, so an unset variable does not match an expected empty
              // text.
              if (have != want)
                  throw core::Error(name + " is " + Shown(have, "unset") + ", expected " +
                                    (want ? Quoted(*want) : std::string("it unset")));
          }}},
        {"print",
         {"\"text\"", "write the text to the output",
          [](Script& s, const Args& a) {
              a.Expect(1);
              s.out_ << a.Get(0, Token::Text) << "\n";
          }}},
        {"variables",
         {"", "write every set variable",
          [](Script& s, const Args& a) {
              a.Expect(0);
              for (const auto& [name, value] : s.host_.variables().All()) s.out_ << name << " = " << Quoted(value) << "\n";
          }}},

        };
        AddPageCommands(table);
        AddRunCommands(table);
        AddLensCommands(table);
        AddAuthoringCommands(table);
        return table;
    }();
    return all;
}

Script::Script(Host& host, std::ostream& out) : host_(host), out_(out) {}

void Script::RunLine(std::string_view line, bool pump) {
    std::vector<Token> tokens = Tokenize(line);
    if (tokens.empty()) return;
    if (tokens[0].kind != Token::Word)
        throw core::Error("a line starts with a command name, not " + std::string(KindName(tokens[0].kind)));
    const std::string& name = tokens[0].text;

    if (const Command* command = Commands().Find(name)) {
        command->run(*this, Args(name, *command, tokens));
    } else if (const CatalogueRow* row = host_.FindCatalogue(name)) {
        if (!host_.loaded()) throw core::Error(row->name + ": the plug-in is not loaded");
        std::vector<std::optional<std::string>> params;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].kind == Token::Word && tokens[i].text == "null") {
                params.emplace_back(std::nullopt);
                continue;
            }
            if (tokens[i].kind != Token::Text)
                throw core::Error(row->name + ": parameter " + std::to_string(i) + " is " + KindName(tokens[i].kind) +
                                  "; parameters of an action are quoted texts or null");
            params.emplace_back(tokens[i].text);
        }
        host_.RunAction(*row, params);
    } else {
        throw core::Error("unknown command " + Quoted(name));
    }
    if (pump && host_.page() && !host_.page()->Pump()) throw core::Error("the page was closed");
}

bool Script::Run(std::string_view text, const std::string& name, std::ostream& err) {
    int number = 0;
    std::size_t pos = 0;
    // The test is <= so that pos can reach the end: for "a" plus a newline, pos becomes 2, a blank
    // second line runs, and pos = 3 ends the loop. An empty text is one blank line and succeeds.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank and comment lines are counted too, which keeps reported numbers equal to those in
        // the file.
        ++number;
        try {
            RunLine(line);
        } catch (const std::exception& e) {
            err << name << ":" << number << ": " << e.what() << "\n";
            return false;
        }
        pos = end + 1;
    }
    return true;
}

bool Script::RunFile(const std::string& path, std::ostream& err, const std::string& shownName) {
    const std::string& name = shownName.empty() ? path : shownName;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << name << ": cannot open the script\n";
        return false;
    }
    std::ostringstream text;
    // The whole file is read before its first line runs. An empty file yields an empty string and
    // so succeeds.
    text << in.rdbuf();
    return Run(text.str(), name, err);
}

void Script::PrintCommands(std::ostream& out) {
    // The table is a std::map, so commands are listed in name order, whatever order they were
    // added in.
    for (const auto& [name, command] : Commands())
        out << "  " << name << (*command.usage ? " " : "") << command.usage << "\n      " << command.help << "\n";
    out << "  <Action> \"param\" | null ...\n      an action of the plug-in's catalogue, run through nbExecAction "
           "(null: a null parameter)\n";
}

} // namespace vz::host

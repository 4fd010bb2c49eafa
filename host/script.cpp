#include "host/script.hpp"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "core/error.hpp"
#include "host/host.hpp"
#include "host/text.hpp"

namespace vz::host {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

const char* KindName(Token::Kind kind) {
    switch (kind) {
    case Token::Word: return "a word";
    case Token::Text: return "a quoted text";
    default: return "a variable";
    }
}

std::string Shown(const std::optional<std::string>& value) { return value ? Quoted(*value) : "unset"; }

} // namespace

std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = line.size();
    auto endOfToken = [&](const char* what) {
        if (i < n && !IsSpace(line[i]))
            throw core::Error(std::string(what) + " must be followed by a space or the end of the line");
    };
    for (;;) {
        while (i < n && IsSpace(line[i])) ++i;
        if (i == n || line[i] == '#') break;
        if (line[i] == '"') {
            std::string text;
            for (++i;; ++i) {
                if (i == n) throw core::Error("a quoted text has no closing quote");
                if (line[i] == '"') {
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
            if (name.find('"') != std::string_view::npos) throw core::Error("a variable name holds a quote");
            i = close + 1;
            endOfToken("a variable name");
            tokens.emplace_back(Token{Token::Variable, std::string(name)});
        } else {
            std::size_t start = i;
            while (i < n && !IsSpace(line[i])) {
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

const Script::CommandTable& Script::Commands() {
    // Coordinates and sizes stay within what a window can take.
    constexpr int kCoord = 1 << 15;
    static const CommandTable commands = [] {
        CommandTable commands{
            {"rectangle",
             {"\"name\" left top width height", "place a Rectangle object on the page (client coordinates)",
              [](Script& s, const Args& a) {
                  a.Expect(5);
                  s.host_.OpenPage().AddRectangle(a.Get(0, Token::Text), a.Integer(1, -kCoord, kCoord),
                                                  a.Integer(2, -kCoord, kCoord), a.Integer(3, 1, kCoord),
                                                  a.Integer(4, 1, kCoord));
              }}},
            {"resize",
             {"\"name\" left top width height",
              "move and size a Rectangle object, then tell the windows attached to it (notification 4)",
              [](Script& s, const Args& a) {
                  a.Expect(5);
                  Page& page = s.host_.OpenPage();
                  HWND object = page.MoveRectangle(a.Get(0, Token::Text), a.Integer(1, -kCoord, kCoord),
                                                   a.Integer(2, -kCoord, kCoord), a.Integer(3, 1, kCoord),
                                                   a.Integer(4, 1, kCoord));
                  s.host_.NotifyObjects(nb::kNotifyResized, &object);
              }}},
            {"message",
             {"code", "call nbMessage(code, 0): 1 run mode entered, 2 leaving it, 3 deactivated, 4 activated, "
                      "5 moved or sized, 6 another page, 7 minimized, 8 restored",
              [](Script& s, const Args& a) {
                  a.Expect(1);
                  if (!s.host_.SendMessageCode(a.Integer(0, INT32_MIN, INT32_MAX)))
                      throw core::Error("the plug-in does not export nbMessage");
              }}},
            {"notify",
             {"page-leave | page-enter | leave-run-mode | resized [\"name\"]",
              "send the object notification to the windows attached to every object (or to the named one)",
              [](Script& s, const Args& a) {
                  if (a.size() < 1 || a.size() > 2) a.Fail();
                  static const std::pair<const char*, std::intptr_t> kinds[] = {
                      {"page-leave", nb::kNotifyPageLeave},
                      {"page-enter", nb::kNotifyPageEnter},
                      {"leave-run-mode", nb::kNotifyLeavingRunMode},
                      {"resized", nb::kNotifyResized}};
                  const std::intptr_t* which = nullptr;
                  for (const auto& [word, value] : kinds)
                      if (a.IsWord(0, word)) which = &value;
                  if (!which) a.Fail();
                  if (a.size() == 2) {
                      const std::string& name = a.Get(1, Token::Text);
                      HWND object = s.host_.OpenPage().Find(name);
                      if (!object) throw core::Error("there is no object named " + Quoted(name));
                      s.host_.NotifyObjects(*which, &object);
                  } else {
                      s.host_.NotifyObjects(*which);
                  }
              }}},
            {"set",
             {"[Var] \"text\" | [Var] null", "set a variable, or unset it",
              [](Script& s, const Args& a) {
                  a.Expect(2);
                  const std::string& name = a.Get(0, Token::Variable);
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
                  if (have != want)
                      throw core::Error(name + " is " + Shown(have) + ", expected " +
                                        (want ? Quoted(*want) : std::string("it unset")));
              }}},
            {"pick",
             {"\"name\" | cancel", "what the next object pick (interface access 8) answers",
              [](Script& s, const Args& a) {
                  a.Expect(1);
                  if (a.IsWord(0, "cancel"))
                      s.host_.SetPick(std::nullopt);
                  else
                      s.host_.SetPick(a.Get(0, Token::Text));
              }}},
            {"expect-live-blocks",
             {"count", "fail unless that many global blocks (host's and plug-in's) are live",
              [](Script& s, const Args& a) {
                  a.Expect(1);
                  const int want = a.Integer(0, 0, 1 << 30);
                  const std::size_t have = s.host_.blocks().Live();
                  if (have != static_cast<std::size_t>(want)) {
                      std::string reason = std::to_string(have) + " global block(s) live, expected " + std::to_string(want);
                      for (const std::string& line : s.host_.blocks().DescribeLive()) reason += "\n  " + line;
                      throw core::Error(reason);
                  }
              }}},
            {"leak-block",
             {"\"text\"", "make a host block and never free it (shows in the leak report at exit)",
              [](Script& s, const Args& a) {
                  a.Expect(1);
                  s.host_.LeakBlock(a.Get(0, Token::Text));
              }}},
            {"print",
             {"\"text\"", "write the text to the output",
              [](Script& s, const Args& a) {
                  a.Expect(1);
                  s.out_ << a.Get(0, Token::Text) << "\n";
              }}},
            {"wait",
             {"milliseconds", "handle the page's messages for that long",
              [](Script& s, const Args& a) {
                  a.Expect(1);
                  int ms = a.Integer(0, 0, 600000);
                  if (!s.host_.OpenPage().PumpFor(static_cast<DWORD>(ms))) throw core::Error("the page was closed");
              }}},
            {"catalogue",
             {"", "write the catalogue the plug-in registered",
              [](Script& s, const Args& a) {
                  a.Expect(0);
                  s.host_.PrintCatalogue();
              }}},
            {"variables",
             {"", "write every set variable",
              [](Script& s, const Args& a) {
                  a.Expect(0);
                  for (const auto& [name, value] : s.host_.variables().All()) s.out_ << name << " = " << Quoted(value) << "\n";
              }}},
        };
        AddAuthoringCommands(commands);
        return commands;
    }();
    return commands;
}

Script::Script(Host& host, std::ostream& out) : host_(host), out_(out) {}

void Script::RunLine(std::string_view line) {
    std::vector<Token> tokens = Tokenize(line);
    if (tokens.empty()) return;
    if (tokens[0].kind != Token::Word)
        throw core::Error("a line starts with a command name, not " + std::string(KindName(tokens[0].kind)));
    const std::string& name = tokens[0].text;

    const auto& commands = Commands();
    if (auto it = commands.find(name); it != commands.end()) {
        it->second.run(*this, Args(name, it->second, tokens));
    } else if (const CatalogueRow* row = host_.FindCatalogue(name)) {
        std::vector<std::string> params;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].kind != Token::Text)
                throw core::Error(row->name + ": parameter " + std::to_string(i) + " is " + KindName(tokens[i].kind) +
                                  "; parameters of an action are quoted texts");
            params.push_back(tokens[i].text);
        }
        host_.RunAction(*row, params);
    } else {
        throw core::Error("unknown command " + Quoted(name));
    }
    if (host_.page() && !host_.page()->Pump()) throw core::Error("the page was closed");
}

bool Script::Run(std::string_view text, const std::string& name, std::ostream& err) {
    int number = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
    text << in.rdbuf();
    return Run(text.str(), name, err);
}

void Script::PrintCommands(std::ostream& out) {
    for (const auto& [name, command] : Commands())
        out << "  " << name << (*command.usage ? " " : "") << command.usage << "\n      " << command.help << "\n";
    out << "  <Action> \"param\" ...\n      an action of the plug-in's catalogue, run through nbExecAction\n";
}

} // namespace vz::host

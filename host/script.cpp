#include "host/script.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/error.hpp"
#include "host/host.hpp"
#include "host/lens.hpp"
#include "host/screen.hpp"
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

LensDriver Driver(Host& host) {
    if (!host.loaded()) throw core::Error("the plug-in is not loaded");
    return LensDriver(host.module());
}

// The page's pump for the lens commands; they only run with a page.
std::function<void(DWORD)> PumpOf(Host& host) {
    Page& page = host.OpenPage();
    return [&page](DWORD ms) { page.PumpFor(ms); };
}

RECT WindowRectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
           std::to_string(r.bottom - r.top);
}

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
    static const CommandTable commands{
        {"rectangle",
         {"\"name\" left top width height", "place a Rectangle object on the page (client coordinates)",
          [](Script& s, const Args& a) {
              a.Expect(5);
              s.host_.OpenPage().AddRectangle(a.Get(0, Token::Text), a.Integer(1, -kCoord, kCoord),
                                              a.Integer(2, -kCoord, kCoord), a.Integer(3, 1, kCoord),
                                              a.Integer(4, 1, kCoord));
          }}},
        {"text",
         {"\"name\" left top width height \"paragraph\"", "place a Text object showing the paragraph, word-wrapped",
          [](Script& s, const Args& a) {
              a.Expect(6);
              s.host_.OpenPage().AddText(a.Get(0, Token::Text), a.Integer(1, -kCoord, kCoord),
                                         a.Integer(2, -kCoord, kCoord), a.Integer(3, 1, kCoord),
                                         a.Integer(4, 1, kCoord), a.Get(5, Token::Text));
          }}},
        {"picture",
         {"\"name\" left top width height", "place a Picture object showing a colourful landscape",
          [](Script& s, const Args& a) {
              a.Expect(5);
              s.host_.OpenPage().AddPicture(a.Get(0, Token::Text), a.Integer(1, -kCoord, kCoord),
                                            a.Integer(2, -kCoord, kCoord), a.Integer(3, 1, 4096),
                                            a.Integer(4, 1, 4096));
          }}},
        {"attach-support",
         {"yes | no", "whether interface access 6 says that this host attaches controls to objects "
                      "(no: as a host older than 4.0.9)",
          [](Script& s, const Args& a) {
              a.Expect(1);
              if (!a.IsWord(0, "yes") && !a.IsWord(0, "no")) a.Fail();
              s.host_.SetAttachSupport(a.IsWord(0, "yes"));
          }}},
        {"handle-text",
         {"\"name\" \"text\"", "what interface access 7 answers for that object name from now on",
          [](Script& s, const Args& a) {
              a.Expect(2);
              s.host_.SetHandleText(a.Get(0, Token::Text), a.Get(1, Token::Text));
          }}},
        {"release-all",
         {"", "call nbMessage(2, 0), as the host does when run mode ends",
          [](Script& s, const Args& a) {
              a.Expect(0);
              if (!s.host_.SendMessageCode(nb::kMessageLeavingRunMode))
                  throw core::Error("the plug-in does not export nbMessage");
          }}},
        {"unload",
         {"", "end the run as the host does (notification 3, nbMessage 2) and free the library; the page stays",
          [](Script& s, const Args& a) {
              a.Expect(0);
              if (!s.host_.loaded()) throw core::Error("the plug-in is not loaded");
              s.host_.Unload();
          }}},
        {"reload",
         {"", "unload the plug-in (when loaded), load it again and make the start-up calls",
          [](Script& s, const Args& a) {
              a.Expect(0);
              if (!s.host_.Reload()) throw core::Error("the plug-in did not load again");
          }}},
        {"free",
         {"", "free the library without ending the run (no notification, no nbMessage 2), as a careless "
              "host does; the page and the plug-in's windows stay",
          [](Script& s, const Args& a) {
              a.Expect(0);
              if (!s.host_.loaded()) throw core::Error("the plug-in is not loaded");
              s.host_.FreeWithoutRelease();
          }}},
        {"exit",
         {"code", "end the process at once with that exit code, releasing nothing",
          [](Script& s, const Args& a) {
              a.Expect(1);
              const int code = a.Integer(0, 0, 255);
              s.out_.flush();
              std::fflush(nullptr);
              ExitProcess(static_cast<UINT>(code));
          }}},
        {"repaint",
         {"", "repaint the whole page and every object on it at once",
          [](Script& s, const Args& a) {
              a.Expect(0);
              if (HWND page = s.host_.OpenPage().window())
                  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
          }}},
        {"page-move",
         {"left top", "move the page's window there on the screen",
          [](Script& s, const Args& a) {
              a.Expect(2);
              if (HWND page = s.host_.OpenPage().window())
                  SetWindowPos(page, nullptr, a.Integer(0, -kCoord, kCoord), a.Integer(1, -kCoord, kCoord), 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          }}},
        {"lens-key",
         {"key", "bring the lens to the front and press a key: escape, enter, space, tab, f1..f12, a letter, "
                 "a digit, or a virtual-key code",
          [](Script& s, const Args& a) {
              a.Expect(1);
              const std::optional<WORD> key = KeyCode(a.Get(0, Token::Word));
              if (!key) throw core::Error("lens-key: unknown key " + Quoted(a.at(0).text));
              Driver(s.host_).PressKey(*key);
          }}},
        {"lens-menu",
         {"\"caption\"", "right-click the lens and choose the menu item with that caption",
          [](Script& s, const Args& a) {
              a.Expect(1);
              Driver(s.host_).ChooseMenuItem(a.Get(0, Token::Text));
          }}},
        {"lens-drag",
         {"dx dy [during \"command\"]",
          "drag the lens by its centre with the left button; the command runs halfway, inside the move loop",
          [](Script& s, const Args& a) {
              if (a.size() != 2 && a.size() != 4) a.Fail();
              if (a.size() == 4 && !a.IsWord(2, "during")) a.Fail();
              const int dx = a.Integer(0, -kCoord, kCoord), dy = a.Integer(1, -kCoord, kCoord);
              Midway midway;
              if (a.size() == 4) {
                  const std::string line = a.Get(3, Token::Text);
                  midway = [&s, line] {
                      s.host_.NoteFpuWordsHere("inside the lens's move loop");
                      s.RunLine(line, false);
                  };
              }
              Driver(s.host_).Drag(dx, dy, midway);
          }}},
        {"lens-resize",
         {"edge dx dy", "drag an edge of the lens with the left button: left, right, top, bottom, top-left, "
                        "top-right, bottom-left, bottom-right",
          [](Script& s, const Args& a) {
              a.Expect(3);
              const std::optional<int> edge = EdgeHitCode(a.Get(0, Token::Word));
              if (!edge) throw core::Error("lens-resize: unknown edge " + Quoted(a.at(0).text));
              Driver(s.host_).DragEdge(*edge, a.Integer(1, -kCoord, kCoord), a.Integer(2, -kCoord, kCoord));
          }}},
        {"lens-move",
         {"left top", "move the lens's top-left corner there, as a program does (SetWindowPos)",
          [](Script& s, const Args& a) {
              a.Expect(2);
              Driver(s.host_).Move(a.Integer(0, -kCoord, kCoord), a.Integer(1, -kCoord, kCoord));
          }}},
        {"expect-lens",
         {"closed | open [left top width height] | zoom n | ticked \"caption\" | ticked none",
          "fail unless the lens is so; zoom is read from its next capture of the screen, the ticked item from "
          "its right-click menu (opened and closed again)",
          [](Script& s, const Args& a) {
              if (a.size() < 1) a.Fail();
              if (!s.host_.loaded()) throw core::Error("the plug-in is not loaded");
              const HWND lens = FindLens(s.host_.module());
              if (a.IsWord(0, "closed")) {
                  a.Expect(1);
                  if (lens) throw core::Error("the lens is open at " + Rect(WindowRectOf(lens)));
              } else if (a.IsWord(0, "open")) {
                  if (a.size() != 1 && a.size() != 5) a.Fail();
                  if (!lens) throw core::Error("no lens is open");
                  if (a.size() == 5) {
                      const RECT want{a.Integer(1, -kCoord, kCoord), a.Integer(2, -kCoord, kCoord),
                                      0, 0};
                      const int w = a.Integer(3, 1, kCoord), h = a.Integer(4, 1, kCoord);
                      const RECT have = WindowRectOf(lens);
                      if (have.left != want.left || have.top != want.top || have.right - have.left != w ||
                          have.bottom - have.top != h)
                          throw core::Error("the lens is at " + Rect(have) + ", expected " + std::to_string(want.left) +
                                            " " + std::to_string(want.top) + " " + std::to_string(w) + " " +
                                            std::to_string(h));
                  }
              } else if (a.IsWord(0, "zoom")) {
                  a.Expect(2);
                  const int want = a.Integer(1, 1, 1 << 16);
                  const int have = Driver(s.host_).Zoom(s.host_.gdi(), PumpOf(s.host_));
                  if (have != want)
                      throw core::Error("the lens zooms " + std::to_string(have) + "x, expected " + std::to_string(want) + "x");
              } else if (a.IsWord(0, "ticked")) {
                  a.Expect(2);
                  std::optional<std::string> want;
                  if (!a.IsWord(1, "none")) want = a.Get(1, Token::Text);
                  std::vector<std::string> ticked;
                  for (const MenuItemState& item : Driver(s.host_).ReadMenu())
                      if (item.checked) ticked.push_back(item.caption);
                  std::string have;
                  for (const std::string& t : ticked) have += (have.empty() ? "" : ", ") + Quoted(t);
                  if (have.empty()) have = "none";
                  if (want ? (ticked.size() != 1 || ticked[0] != *want) : !ticked.empty())
                      throw core::Error("the lens's menu has " + have + " ticked, expected " +
                                        (want ? Quoted(*want) : std::string("none")));
              } else {
                  a.Fail();
              }
          }}},
        {"expect-plugin-windows",
         {"count", "fail unless the plug-in has that many windows (top-level, inside objects, message-only)",
          [](Script& s, const Args& a) {
              a.Expect(1);
              const int want = a.Integer(0, 0, 1 << 20);
              const std::size_t have = s.host_.loaded() ? PlugInWindows(s.host_.module()).size() : 0;
              if (have != static_cast<std::size_t>(want))
                  throw core::Error("the plug-in has " + std::to_string(have) + " window(s), expected " +
                                    std::to_string(want));
          }}},
        {"expect-live-gdi",
         {"count", "fail unless the plug-in holds that many GDI objects and device contexts it made or borrowed",
          [](Script& s, const Args& a) {
              a.Expect(1);
              const int want = a.Integer(0, 0, 1 << 20);
              const std::size_t have = s.host_.gdi().Live();
              if (have != static_cast<std::size_t>(want)) {
                  std::string reason = "the plug-in holds " + std::to_string(have) + " GDI object(s), expected " +
                                       std::to_string(want);
                  for (const std::string& line : s.host_.gdi().DescribeLive()) reason += "\n  " + line;
                  throw core::Error(reason);
              }
          }}},
        {"screenshot",
         {"\"file.png\" [left top width height]",
          "save the screen (or that area of it) as a PNG file, as it shows now",
          [](Script& s, const Args& a) {
              if (a.size() != 1 && a.size() != 5) a.Fail();
              const std::string& path = a.Get(0, Token::Text);
              RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
              if (a.size() == 5) {
                  area.left = a.Integer(1, -kCoord, kCoord);
                  area.top = a.Integer(2, -kCoord, kCoord);
                  area.right = area.left + a.Integer(3, 1, kCoord);
                  area.bottom = area.top + a.Integer(4, 1, kCoord);
              }
              WritePng(path, ReadScreen(area.left, area.top, area.right - area.left, area.bottom - area.top));
              s.out_ << "screenshot: " << path << "\n";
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
        {"move",
         {"\"name\" left top width height", "move and size an object without telling anyone",
          [](Script& s, const Args& a) {
              a.Expect(5);
              s.host_.OpenPage().MoveRectangle(a.Get(0, Token::Text), a.Integer(1, -kCoord, kCoord),
                                               a.Integer(2, -kCoord, kCoord), a.Integer(3, 1, kCoord),
                                               a.Integer(4, 1, kCoord));
          }}},
        {"expect-result",
         {"true | false", "fail unless the last action returned that",
          [](Script& s, const Args& a) {
              a.Expect(1);
              if (!a.IsWord(0, "true") && !a.IsWord(0, "false")) a.Fail();
              const std::optional<bool>& have = s.host_.lastResult();
              if (!have) throw core::Error("no action has run yet");
              if (*have != a.IsWord(0, "true"))
                  throw core::Error(std::string("the last action returned ") + (*have ? "true" : "false"));
          }}},
        {"expect-inside",
         {"\"name\" none | \"name\" left top width height",
          "fail unless the object has no window inside it, or one (the topmost) at that place in its client area",
          [](Script& s, const Args& a) {
              if (a.size() != 2 && a.size() != 5) a.Fail();
              const std::string& name = a.Get(0, Token::Text);
              const HWND object = s.host_.OpenPage().Find(name);
              if (!object) throw core::Error("there is no object named " + Quoted(name));
              int count = 0;
              for (HWND c = GetWindow(object, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++count;
              if (a.size() == 2) {
                  if (!a.IsWord(1, "none")) a.Fail();
                  if (count != 0) throw core::Error(Quoted(name) + " has " + std::to_string(count) + " window(s) inside");
                  return;
              }
              if (count != 1) throw core::Error(Quoted(name) + " has " + std::to_string(count) + " window(s) inside, expected 1");
              const HWND child = GetWindow(object, GW_CHILD);
              RECT r = WindowRectOf(child);
              MapWindowPoints(HWND_DESKTOP, object, reinterpret_cast<POINT*>(&r), 2);
              const int want[4] = {a.Integer(1, -kCoord, kCoord), a.Integer(2, -kCoord, kCoord), a.Integer(3, 0, kCoord),
                                   a.Integer(4, 0, kCoord)};
              if (r.left != want[0] || r.top != want[1] || r.right - r.left != want[2] || r.bottom - r.top != want[3] ||
                  !IsWindowVisible(child))
                  throw core::Error("the window inside " + Quoted(name) + " is at " + Rect(r) +
                                    (IsWindowVisible(child) ? "" : ", hidden") + ", expected " + std::to_string(want[0]) +
                                    " " + std::to_string(want[1]) + " " + std::to_string(want[2]) + " " +
                                    std::to_string(want[3]));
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
    // With the commands defined beside this reader.
    static const CommandTable all = [] {
        CommandTable table = commands;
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

    const auto& commands = Commands();
    if (auto it = commands.find(name); it != commands.end()) {
        it->second.run(*this, Args(name, it->second, tokens));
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
    out << "  <Action> \"param\" | null ...\n      an action of the plug-in's catalogue, run through nbExecAction "
           "(null: a null parameter)\n";
}

} // namespace vz::host

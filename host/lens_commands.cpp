// Script commands for the plug-in's floating window (the lens), driven with real input, and the
// screenshots.
#include <functional>
#include <string>

#include "core/error.hpp"
#include "desktop/keys.hpp"
#include "desktop/plugin_windows.hpp"
#include "desktop/screen.hpp"
#include "desktop/text.hpp"
#include "desktop/windows.hpp"
#include "host/host.hpp"
#include "host/lens.hpp"
#include "host/script.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// Built anew for each command, so no driver state carries over from one script line to the next.
// The check comes before module() is read, as the driver keeps that handle for its whole life.
LensDriver Driver(Host& host) {
    host.ExpectLoaded();
    return LensDriver(host.module());
}

// The page's pump for the lens commands; they only run with a page.
std::function<void(DWORD)> PumpOf(Host& host) {
    // The returned function holds the page by reference, so it must not outlive the page;
    // ExpectLens uses it up within one call. PumpFor's result is dropped, so the caller is not
    // told here when the page closes during the wait.
    Page& page = host.OpenPage();
    return [&page](DWORD ms) { page.PumpFor(ms); };
}

// The first word picks the check, and each form then tests its own argument count. The handle
// found up front serves only "closed" and "open"; "zoom" and "ticked" go through a LensDriver,
// which reports a missing lens itself by throwing.
void ExpectLens(Script& s, const Args& a) {
    if (a.size() < 1) a.Fail();
    s.host().ExpectLoaded();
    const HWND lens = FindLens(s.host().module());
    if (a.IsWord(0, "closed")) {
        a.Expect(1);
        if (lens) throw core::Error("the lens is open at " + RectText(WindowRect(lens)));
    } else if (a.IsWord(0, "open")) {
        // Either the bare word, which accepts a lens at any position, or the word and four
        // numbers.
        if (a.size() != 1 && a.size() != 5) a.Fail();
        if (!lens) throw core::Error("no lens is open");
        if (a.size() == 5) {
            const RECT want = a.GetArea(1).Rect();
            const RECT have = WindowRect(lens);
            // All four edges must match to the pixel, so a lens with the right corner but the
            // wrong size fails too.
            if (!EqualRect(&have, &want))
                throw core::Error("the lens is at " + RectText(have) + ", expected " + RectText(want));
        }
    } else if (a.IsWord(0, "zoom")) {
        a.Expect(2);
        const int want = a.Integer(1, 1, 1 << 16);
        const int have = Driver(s.host()).Zoom(s.host().gdi(), PumpOf(s.host()));
        if (have != want)
            throw core::Error("the lens zooms " + std::to_string(have) + "x, expected " + std::to_string(want) + "x");
    } else if (a.IsWord(0, "ticked")) {
        a.Expect(2);
        // Left empty, this means that no item may be ticked; with a caption, that item must be the
        // only one ticked.
        std::optional<std::string> want;
        if (!a.IsWord(1, "none")) want = a.Get(1, Token::Text);
        std::vector<std::string> ticked;
        for (const MenuItemState& item : Driver(s.host()).ReadMenu())
            if (item.checked) ticked.push_back(item.caption);
        std::string have;
        for (const std::string& t : ticked) have += (have.empty() ? "" : ", ") + Quoted(t);
        if (have.empty()) have = "none";
        // A wanted caption needs exactly one tick: if "2x" is wanted and both "2x" and "4x" are
        // ticked, the size of 2 fails the check. The size is tested first, so ticked[0] is not
        // read from an empty list. Captions compare exactly, case included.
        if (want ? (ticked.size() != 1 || ticked[0] != *want) : !ticked.empty())
            throw core::Error("the lens's menu has " + have + " ticked, expected " +
                              (want ? Quoted(*want) : std::string("none")));
    } else {
        a.Fail();
    }
}

} // namespace

// Each entry keeps the argument form and the help text beside its handler, so a change in what a
// handler accepts has to be made in both places.
void AddLensCommands(Script::CommandTable& commands) {
    commands.insert({
        {"lens-key",
         {"key", "bring the lens to the front and press a key: escape, enter, space, tab, f1..f12, a letter, "
                 "a digit, or a virtual-key code",
          [](Script& s, const Args& a) {
              a.Expect(1);
              // An unknown key name ends the command here, before the lens is brought forward or
              // any input is sent.
              const std::optional<WORD> key = KeyCode(a.Get(0, Token::Word));
              if (!key) throw core::Error("lens-key: unknown key " + Quoted(a.at(0).text));
              Driver(s.host()).PressKey(*key);
          }}},
        {"lens-menu",
         {"\"caption\"", "right-click the lens and choose the menu item with that caption",
          [](Script& s, const Args& a) {
              a.Expect(1);
              Driver(s.host()).ChooseMenuItem(a.Get(0, Token::Text));
          }}},
        {"lens-drag",
         {"dx dy [during \"command\"]",
          "drag the lens by its centre with the left button; the command runs halfway, inside the move loop",
          [](Script& s, const Args& a) {
              // Two numbers, or two numbers with "during" and a command. Three arguments are
              // refused here, so index 2 is read only when index 3 exists as well.
              if (a.size() != 2 && a.size() != 4) a.Fail();
              if (a.size() == 4 && !a.IsWord(2, "during")) a.Fail();
              const int dx = a.Coord(0), dy = a.Coord(1);
              // Stays empty without "during", which tells Drag that there is nothing to run
              // halfway.
              Midway midway;
              if (a.size() == 4) {
                  const std::string line = a.Get(3, Token::Text);
                  // The line is copied into the function, while the script is held by reference;
                  // that is enough because Drag calls it before returning.
                  midway = [&s, line] {
                      // Noted before the command runs, so that the note shows the state inside the
                      // move loop and not what the command leaves behind.
                      s.host().NoteFpuWordsHere("inside the lens's move loop");
                      s.RunLine(line, false);
                  };
              }
              Driver(s.host()).Drag(dx, dy, midway);
          }}},
        {"lens-resize",
         {"edge dx dy", "drag an edge of the lens with the left button: left, right, top, bottom, top-left, "
                        "top-right, bottom-left, bottom-right",
          [](Script& s, const Args& a) {
              a.Expect(3);
              // Turns the edge's name into the hit-test code that DragEdge takes; an unknown name
              // throws before the mouse is touched.
              const std::optional<int> edge = EdgeHitCode(a.Get(0, Token::Word));
              if (!edge) throw core::Error("lens-resize: unknown edge " + Quoted(a.at(0).text));
              Driver(s.host()).DragEdge(*edge, a.Coord(1), a.Coord(2));
          }}},
        {"lens-move",
         {"left top", "move the lens's top-left corner there, as a program does (SetWindowPos)",
          [](Script& s, const Args& a) {
              a.Expect(2);
              Driver(s.host()).Move(a.Coord(0), a.Coord(1));
          }}},
        {"expect-lens",
         {"closed | open [left top width height] | zoom n | ticked \"caption\" | ticked none",
          "fail unless the lens is so; zoom is read from its next capture of the screen, the ticked item from "
          "its right-click menu (opened and closed again)",
          ExpectLens}},
        {"screenshot",
         {"\"file.png\" [left top width height]",
          "save the screen (or that area of it) as a PNG file, as it shows now",
          [](Script& s, const Args& a) {
              if (a.size() != 1 && a.size() != 5) a.Fail();
              const std::string& path = a.Get(0, Token::Text);
              // Without an area the picture covers the primary monitor only, as SM_CXSCREEN and
              // SM_CYSCREEN give that monitor's size and its top-left corner is (0, 0).
              const Area area =
                  a.size() == 5 ? a.GetArea(1) : Area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
              // The screen is read in full before WritePng is entered, so a failed read leaves no
              // file behind. The line below is printed only when neither call has thrown.
              WritePng(path, ReadScreen(area.left, area.top, area.width, area.height));
              s.out() << "screenshot: " << path << "\n";
          }}},
    });
}

} // namespace vz::host

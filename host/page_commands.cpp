// Script commands for the page: its objects, where the plug-in's windows sit inside them, and the
// time the page is given to handle its messages.
#include <string>

#include "core/error.hpp"
#include "desktop/text.hpp"
#include "desktop/windows.hpp"
#include "host/host.hpp"
#include "host/script.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// The page's objects: made, moved and resized.
void AddObjectCommands(Script::CommandTable& commands) {
    // Each entry holds a command word, its argument pattern, its help line and a handler. The
    // handlers capture nothing and reach the page through the Script they are given.
    commands.insert({
        {"rectangle",
         {"\"name\" left top width height", "place a Rectangle object on the page (client coordinates)",
          [](Script& s, const Args& a) {
              // The name is argument 0 and the four numbers are 1 to 4, so the area is read from
              // index 1.
              a.Expect(5);
              const Area r = a.GetArea(1);
              s.host().OpenPage().AddRectangle(a.Get(0, Token::Text), r.left, r.top, r.width, r.height);
          }}},
        {"text",
         {"\"name\" left top width height \"paragraph\"", "place a Text object showing the paragraph, word-wrapped",
          [](Script& s, const Args& a) {
              // One argument more than a rectangle: the paragraph follows the area, at index 5.
              a.Expect(6);
              const Area r = a.GetArea(1);
              s.host().OpenPage().AddText(a.Get(0, Token::Text), r.left, r.top, r.width, r.height, a.Get(5, Token::Text));
          }}},
        {"picture",
         {"\"name\" left top width height", "place a Picture object showing a colourful landscape",
          [](Script& s, const Args& a) {
              a.Expect(5);
              // Unlike the other objects, a picture hands GetArea limits of its own, 1 and 4096,
              // in place of the defaults.
              const Area r = a.GetArea(1, 1, 4096);
              s.host().OpenPage().AddPicture(a.Get(0, Token::Text), r.left, r.top, r.width, r.height);
          }}},
        {"resize",
         {"\"name\" left top width height",
          "move and size a Rectangle object, then tell the windows attached to it (notification 4)",
          [](Script& s, const Args& a) {
              a.Expect(5);
              const Area r = a.GetArea(1);
              // The object is moved before the notification goes out, so a window that measures
              // the object when notified finds the new size. MoveRectangle gives back the object's
              // window, and passing its address limits the notification to that one object.
              HWND object = s.host().OpenPage().MoveRectangle(a.Get(0, Token::Text), r.left, r.top, r.width, r.height);
              s.host().NotifyObjects(nb::kNotifyResized, &object);
          }}},
        {"move",
         {"\"name\" left top width height", "move and size an object without telling anyone",
          [](Script& s, const Args& a) {
              a.Expect(5);
              const Area r = a.GetArea(1);
              // The same call as in resize, with the returned window dropped and no NotifyObjects.
              // A later notify resized with this name sends the notification left out here.
              s.host().OpenPage().MoveRectangle(a.Get(0, Token::Text), r.left, r.top, r.width, r.height);
          }}},
    });
}

// Where the plug-in's windows sit in the objects, the page's own window and the time it is given.
void AddPlacementCommands(Script::CommandTable& commands) {
    commands.insert({
        {"expect-inside",
         {"\"name\" none | \"name\" left top width height",
          "fail unless the object has no window inside it, or one (the topmost) at that place in its client area",
          [](Script& s, const Args& a) {
              // Two arguments are the "none" form and five the area form; three or four fit
              // neither.
              if (a.size() != 2 && a.size() != 5) a.Fail();
              const std::string& name = a.Get(0, Token::Text);
              const HWND object = s.host().OpenPage().Find(name);
              if (!object) throw core::Error("there is no object named " + Quoted(name));
              int count = 0;
              // Walks the object's direct children from the topmost down. Hidden windows count
              // too, while windows nested inside a child do not.
              for (HWND c = GetWindow(object, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++count;
              if (a.size() == 2) {
                  if (!a.IsWord(1, "none")) a.Fail();
                  if (count != 0) throw core::Error(Quoted(name) + " has " + std::to_string(count) + " window(s) inside");
                  return;
              }
              // With exactly one child, the GW_CHILD taken next can only be the window that was
              // counted.
              if (count != 1) throw core::Error(Quoted(name) + " has " + std::to_string(count) + " window(s) inside, expected 1");
              const HWND child = GetWindow(object, GW_CHILD);
              RECT r = WindowRect(child);
              // Turns screen coordinates into the object's client coordinates, taking the RECT as
              // two points, hence the 2. With the object's client origin at 300,200 on the screen,
              // a child at 310,220 to 410,270 becomes 10,20 to 110,70, the place written as 10 20
              // 100 50.
              MapWindowPoints(HWND_DESKTOP, object, reinterpret_cast<POINT*>(&r), 2);
              const RECT want = a.GetArea(1, 0).Rect();
              // All four edges must match to the pixel. IsWindowVisible is also false when a
              // parent is hidden, so a hidden page or object fails the check even if the child
              // itself is shown.
              if (!EqualRect(&r, &want) || !IsWindowVisible(child))
                  throw core::Error("the window inside " + Quoted(name) + " is at " + RectText(r) +
                                    (IsWindowVisible(child) ? "" : ", hidden") + ", expected " + RectText(want));
          }}},
        {"repaint",
         {"", "repaint the whole page and every object on it at once",
          [](Script& s, const Args& a) {
              a.Expect(0);
              // Does nothing when the page has no window. RDW_ALLCHILDREN reaches the objects and
              // the windows inside them, and RDW_UPDATENOW has them painted before the call
              // returns, so the next script line sees the result.
              if (HWND page = s.host().OpenPage().window())
                  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
          }}},
        {"page-move",
         {"left top", "move the page's window there on the screen",
          [](Script& s, const Args& a) {
              a.Expect(2);
              // The flags make Windows ignore the zero size and the null insert-after window, and
              // leave the activation alone. Child windows travel with the page, so their client
              // coordinates stay as they were.
              if (HWND page = s.host().OpenPage().window())
                  SetWindowPos(page, nullptr, a.Coord(0), a.Coord(1), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          }}},
        {"wait",
         {"milliseconds", "handle the page's messages for that long",
          [](Script& s, const Args& a) {
              a.Expect(1);
              // At most ten minutes. The lower limit of 0 keeps the cast to DWORD from turning a
              // negative number into a huge wait.
              int ms = a.Integer(0, 0, 600000);
              // PumpFor answers false when the page went away during the wait, which fails the
              // line instead of letting the script go on without a page.
              if (!s.host().OpenPage().PumpFor(static_cast<DWORD>(ms))) throw core::Error("the page was closed");
          }}},
    });
}

} // namespace

// Both groups go into the same table, so a new command's word must differ from those in either.
void AddPageCommands(Script::CommandTable& commands) {
    AddObjectCommands(commands);
    AddPlacementCommands(commands);
}

} // namespace vz::host

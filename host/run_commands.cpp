// Script commands for the plug-in's run: what the host answers it, the messages and notifications
// the host sends, ending and starting the run again, and the checks on what the plug-in holds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/error.hpp"
#include "desktop/plugin_windows.hpp"
#include "desktop/text.hpp"
#include "host/host.hpp"
#include "host/script.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// What the host answers the plug-in's interface accesses.
void AddAnswerCommands(Script::CommandTable& commands) {
    // These commands only set answers in the host; the plug-in meets them when it next makes the
    // interface access concerned.
    commands.insert({
        {"attach-support",
         {"yes | no", "whether interface access 6 says that this host attaches controls to objects "
                      "(no: as a host older than 4.0.9)",
          [](Script& s, const Args& a) {
              a.Expect(1);
              // Both words are checked, because testing for yes alone would take a misspelt word
              // for no.
              if (!a.IsWord(0, "yes") && !a.IsWord(0, "no")) a.Fail();
              s.host().SetAttachSupport(a.IsWord(0, "yes"));
          }}},
        {"handle-text",
         {"\"name\" \"text\"", "what interface access 7 answers for that object name from now on",
          [](Script& s, const Args& a) {
              a.Expect(2);
              // The object name comes first and the answer second; both are read as texts.
              s.host().SetHandleText(a.Get(0, Token::Text), a.Get(1, Token::Text));
          }}},
        {"pick",
         {"\"name\" | cancel", "what the next object pick (interface access 8) answers",
          [](Script& s, const Args& a) {
              a.Expect(1);
              if (a.IsWord(0, "cancel"))
                  s.host().SetPick(std::nullopt);
              else
                  s.host().SetPick(a.Get(0, Token::Text));
          }}},
    });
}

// The messages and notifications the host sends, and ending and starting the run again.
void AddLifeCommands(Script::CommandTable& commands) {
    // The commands differ in how much of an ending the plug-in sees: release-all sends the message
    // and keeps the library, unload sends everything and frees it, and free only frees it. Reload
    // can follow either of the last two.
    commands.insert({
        {"release-all",
         {"", "call nbMessage(2, 0), as the host does when run mode ends",
          [](Script& s, const Args& a) {
              a.Expect(0);
              // A false answer means there was no nbMessage to call. Failing here keeps a script
              // from passing on a message that nobody received.
              if (!s.host().SendMessageCode(nb::kMessageLeavingRunMode))
                  throw core::Error("the plug-in does not export nbMessage");
          }}},
        {"unload",
         {"", "end the run as the host does (notification 3, nbMessage 2) and free the library; the page stays",
          [](Script& s, const Args& a) {
              a.Expect(0);
              // Checked before Unload, so that asking to end a run that is not there is an error
              // of the script. Reload has no such check, as it also serves when nothing is loaded.
              s.host().ExpectLoaded();
              s.host().Unload();
          }}},
        {"reload",
         {"", "unload the plug-in (when loaded), load it again and make the start-up calls",
          [](Script& s, const Args& a) {
              a.Expect(0);
              // The script cannot sensibly go on with no plug-in, so a failed load fails the line.
              if (!s.host().Reload()) throw core::Error("the plug-in did not load again");
          }}},
        {"free",
         {"", "free the library without ending the run (no notification, no nbMessage 2), as a careless "
              "host does; the page and the plug-in's windows stay",
          [](Script& s, const Args& a) {
              a.Expect(0);
              s.host().ExpectLoaded();
              // Takes a path of its own through the host, since Unload would first send the
              // notification and message that this command is meant to leave out.
              s.host().FreeWithoutRelease();
          }}},
        {"exit",
         {"code", "end the process at once with that exit code, releasing nothing",
          [](Script& s, const Args& a) {
              a.Expect(1);
              const int code = a.Integer(0, 0, 255);
              // The script's stream and the C streams buffer separately and ExitProcess does not
              // unwind to flush them, so both are flushed by hand. The process ends with the given
              // code whatever faults were recorded, and the run's report is not written. Windows
              // still tells loaded libraries that the process is detaching.
              s.out().flush();
              std::fflush(nullptr);
              ExitProcess(static_cast<UINT>(code));
          }}},
        {"message",
         {"code", "call nbMessage(code, 0): 1 run mode entered, 2 leaving it, 3 deactivated, 4 activated, "
                  "5 moved or sized, 6 another page, 7 minimized, 8 restored",
          [](Script& s, const Args& a) {
              a.Expect(1);
              // The full range of int is let through, so a script can also send codes the help
              // does not list and see how the plug-in takes them.
              if (!s.host().SendMessageCode(a.Integer(0, INT32_MIN, INT32_MAX)))
                  throw core::Error("the plug-in does not export nbMessage");
          }}},
        {"notify",
         {"page-leave | page-enter | leave-run-mode | resized [\"name\"]",
          "send the object notification to the windows attached to every object (or to the named one)",
          [](Script& s, const Args& a) {
              // The notification word is required and the object's name optional.
              if (a.size() < 1 || a.size() > 2) a.Fail();
              // Static, so the table is built once and the pointer taken into it below stays good
              // for the whole handler.
              static const std::pair<const char*, std::intptr_t> kinds[] = {
                  {"page-leave", nb::kNotifyPageLeave},
                  {"page-enter", nb::kNotifyPageEnter},
                  {"leave-run-mode", nb::kNotifyLeavingRunMode},
                  {"resized", nb::kNotifyResized}};
              const std::intptr_t* which = nullptr;
              // Bound by reference on purpose: &value is then the address of the table's own
              // element. With a copy, the pointer would dangle after the loop step. The words
              // differ, so at most one matches and no break is needed.
              for (const auto& [word, value] : kinds)
                  if (a.IsWord(0, word)) which = &value;
              // The code below dereferences which, so it counts on Fail not returning.
              if (!which) a.Fail();
              if (a.size() == 2) {
                  const std::string& name = a.Get(1, Token::Text);
                  HWND object = s.host().OpenPage().Find(name);
                  // An unknown name must stop here; otherwise the address of a null window would
                  // be passed on as the object to notify.
                  if (!object) throw core::Error("there is no object named " + Quoted(name));
                  s.host().NotifyObjects(*which, &object);
              } else {
                  // Without a second argument NotifyObjects gets no object to narrow it down, and
                  // the notification goes to the windows of every object.
                  s.host().NotifyObjects(*which);
              }
          }}},
    });
}

// The checks on what the plug-in did and holds.
void AddCheckCommands(Script::CommandTable& commands) {
    // A check says nothing when it holds and throws core::Error when it does not, with the value
    // found in the message.
    commands.insert({
        {"expect-result",
         {"true | false", "fail unless the last action returned that",
          [](Script& s, const Args& a) {
              a.Expect(1);
              if (!a.IsWord(0, "true") && !a.IsWord(0, "false")) a.Fail();
              const std::optional<bool>& have = s.host().lastResult();
              // The result is optional, so a script that has run no action gets this message
              // instead of having the gap taken for false.
              if (!have) throw core::Error("no action has run yet");
              // After an action that returned true, "expect-result false" compares true with false
              // and fails, reporting "the last action returned true".
              if (*have != a.IsWord(0, "true"))
                  throw core::Error(std::string("the last action returned ") + (*have ? "true" : "false"));
          }}},
        {"expect-plugin-windows",
         {"count", "fail unless the plug-in has that many windows (top-level, inside objects, message-only)",
          [](Script& s, const Args& a) {
              a.Expect(1);
              // The limits, 0 to 1048576, keep the later cast to size_t from turning a negative
              // count into a huge one.
              const int want = a.Integer(0, 0, 1 << 20);
              // With no library loaded there is no module to search windows for, and the count is
              // taken as 0. So "expect-plugin-windows 0" passes after unload, and also after free,
              // even if windows stayed behind.
              const std::size_t have = s.host().loaded() ? PlugInWindows(s.host().module()).count() : 0;
              if (have != static_cast<std::size_t>(want))
                  throw core::Error("the plug-in has " + std::to_string(have) + " window(s), expected " +
                                    std::to_string(want));
          }}},
        {"expect-live-gdi",
         {"count", "fail unless the plug-in holds that many GDI objects and device contexts it made or borrowed",
          [](Script& s, const Args& a) {
              a.Expect(1);
              const int want = a.Integer(0, 0, 1 << 20);
              // Asks the GDI watch for its count, so the check is about objects the watch has
              // recorded.
              const std::size_t have = s.host().gdi().Live();
              if (have != static_cast<std::size_t>(want)) {
                  std::string reason = "the plug-in holds " + std::to_string(have) + " GDI object(s), expected " +
                                       std::to_string(want);
                  // The bare numbers would not say which object is left over, so the message lists
                  // the live ones, one to an indented line.
                  for (const std::string& line : s.host().gdi().DescribeLive()) reason += "\n  " + line;
                  throw core::Error(reason);
              }
          }}},
        {"expect-live-blocks",
         {"count", "fail unless that many global blocks (host's and plug-in's) are live",
          [](Script& s, const Args& a) {
              a.Expect(1);
              const int want = a.Integer(0, 0, 1 << 30);
              // The host's own blocks are counted with the plug-in's, so a script must allow for
              // those the host holds at this point, such as one made by leak-block.
              const std::size_t have = s.host().blocks().Live();
              if (have != static_cast<std::size_t>(want)) {
                  std::string reason = std::to_string(have) + " global block(s) live, expected " + std::to_string(want);
                  // As for GDI objects, the live blocks are named in the message. The list is
                  // built only on a mismatch.
                  for (const std::string& line : s.host().blocks().DescribeLive()) reason += "\n  " + line;
                  throw core::Error(reason);
              }
          }}},
        {"leak-block",
         {"\"text\"", "make a host block and never free it (shows in the leak report at exit)",
          [](Script& s, const Args& a) {
              a.Expect(1);
              // A live block at the end makes RunReport::Write answer false, so a script using
              // this command is not meant to finish as a clean run.
              s.host().LeakBlock(a.Get(0, Token::Text));
          }}},
        {"catalogue",
         {"", "write the catalogue the plug-in registered",
          [](Script& s, const Args& a) {
              a.Expect(0);
              s.host().PrintCatalogue();
          }}},
    });
}

} // namespace

// Puts the three groups into one table; the command words must be distinct across them.
void AddRunCommands(Script::CommandTable& commands) {
    AddAnswerCommands(commands);
    AddLifeCommands(commands);
    AddCheckCommands(commands);
}

} // namespace vz::host

#pragma once
// Driving a plug-in's modal dialog as an author would. The entry point that shows the dialog runs
// on the host's thread and returns only when the dialog closes; meanwhile a second thread waits
// for the dialog to appear and takes the steps with real input (SendInput), checking what they
// expect on the way.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace vz::host {

struct DialogStep {
    enum Kind {
        Type,          // click into edit field `field` (1: the first in tab order), replace its text by typing `text`
        Press,         // click the button with the caption `text`, or the control with the hint `text`
        Keys,          // press the keys `text` ("enter", "escape", "alt+r", "shift+tab", ...)
        Text,          // type `text` into whatever has the focus
        Close,         // click the caption's close box
        ExpectCaption, // the dialog's caption is `text`
        ExpectField,   // edit field `field` holds `text`
        ExpectLabel,   // a text of the dialog (a label) reads `text`
        ExpectModal,   // the dialog is owned by the window that was active when the call began, which is disabled
        Shot,          // save a screenshot of the dialog as the PNG file `text`
        Wait,          // let `field` milliseconds pass
    };
    Kind kind;
    int field = 0;
    std::string text;
};

// The step as a script writes it, for messages.
std::string Describe(const DialogStep& step);

struct DialogRun {
    bool shown = false;      // a dialog appeared
    std::string caption;     // its caption when it appeared
    std::vector<std::string> problems; // expectations that failed, steps that could not be taken
    int unrecorded = 0;                 // problems whose text found no memory
    bool ok() const noexcept { return problems.empty() && unrecorded == 0; }
};

// Calls `call`, which may show a modal dialog of this thread, and plays the steps into the first
// new window of this thread that appears. A dialog still open when its steps are done is a
// problem: it is then closed (WM_CLOSE) so that the call can return. Each wait (for the dialog to
// appear, and to close) is bounded by `timeout`; a dialog that does not close even then ends the
// process with a message and ExitCode::DialogStuck.
DialogRun RunWithDialog(const std::function<void()>& call, const std::vector<DialogStep>& steps,
                        DWORD timeout = 10000);

} // namespace vz::host

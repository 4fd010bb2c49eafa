/*
 * Plays scripted steps into a modal dialog while the call that opened it keeps the host's thread
 * busy. RunWithDialog notes the windows the thread already has, starts a Driver on a second thread
 * and makes the call. The driver polls for a new window, takes the steps in order and then sees to
 * it that the dialog closes. One event links the two threads: it is set when the call returns or
 * throws. What goes wrong is gathered in the DialogRun, which is read after the driver has
 * finished.
 */
#include "host/dialog_driver.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "desktop/input.hpp"
#include "desktop/text.hpp"
#include "desktop/wait.hpp"
#include "desktop/windows.hpp"
#include "forms/handles.hpp"
#include "host/report.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// A manual-reset event for the length of a run.
forms::KernelHandle NewEvent() noexcept { return forms::KernelHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr)); }

// A tooltip is also a new visible window of the thread and could otherwise be taken for the
// dialog.
bool IsDialogCandidate(HWND w) {
    return IsWindowVisible(w) && IsWindowEnabled(w) && !SameText(ClassOf(w), "tooltips_class32");
}

// Made on the host's thread and run on the input thread. It holds the steps by reference and
// borrows the event handle, so both must outlive it.
class Driver {
public:
    Driver(DWORD thread, HWND hostWindow, std::vector<HWND> before, const std::vector<DialogStep>& steps,
           DWORD timeout, HANDLE returned)
        : thread_(thread), hostWindow_(hostWindow), before_(std::move(before)), steps_(steps), timeout_(timeout),
          returned_(returned) {}

    // Two separate try blocks, so that a throw from Play still leads to EnsureClosed; without that
    // the host's call might never return.
    void Run() noexcept {
        try {
            Play();
        } catch (const std::exception& e) {
            Problem(std::string("the dialog steps failed: ") + e.what());
        } catch (...) {
            Problem("the dialog steps failed");
        }
        try {
            EnsureClosed();
        } catch (...) {
            Problem("the dialog could not be closed");
        }
    }

    // run_ has no lock, so it is to be read only once Run has ended.
    DialogRun& run() noexcept { return run_; }

private:
    void Problem(std::string text) noexcept {
        try {
            run_.problems.push_back(std::move(text));
        } catch (...) {
            ++run_.unrecorded; // no room for the reason, but the run still fails
        }
    }

    // The event is manual-reset, so a successful wait does not use up the signal and later calls
    // see it too. The default wait of 0 merely tests it.
    bool Returned(DWORD wait = 0) const { return WaitForSingleObject(returned_, wait) == WAIT_OBJECT_0; }

    HWND FindDialog() const {
        for (HWND w : ThreadWindows(thread_))
            if (std::find(before_.begin(), before_.end(), w) == before_.end() && IsDialogCandidate(w)) return w;
        return nullptr;
    }

    void Play() {
        // The condition stores the window it finds in dialog_. Returned ends the wait early when
        // the call finishes without showing anything.
        if (!PollUntil([&] { return (dialog_ = FindDialog()) || Returned(); }, timeout_)) {
            Problem("no dialog appeared within " + std::to_string(timeout_) + " ms");
            return;
        }
        // The call is over and showed no dialog, which is a problem only if there were steps to
        // play.
        if (!dialog_) {
            if (!steps_.empty()) Problem("no dialog appeared");
            return;
        }
        run_.shown = true;
        // Kept from this moment because EnsureClosed names the dialog by it if it gets stuck.
        run_.caption = WindowText(dialog_);
        // Input goes to the foreground window: wait for the dialog to get there.
        if (!PollUntil([&] { return GetForegroundWindow() == dialog_; }, 2000)) SetForegroundWindow(dialog_);
        Sleep(100); // let it paint

        for (const DialogStep& step : steps_) {
            // Checked before each step, as an earlier one may have closed or hidden the dialog.
            // The first step that cannot be taken is reported and the rest are dropped.
            if (!IsWindow(dialog_) || !IsWindowVisible(dialog_)) {
                Problem("the dialog closed before the step " + Describe(step));
                return;
            }
            Take(step);
        }
    }

    // A failed step is recorded and the next one is still taken, so one run can report several
    // failed expectations.
    void Take(const DialogStep& step) {
        switch (step.kind) {
        case DialogStep::Type: {
            HWND field = EditField(dialog_, step.field);
            if (!field) return Problem("the dialog has no edit field " + std::to_string(step.field));
            // The click gives the field the focus; the keys then select its line and delete it, so
            // the typed text replaces the old one instead of being inserted into it.
            Click(CentreOf(field));
            PressKeys("home");
            PressKeys("shift+end");
            PressKeys("delete");
            TypeText(step.text);
            return;
        }
        case DialogStep::Press: {
            // The caption is tried first, so a control with this caption wins over another that
            // has it as its hint.
            if (HWND control = ChildWithText(dialog_, step.text)) return Click(CentreOf(control));
            if (auto at = HintedPoint(dialog_, step.text)) return Click(*at);
            return Problem("the dialog has no control named or hinted " + Quoted(step.text));
        }
        case DialogStep::Keys: return PressKeys(step.text);
        case DialogStep::Text: return TypeText(step.text);
        case DialogStep::Close: {
            if (auto at = CloseBoxPoint(dialog_)) return Click(*at);
            return Problem("the dialog has no close box");
        }
        case DialogStep::ExpectCaption: {
            const std::string caption = WindowText(dialog_);
            if (caption != step.text)
                Problem("the dialog's caption is " + Quoted(caption) + ", expected " + Quoted(step.text));
            return;
        }
        case DialogStep::ExpectField: {
            HWND field = EditField(dialog_, step.field);
            if (!field) return Problem("the dialog has no edit field " + std::to_string(step.field));
            const std::string text = WindowText(field);
            if (text != step.text)
                Problem("edit field " + std::to_string(step.field) + " holds " + Excerpt(text, 60) + ", expected " +
                        Excerpt(step.text, 60));
            return;
        }
        case DialogStep::ExpectLabel: {
            // One Static child whose whole text matches is enough.
            for (HWND c : Children(dialog_))
                if (SameText(ClassOf(c), "Static") && WindowText(c) == step.text) return;
            return Problem("the dialog shows no text " + Quoted(step.text));
        }
        case DialogStep::ExpectModal: {
            if (!hostWindow_) return Problem("no window was active when the dialog was opened");
            // Being owned does not make a dialog modal: the owner must also be disabled, which the
            // next check covers.
            if (GetWindow(dialog_, GW_OWNER) != hostWindow_) return Problem("the dialog is not owned by the host's window");
            if (IsWindowEnabled(hostWindow_)) Problem("the host's window takes input while the dialog is open");
            return;
        }
        case DialogStep::Shot: return SaveScreenshot(CaptureWindow(dialog_, 8), step.text);
        case DialogStep::Wait: Sleep(static_cast<DWORD>(step.field)); return;
        }
    }

    // Waits up to timeout_ for the call to return, then asks the dialog to close and allows 3
    // seconds more. With a timeout of 10000 that is about 13 seconds before the process is ended.
    void EnsureClosed() {
        if (!dialog_) return;
        if (Returned(timeout_)) return;
        Problem("the dialog was still open after its steps");
        // Posted rather than sent, so this thread is not held up by a dialog that no longer
        // handles messages.
        PostMessageA(dialog_, WM_CLOSE, 0, 0);
        if (Returned(3000)) return;
        EndProcess(ExitCode::DialogStuck, "the dialog " + Quoted(run_.caption) + " did not close; ending the run");
    }

    DWORD thread_;
    HWND hostWindow_;
    std::vector<HWND> before_;
    const std::vector<DialogStep>& steps_;
    DWORD timeout_;
    HANDLE returned_;
    HWND dialog_ = nullptr;
    DialogRun run_;
};

} // namespace

std::string Describe(const DialogStep& step) {
    switch (step.kind) {
    case DialogStep::Type: return "type " + std::to_string(step.field) + " " + Quoted(step.text);
    case DialogStep::Press: return "press " + Quoted(step.text);
    case DialogStep::Keys: return "keys " + step.text;
    case DialogStep::Text: return "text " + Quoted(step.text);
    case DialogStep::ExpectModal: return "expect-modal";
    case DialogStep::Close: return "close";
    case DialogStep::ExpectCaption: return "expect-caption " + Quoted(step.text);
    case DialogStep::ExpectField: return "expect-field " + std::to_string(step.field) + " " + Quoted(step.text);
    case DialogStep::ExpectLabel: return "expect-label " + Quoted(step.text);
    case DialogStep::Shot: return "shot " + Quoted(step.text);
    case DialogStep::Wait: return "wait " + std::to_string(step.field);
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "?";
}

DialogRun RunWithDialog(const std::function<void()>& call, const std::vector<DialogStep>& steps, DWORD timeout) {
    const forms::KernelHandle returned = NewEvent();
    if (!returned) throw std::runtime_error("cannot create an event");
    // These are read here, before the call and on the host's thread: the input thread has another
    // id and its own active window, and a list taken later could already contain the dialog.
    Driver driver(GetCurrentThreadId(), GetActiveWindow(), ThreadWindows(GetCurrentThreadId()), steps, timeout,
                  returned.get());
    {
        // However the call ends, the driver learns of it and finishes before the run is read.
        InputThread thread([&driver] { driver.Run(); });
        // Declared after the thread so that it is destroyed first: the event is set before the
        // thread object goes, also when call throws. In the reverse order the driver would be
        // waiting for a call that is already over.
        struct Returned {
            HANDLE event;
            ~Returned() { SetEvent(event); }
        } returnedOnExit{returned.get()};
        call();
    }
    // Skipped when call throws: the exception passes on to the caller and the DialogRun is lost.
    return std::move(driver.run());
}

} // namespace vz::host

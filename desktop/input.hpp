#pragma once
// Synthesised input through SendInput, as the system delivers a person's, also fed from a second
// thread while the UI thread runs the loops it starts. Coordinates are screen pixels, as a point or
// as x and y.
//
// Under Wine with managed windows (its default) a window manager moves and sizes the windows, and
// it follows the X server's pointer, which SendInput never reaches: there the buttons and pointer
// moves go through the X server instead (Debian's xdotool, when it is installed). The wheel and
// keys, which the window manager leaves to the window, stay SendInput's: keys go to the window
// that has the focus in Win32, as the tests give it.
#include <windows.h>

#include <exception>
#include <functional>
#include <string_view>
#include <thread>

#include "forms/handles.hpp"

namespace vz::desktop {

// How long the system takes to deliver synthesised input to the window it is meant for; each
// call below that sends input waits this long afterwards.
inline constexpr DWORD kInputSettle = 30;

// The mouse event for a point, in the absolute coordinates SendInput takes (0..65535 across the
// primary screen), with `flags` besides MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE.
INPUT MouseInputAt(POINT at, DWORD flags = 0) noexcept;
// A key going down or up, with its scan code.
INPUT KeyInput(WORD virtualKey, bool up) noexcept;

// Whether buttons and pointer moves go through the X server (see above).
bool InputThroughX() noexcept;
// Runs Debian's xdotool under Wine with `commands` (its command line after the program's name,
// without double quotes) and waits until it has ended, so that the X server has the input.
// Throws vz::core::Error when it cannot be run or does not end within 10 s.
void RunXdotool(const std::string& commands);

void MouseMoveTo(POINT at);
void MouseDown(POINT at, bool right = false);
void MouseUp(POINT at, bool right = false);
// Turns the wheel with the pointer there: WHEEL_DELTA (120) a notch, positive away from the user.
void MouseWheel(POINT at, int delta);
inline void MouseMoveTo(int x, int y) { MouseMoveTo(POINT{x, y}); }
inline void MouseDown(int x, int y, bool right = false) { MouseDown(POINT{x, y}, right); }
inline void MouseUp(int x, int y, bool right = false) { MouseUp(POINT{x, y}, right); }
inline void MouseWheel(int x, int y, int delta) { MouseWheel(POINT{x, y}, delta); }
// Moves there, then presses and lets go of the left button.
void Click(POINT at);
// Moves there, then presses and lets go of the left button back to back, as a touchpad's tap
// gives: the release is on its way before the press is handled.
void Tap(POINT at);
// Moves through `steps` even steps from `from` to `to`, from step `firstStep` on.
void MouseAlong(POINT from, POINT to, int steps, int firstStep = 1);

// Presses and lets go of one key.
void KeyPress(WORD virtualKey);
// A key with modifiers, written as a person names it: "enter", "shift+tab", "alt+r", "shift+end",
// "alt+f4", ...; the key itself as desktop/keys.hpp's KeyCode names it.
// Throws vz::core::Error for a name it does not know.
void PressKeys(std::string_view keys);
// Types the text character by character (Unicode key events, so any character).
void TypeText(std::string_view text);
// Brings the window to the foreground with the focus, so that keys go to it, and waits (a few seconds
// at most, this thread's messages handled) until it keeps the focus. From the window's own thread.
void Focus(HWND window);

// The exit code of a program that let an input failure go unjoined.
inline constexpr UINT kInputFailedUnjoined = 1;

// Runs input on a second thread while the thread that made it (the UI thread) handles its
// messages, and with them whatever modal loop the input starts (the system's move loop, a menu,
// a dialog).
class InputThread {
public:
    using Work = std::function<void(InputThread&)>;

    // Starts `work` at once. When `returnLimit` is given, the UI thread must be back in Join (out
    // of every loop the input started) within that time after the work ends; if it is not,
    // `onStuck` runs on the second thread, which waits for nothing else.
    explicit InputThread(Work work, DWORD returnLimit = INFINITE, std::function<void()> onStuck = {});
    explicit InputThread(std::function<void()> work) : InputThread(Work([work = std::move(work)](InputThread&) { work(); })) {}
    // Joins. A failure of the work that nobody joined ends the program with the message and
    // kInputFailedUnjoined, so that it cannot pass for success; while an exception of the UI
    // thread is on its way (which then tells of the run's failure) it is only written out.
    ~InputThread();
    InputThread(const InputThread&) = delete;
    InputThread& operator=(const InputThread&) = delete;

    // Waits for the work to end while handling this thread's messages, then throws the first
    // failure of the work or of a step it ran here, if any (once).
    void Join();

    // From the work: runs `step` on the UI thread and waits for it (within `limit`; throws
    // vz::core::Error after that). A failure of the step is kept for Join, and the work goes on,
    // so that the input it started (a button held down) is ended all the same.
    void OnUiThread(const std::function<void()>& step, DWORD limit);

private:
    static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    void Keep(std::exception_ptr failure) noexcept;
    void Wait() noexcept;

    forms::KernelHandle done_, back_, stepDone_;
    HWND window_ = nullptr; // takes the steps on the UI thread, also inside a modal loop
    const std::function<void()>* step_ = nullptr;
    std::exception_ptr failure_; // written by one thread at a time: the work, or the UI thread while the work waits
    bool joined_ = false;
    std::thread thread_;
};

} // namespace vz::desktop

#pragma once
// What the desktop tests share under Wine: a watchdog that ends a hung test, message pumps with a
// deadline, real mouse and key input (nbhost's own, host/input.hpp), input from a second thread,
// windows of known pixels, screen reads and screenshots saved as PNG files (host/screen.hpp).
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/pixel_view.hpp"
#include "forms/handles.hpp"
#include "host/desktop.hpp"
#include "host/input.hpp"

namespace vz::test {

// Ends the whole test program with a message when a test does not finish in time: a move loop
// or menu loop that never sees its release would otherwise hang the run until CTest kills it.
class Watchdog {
public:
    explicit Watchdog(DWORD milliseconds, std::string what = "test");
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    forms::KernelHandle done_;
    std::thread thread_;
};

// Synthesised input, as the system delivers a person's (host/input.hpp, in screen pixels).
inline void MouseMoveTo(int x, int y) { host::MouseMoveTo({x, y}); }
inline void MouseDown(int x, int y, bool right = false) { host::MouseDown({x, y}, right); }
inline void MouseUp(int x, int y, bool right = false) { host::MouseUp({x, y}, right); }
// Turns the wheel with the pointer at (x, y): WHEEL_DELTA (120) a notch, positive away from the
// user.
inline void MouseWheel(int x, int y, int delta) { host::MouseWheel({x, y}, delta); }
using host::Focus;
using host::KeyPress;
// A window's rectangle on the screen, and its centre (host/desktop.hpp).
using host::CentreOf;
using host::WindowRect;

// Runs a script on a second thread: the thread that owns the windows is then free to sit in a
// modal loop (the system's move loop, a menu) while the script feeds it input. Join waits for
// the script while pumping this thread's messages, and throws what the script threw.
using InputScript = host::InputThread;

// Handles the messages waiting in this thread's queue.
void PumpPending();
// Handles this thread's messages for the given time.
void PumpFor(DWORD milliseconds);
// Handles messages until `done` holds or the time runs out; the result is the last `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 3000);

// A window that paints a fixed 24-bit picture: the known pixels under a lens. By default a plain
// top-most window that never takes the focus; as a page, an ordinary window with a caption, as a
// host's page is, shown active, whose client area shows the picture.
class PatternWindow {
public:
    enum class Kind { OnTop, Page };
    // pixels: width * height * 3 bytes, blue, green, red, top row first; left, top, width and
    // height are those of the picture on the screen (of a page's client area).
    PatternWindow(int left, int top, int width, int height, std::vector<std::uint8_t> pixels,
                  Kind kind = Kind::OnTop);
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    HWND window() const { return window_; }
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel painted at pattern coordinates (x, y): blue, green, red.
    const std::uint8_t* at(int x, int y) const { return &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3]; }
    core::PixelView24 view() {
        return {pixels_.data(), width_, height_, static_cast<std::ptrdiff_t>(width_) * 3};
    }
    // Paints other pixels (of the same size) from now on, at once.
    void Repaint(std::vector<std::uint8_t> pixels);

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) noexcept;
    int left_, top_, width_, height_;
    std::vector<std::uint8_t> pixels_;
    HWND window_ = nullptr;
};

// A pattern window of another process: pattern_process (beside the running program) with the test
// pattern at the given place, as a page when asked; closed at the end.
class OtherProcess {
public:
    OtherProcess(int left, int top, int width, int height, PatternWindow::Kind kind = PatternWindow::Kind::OnTop);
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    HWND window = nullptr; // none when it did not show

private:
    static BOOL CALLBACK Find(HWND w, LPARAM self) noexcept;
    PROCESS_INFORMATION pi_{};
};

// A pattern of distinct colours that shows any shift, flip or wrong scale of a capture.
std::vector<std::uint8_t> TestPattern(int width, int height);

// A calm chart for people to look at: a soft gradient, a grid every 32 pixels, a diagonal.
std::vector<std::uint8_t> ChartPattern(int width, int height);

// The screen's pixels in a rectangle, 24-bit blue, green, red, top row first.
std::vector<std::uint8_t> ReadScreen(int left, int top, int width, int height);

// Writes 24-bit blue, green, red pixels as a PNG file (RGB, 8 bits).
void WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& bgr);

// Where screenshots go: a file in the build folder.
std::string ShotPath(const std::string& name);
// The whole screen saved as a PNG file in the build folder; returns its path. Throws when the
// screen cannot be read or the file written.
std::string SaveScreenshot(const std::string& name);

} // namespace vz::test

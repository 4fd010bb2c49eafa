// A second process with a pattern window: `pattern_process left top width height [page]` shows the
// test pattern there (in an ordinary window with a caption when "page" follows) and runs until the
// window is closed (WM_CLOSE) or a minute has passed. Each press of the left button on it is told
// in its title, "pressed N at X Y" (the count, and the point in its client area), and marked on the
// picture with a black square around a white dot, so the screen shows where it arrived.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/support/desktop.hpp"

namespace {

vz::test::PatternWindow* Pattern = nullptr;
WNDPROC PatternProc = nullptr;
int Presses = 0;

// The pattern with a mark at (x, y): black 11 x 11, white 3 x 3 in its middle.
std::vector<std::uint8_t> Marked(int x, int y) {
    const int width = Pattern->width(), height = Pattern->height();
    std::vector<std::uint8_t> pixels(Pattern->at(0, 0), Pattern->at(0, 0) + std::size_t(width) * height * 3);
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            const std::uint8_t shade = std::max(std::abs(dx), std::abs(dy)) <= 1 ? 255 : 0;
            std::memset(&pixels[(std::size_t(py) * width + px) * 3], shade, 3);
        }
    return pixels;
}

LRESULT CALLBACK Reporting(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_LBUTTONDOWN) {
        const int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
        const std::string title =
            "pressed " + std::to_string(++Presses) + " at " + std::to_string(x) + " " + std::to_string(y);
        SetWindowTextA(window, title.c_str());
        Pattern->Repaint(Marked(x, y));
    }
    return CallWindowProcA(PatternProc, window, msg, wp, lp);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "page") == 0)) {
        std::fprintf(stderr, "usage: pattern_process left top width height [page]\n");
        return 2;
    }
    const int left = std::atoi(argv[1]), top = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    vz::test::PatternWindow pattern(left, top, width, height, vz::test::TestPattern(width, height),
                                    argc == 6 ? vz::test::PatternWindow::Kind::Page
                                              : vz::test::PatternWindow::Kind::OnTop);
    const HWND window = pattern.window();
    Pattern = &pattern;
    PatternProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Reporting)));
    vz::test::PumpUntil([&] { return !IsWindow(window); }, 60000);
    return 0;
}

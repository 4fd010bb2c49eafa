// A second process with a pattern window: `pattern_process left top width height` shows the test
// pattern there and runs until the window is closed (WM_CLOSE) or a minute has passed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tests/wine/support/desktop.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: pattern_process left top width height\n");
        return 2;
    }
    const int left = std::atoi(argv[1]), top = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    vz::test::PatternWindow pattern(left, top, width, height, vz::test::TestPattern(width, height));
    const HWND window = pattern.window();
    vz::test::PumpUntil([&] { return !IsWindow(window); }, 60000);
    return 0;
}

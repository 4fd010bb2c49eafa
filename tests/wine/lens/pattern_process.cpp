// A second process with a pattern window: `pattern_process left top width height [page]` shows the
// test pattern there (in an ordinary window with a caption when "page" follows) and runs until the
// window is closed (WM_CLOSE) or a minute has passed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/wine/support/desktop.hpp"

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
    vz::test::PumpUntil([&] { return !IsWindow(window); }, 60000);
    return 0;
}

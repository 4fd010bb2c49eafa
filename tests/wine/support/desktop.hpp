#pragma once
// What the desktop tests add to the desktop library (desktop/): where their screenshots go. The
// library's names (input, input threads, pumps, the watchdog, pattern windows, screen reads) are
// the tests' own too, so a test writes test::PumpFor as it writes test::SaveScreenshot.
#include <string>

#include "desktop/input.hpp"
#include "desktop/pattern_window.hpp"
#include "desktop/screen.hpp"
#include "desktop/wait.hpp"
#include "desktop/windows.hpp"

namespace vz::test {

using namespace vz::desktop;

// Where screenshots go: a file in the build's artefacts folder.
inline std::string ShotPath(const std::string& name) { return std::string(VZ_ARTEFACTS_DIR) + "/" + name; }

// The whole screen saved as a PNG file there; returns its path. Throws when the screen cannot be
// read or the file written.
inline std::string SaveScreenshot(const std::string& name) {
    const std::string path = ShotPath(name);
    WritePng(path, ReadScreen());
    return path;
}

} // namespace vz::test

#pragma once
// The scenarios the matrix runs, each a short run through the plug-in's real entry points and
// window procedures, and what every run of them is held to.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/wine/faults/harness.hpp"
#include "tests/wine/faults/seam.hpp"

namespace vz::faults {

enum class Scenario {
    Capture,   // attach, open at zoom 4, ticks still and moving, a resize, zoom by menu and wheel, close, message 2
    Thumbnail, // the same on the composition path (the double, composition on), closed with Escape
    Dialogs,   // each property dialog with the picker, cancelled and confirmed, and the about box
    Unload,    // the host frees the library with the lens open, loads it again and releases it
};
bool ParseScenario(const std::string& name, Scenario& scenario);
const char* NameOf(Scenario scenario);

// What a run without a failure pushed: for each state of the lens (its rectangle, the size the
// push gave it and the area it captured), the pictures it showed.
struct Reference {
    std::map<std::string, std::set<std::uint64_t>> pictures;
    bool recording = false;
};

struct RunResult {
    std::vector<std::string> problems;   // each a step and what went wrong there
    std::vector<std::string> leaks;      // what the plug-in still held after it was freed
    bool recovered = true;               // the runs' last part, without the failure, worked as usual
    bool wrongReport = false;            // an action reported success it did not have, or a wrong text
    Strike strike;
    std::vector<unsigned> bodyCalls;     // each function's calls before the run's last part
    std::vector<std::string> reports;    // boundary reports and message boxes after the failure
};

// When set, the first tick after the failure that shows the lens right saves the screen there
// (a file name in the artefacts folder), for a person to look at; it is cleared then.
extern std::string ScreenshotAfterFailure;

// One run of the scenario, with whatever failure is armed. The page stays from run to run.
RunResult RunScenario(Scenario scenario, Page& page, const std::string& pluginPath, Reference& reference);

} // namespace vz::faults

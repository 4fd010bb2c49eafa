#pragma once
// Every push of the lens's picture, as the window manager receives it: a wrapper put in the
// system-function table's UpdateLayeredWindow entry records each call and passes it on (or refuses it). A test
// program has one record; a fixture starts and ends the watch.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace vz::test {

struct Push {
    HWND window = nullptr;
    bool movesWindow = true;
    SIZE size{};
    POINT source{-1, -1};
    COLORREF key = 0;
    BLENDFUNCTION blend{};
    DWORD flags = 0;
    int scale = 0;                     // the lens's zoom at the push
    int width = 0, height = 0;         // of the bitmap pushed, when recording its pixels
    std::vector<std::uint8_t> pixels;  // its 32-bit pixels, when recording them
};

// The record, oldest first.
extern std::vector<Push> Pushes;
// Whether each push's pixels are copied into the record.
extern bool RecordPixels;
// The system refuses every push (recorded all the same): the window keeps its last picture.
extern bool RefusePushes;

// Clears the record and the two switches and puts the wrapper in place; false when USER32 has no
// UpdateLayeredWindow to pass the pushes on to.
bool WatchPushes();
// Puts back the entry the wrapper stood in for (nothing when no watch is on).
void StopWatchingPushes();

// The wrapper itself, for a test that takes the entry away and then gives the wrapper back.
BOOL WINAPI WatchPush(HWND window, HDC dst, POINT* position, SIZE* size, HDC src, POINT* srcPos, COLORREF key,
                      BLENDFUNCTION* blend, DWORD flags);

} // namespace vz::test

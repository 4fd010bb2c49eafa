#pragma once
// What the lens's tests share: their fixture, and the input and the artwork that several of their
// subjects use. The tests (test_lens_*.cpp, a file for each subject) run the magnifier component
// and the lens window under Wine, against the real window code and real input: the system's move
// and size loops, real menus, real keys. Every push to the window manager is watched through a
// wrapper around UpdateLayeredWindow.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/compose.hpp"
#include "core/geometry.hpp"
#include "core/png.hpp"
#include "forms/dib.hpp"
#include "forms/handles.hpp"
#include "magnifier/ac_magn.hpp"
#include "desktop/menus.hpp"
#include "tests/wine/support/desktop.hpp"
#include "tests/wine/support/magnifier_fixture.hpp"
#include "tests/wine/support/pushes.hpp"

namespace vz::magnifier {

using desktop::InputThread;
using test::MouseDown;
using test::MouseMoveTo;
using test::MouseUp;
using test::PumpFor;
using test::Push;
using test::Pushes;
using test::PumpUntil;
using test::RecordPixels;
using test::RefusePushes;
using test::WindowRect;

// ---- fixture: one magnifier A (and B where two are needed), every push watched

class Lens : public test::MagnifierTest {
protected:
    explicit Lens(DWORD limit = 30000) : MagnifierTest(limit) {}

    std::size_t PushesFor(std::int16_t scale) const {
        return static_cast<std::size_t>(
            std::count_if(Pushes.begin(), Pushes.end(), [&](const Push& p) { return p.scale == scale; }));
    }
};

// ---- input and artwork that several subjects share

// Chooses a menu item of the menu being tracked, with the mouse, from the script thread.
inline void ChooseMenuItem(int index) {
    const desktop::OpenMenu open = desktop::WaitForMenu(2000);
    if (open.window) desktop::ClickMenuItem(open.menu, index);
}

// Right-clicks at a screen point from the script thread.
inline void RightClick(int x, int y) { desktop::RightClick({x, y}); }

// Turns the wheel over the point (x, y), one turn after the other, from the script thread.
inline void TurnWheel(int x, int y, std::initializer_list<int> turns) {
    InputThread script([&] {
        MouseMoveTo(x, y);
        for (int delta : turns) test::MouseWheel(x, y, delta);
    });
    script.Join();
    PumpFor(30);
}

// A left-button drag from one screen point to another in steps, then the release.
inline void Drag(POINT from, POINT to, int steps = 6) {
    MouseMoveTo(from.x, from.y);
    MouseDown(from.x, from.y);
    for (int i = 1; i <= steps; ++i)
        MouseMoveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    MouseUp(to.x, to.y);
}

// The frame artwork as the lens decodes it, from this program's own resource.
inline core::Image Frame() {
    HRSRC r = FindResourceA(nullptr, "MAGN", MAKEINTRESOURCEA(10));
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, r)));
    core::Image image = core::DecodePng({bytes, SizeofResource(nullptr, r)});
    core::ZeroTransparentPixels(image.view());
    return image;
}

} // namespace vz::magnifier

// Resource owners and what the layer counts: nothing leaks over many cycles, DIB sections are
// top-down pixel views that GDI draws into, timers tick and stop, optional DLLs come only from
// the system directory.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/error.hpp"
#include "forms/dib.hpp"
#include "forms/form.hpp"
#include "forms/handles.hpp"
#include "forms/menus.hpp"
#include "forms/timer.hpp"
#include "tests/wine/forms/forms_support.hpp"

using namespace vz::forms;
namespace t = vz::test;

namespace {

LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, code, wParam, lParam); }
void CALLBACK IgnoreEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {}

// The ids of the WM_TIMER messages `window` gets within `milliseconds` (taken from the queue).
std::set<UINT_PTR> TimerIdsWithin(HWND window, DWORD milliseconds) {
    std::set<UINT_PTR> ids;
    const DWORD begin = GetTickCount();
    while (GetTickCount() - begin < milliseconds) {
        MSG msg;
        while (PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE)) ids.insert(msg.wParam);
        Sleep(5);
    }
    return ids;
}

} // namespace

TEST(FormsResources, OwnersReleaseWhatTheyHoldAndTheCountsComeBack) {
    t::Watchdog watchdog(60000);
    const LiveCounts start = CountLive();

    // Each owner really gives its object back to the system, and the count follows.
    HBRUSH brushHandle;
    {
        Brush brush(CreateSolidBrush(RGB(1, 2, 3)));
        brushHandle = brush.get();
        EXPECT_EQ(GetObjectType(brushHandle), static_cast<DWORD>(OBJ_BRUSH));
        EXPECT_EQ(CountLive().gdiObjects, start.gdiObjects + 1);
        Brush moved = std::move(brush);
        EXPECT_FALSE(brush);
        EXPECT_EQ(CountLive().gdiObjects, start.gdiObjects + 1);
    }
    EXPECT_EQ(GetObjectType(brushHandle), 0u);
    HDC memoryHandle;
    {
        MemoryDC dc(nullptr);
        memoryHandle = dc.get();
        EXPECT_EQ(GetObjectType(memoryHandle), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_EQ(GetObjectType(memoryHandle), 0u);
    {
        ScopedWindowsHook hook(SetWindowsHookExA(WH_CALLWNDPROC, PassOn, nullptr, GetCurrentThreadId()));
        const ScopedWinEventHook events(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                                        IgnoreEvent, 0, 0, WINEVENT_OUTOFCONTEXT));
        ASSERT_TRUE(hook);
        ASSERT_TRUE(events);
        EXPECT_EQ(CountLive().hooks, start.hooks + 2);
        hook.reset();
        EXPECT_EQ(CountLive().hooks, start.hooks + 1);
    }
    EXPECT_EQ(CountLive(), start);

    // Many cycles of everything a lens does in its life.
    for (int i = 0; i < 1000; ++i) {
        Dib24 capture(150 + i % 7, 150);
        Dib32 lens(200, 200 + i % 5);
        lens.Resize(250, 250);
        ClientDC screen;
        BitBlt(capture.dc(), 0, 0, capture.width(), capture.height(), screen.get(), 0, 0, SRCCOPY);
        Pen pen(CreatePen(PS_SOLID, 1, RGB(i & 255, 0, 0)));
        Font font(CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif"));
        Region region(CreateRectRgn(0, 0, 10, 10));
        {
            SelectScope select(lens.dc(), pen.get());
            MoveToEx(lens.dc(), 0, 0, nullptr);
            LineTo(lens.dc(), 10, 10);
        }
        MenuHandle menu(CreatePopupMenu());
        if (i % 50 == 0) {
            auto form = MakeOwned<TForm>(nullptr, TForm::CreateNew);
            form->SetBorderStyle(bsNone);
            form->SetBounds(10, 10, 100, 100);
            new TLabel(form.get());
            new TTimer(form.get());
            form->Show();
            t::PumpPending(); // paints: BeginPaint, a brush and a font per paint
        }
    }
    t::PumpPending();
    EXPECT_EQ(CountLive(), start);
}

TEST(FormsResources, DibSectionsAreTopDownViewsThatGdiDrawsInto) {
    Dib32 dib(5, 3);
    ASSERT_FALSE(dib.empty());
    auto view = dib.view();
    EXPECT_EQ(view.width, 5);
    EXPECT_EQ(view.height, 3);
    EXPECT_EQ(view.stride, 20);
    EXPECT_EQ(view.at(4, 2)[0] + view.at(4, 2)[3], 0); // new pixels are zero

    // Row 0 of the view is the top row that GDI sees; bytes are blue, green, red.
    view.at(1, 0)[0] = 0x30;
    view.at(1, 0)[1] = 0x20;
    view.at(1, 0)[2] = 0x10;
    EXPECT_EQ(GetPixel(dib.dc(), 1, 0), RGB(0x10, 0x20, 0x30));
    SetPixel(dib.dc(), 3, 2, RGB(0xAA, 0xBB, 0xCC));
    GdiFlush();
    EXPECT_EQ(view.at(3, 2)[0], 0xCC);
    EXPECT_EQ(view.at(3, 2)[2], 0xAA);

    // 24-bit rows are padded to four bytes.
    Dib24 capture(3, 2);
    EXPECT_EQ(capture.stride(), 12);
    SetPixel(capture.dc(), 2, 1, RGB(1, 2, 3));
    GdiFlush();
    EXPECT_EQ(capture.view().at(2, 1)[0], 3);
    EXPECT_EQ(capture.view().at(2, 1)[2], 1);

    // Resizing to the same size keeps the pixels; another size starts from zero.
    const HBITMAP before = dib.bitmap();
    dib.Resize(5, 3);
    EXPECT_EQ(dib.bitmap(), before);
    EXPECT_EQ(dib.view().at(1, 0)[1], 0x20);
    dib.Resize(800, 800);
    EXPECT_EQ(dib.width(), 800);
    EXPECT_EQ(dib.view().at(1, 0)[1], 0);
    EXPECT_EQ(GetObjectType(before), 0u);

    EXPECT_THROW(Dib32(0, 10), vz::core::Error);
    EXPECT_THROW(dib.Resize(-1, 5), vz::core::Error);
    EXPECT_TRUE(dib.empty()); // a failed resize leaves it empty, not half made
}

TEST(FormsResources, TimersTickWhileEnabledAndStopWithTheirOwner) {
    t::Watchdog watchdog(20000);
    const LiveCounts start = CountLive();
    auto owner = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    auto* timer = new TTimer(owner.get());
    EXPECT_EQ(timer->Interval(), 1000u);
    EXPECT_TRUE(timer->Enabled());
    timer->SetEnabled(false);
    EXPECT_FALSE(timer->Running());
    timer->SetInterval(20);
    int ticks = 0;
    timer->OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, timer);
        ++ticks;
    };
    t::PumpFor(100);
    EXPECT_EQ(ticks, 0);

    timer->SetEnabled(true);
    EXPECT_TRUE(timer->Running());
    const DWORD begin = GetTickCount();
    EXPECT_TRUE(t::PumpUntil([&] { return ticks >= 10; }));
    EXPECT_GE(GetTickCount() - begin, 150u); // 20 ms apart, not all at once

    timer->SetInterval(0);
    EXPECT_FALSE(timer->Running());
    timer->SetInterval(20);
    EXPECT_TRUE(timer->Running());
    EXPECT_EQ(CountLive().timers, start.timers + 1);
    owner.reset();
    EXPECT_EQ(CountLive(), start);
    const int after = ticks;
    t::PumpFor(100);
    EXPECT_EQ(ticks, after);
}

// A timer started again under its window and id replaces the one that ran (SetTimer's rule), so
// assigning it over the old owner must not kill it; one of another id stops the old one.
TEST(FormsResources, ATimerStartedAgainUnderItsIdKeepsTicking) {
    t::Watchdog watchdog(20000);
    const LiveCounts start = CountLive();
    const UniqueWindow window(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    WindowTimer timer(window.get(), 7, 10);
    timer = WindowTimer(window.get(), 7, 10);
    EXPECT_TRUE(timer.running());
    EXPECT_EQ(CountLive().timers, start.timers + 1);
    EXPECT_EQ(TimerIdsWithin(window.get(), 200), std::set<UINT_PTR>{7});

    timer = WindowTimer(window.get(), 8, 10);
    EXPECT_EQ(CountLive().timers, start.timers + 1);
    TimerIdsWithin(window.get(), 30); // what was queued before the switch
    EXPECT_EQ(TimerIdsWithin(window.get(), 200), std::set<UINT_PTR>{8});
    timer.reset();
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(CountLive(), start);
    EXPECT_TRUE(TimerIdsWithin(window.get(), 100).empty());
}

TEST(FormsResources, OptionalDllsComeFromTheSystemDirectoryOnly) {
    const LiveCounts start = CountLive();
    {
        // Beside the program, but not in the system directory.
        Module beside = Module::Load("forms_fixture.dll");
        EXPECT_TRUE(beside);
        EXPECT_FALSE(Module::LoadSystem("forms_fixture.dll"));
        // A name too long for any path in the system directory: nothing is loaded or overrun.
        const Module tooLong = Module::LoadSystem(std::string(MAX_PATH, 'a') + ".dll");
        const DWORD error = GetLastError();
        EXPECT_FALSE(tooLong);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));

        Module dwm = Module::LoadSystem("DWMAPI.DLL");
        ASSERT_TRUE(dwm);
        char path[MAX_PATH] = {};
        GetModuleFileNameA(dwm.get(), path, MAX_PATH);
        char system[MAX_PATH] = {};
        GetSystemDirectoryA(system, MAX_PATH);
        EXPECT_EQ(_strnicmp(path, system, strlen(system)), 0) << path;
        using IsEnabled = HRESULT(WINAPI*)(BOOL*);
        EXPECT_TRUE(dwm.Proc<IsEnabled>("DwmIsCompositionEnabled"));
        EXPECT_FALSE(dwm.Proc<IsEnabled>("NoSuchFunction"));
        EXPECT_EQ(CountLive().modules, start.modules + 2);
    }
    EXPECT_EQ(CountLive(), start);
    EXPECT_FALSE(GetModuleHandleA("forms_fixture.dll"));
}

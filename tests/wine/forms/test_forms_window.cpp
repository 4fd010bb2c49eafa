// The window base and the component model: classes that come and go with their windows and
// with the module, failures caught at the window procedure, owners that free what they own,
// and objects freed from inside their own handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "forms/form.hpp"
#include "forms/handles.hpp"
#include "forms/timer.hpp"
#include "tests/wine/forms/forms_support.hpp"

using namespace vz::forms;
using vz::test::PumpFor;
using vz::test::PumpUntil;
using vz::test::Watchdog;

namespace {

bool ClassExists(HINSTANCE module, const char* name) {
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    return GetClassInfoExA(module, name, &info) != 0;
}

// Records what happens to it, in a log the test keeps.
class Recorder : public TComponent {
public:
    Recorder(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), log_(log) {
        Name = std::move(name);
    }
    ~Recorder() override { log_.push_back("~" + Name); }
    void Loaded() override {
        log_.push_back("loaded " + Name);
        TComponent::Loaded();
    }

private:
    std::vector<std::string>& log_;
};

// A designed form, in the shape every form class of the plug-in has.
class DesignedForm : public TForm {
public:
    DesignedForm(TComponent* owner, std::vector<std::string>& log) : TForm(owner), log_(log) {
        log_.push_back(std::string("design loading: ") + (ComponentState().contains(csLoading) ? "yes" : "no"));
        part = new Recorder(this, "part", log);
        log_.push_back(std::string("part loading: ") + (part->ComponentState().contains(csLoading) ? "yes" : "no"));
        SetBorderStyle(bsNone);
        SetBounds(100, 100, 160, 120);
        Loaded();
    }
    ~DesignedForm() override { log_.push_back("~form"); }

    Recorder* part;
    bool sawCreatingAtCreate = false;
    int throwOn = 0;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CREATE) sawCreatingAtCreate = ControlState().contains(csCreating);
        if (throwOn != 0 && msg == static_cast<UINT>(throwOn)) throw vz::core::Error("handler failed on purpose");
        return TForm::WndProc(msg, wParam, lParam);
    }

private:
    std::vector<std::string>& log_;
};

} // namespace

TEST(FormsWindow, ClassesAreRegisteredOnThisModuleWhileTheirWindowsLive) {
    const HINSTANCE module = ThisModule();
    EXPECT_EQ(module, GetModuleHandleA(nullptr)); // linked into the test program: its image
    EXPECT_FALSE(ClassExists(module, "VizornoForm"));
    {
        std::vector<std::string> log;
        auto form = MakeOwned<DesignedForm>(nullptr, log);
        HWND window = form->Handle();
        ASSERT_TRUE(window);
        char name[64] = {};
        GetClassNameA(window, name, sizeof name);
        EXPECT_STREQ(name, "VizornoForm");
        EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)), module);
        EXPECT_TRUE(ClassExists(module, "VizornoForm"));
        EXPECT_EQ(Window::FromHandle(window), static_cast<Window*>(form.get()));
        EXPECT_EQ(CountLive().windows, 1);

        // A second window of the class keeps it registered when the first goes.
        auto other = MakeOwned<TForm>(nullptr, TForm::CreateNew);
        other->Handle();
        form.reset();
        EXPECT_TRUE(ClassExists(module, "VizornoForm"));
        EXPECT_EQ(CountLive().windows, 1);
    }
    EXPECT_FALSE(ClassExists(module, "VizornoForm"));
    EXPECT_FALSE(ClassRegistered("VizornoForm"));
    EXPECT_EQ(CountLive().windows, 0);
}

TEST(FormsWindow, DesignStatesLoadingAndCreatingHandle) {
    std::vector<std::string> log;
    auto form = MakeOwned<DesignedForm>(nullptr, log);
    EXPECT_EQ(log, (std::vector<std::string>{"design loading: yes", "part loading: yes", "loaded part"}));
    EXPECT_FALSE(form->ComponentState().contains(csLoading));
    EXPECT_FALSE(form->part->ComponentState().contains(csLoading));
    EXPECT_FALSE(form->HandleAllocated()); // created on demand only
    form->Handle();
    EXPECT_TRUE(form->sawCreatingAtCreate);
    EXPECT_FALSE(form->ControlState().contains(csCreating));

    auto plain = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    EXPECT_FALSE(plain->ComponentState().contains(csLoading));
}

TEST(FormsWindow, AFailingHandlerAnswersZeroAndIsReported) {
    std::vector<std::string> log;
    auto form = MakeOwned<DesignedForm>(nullptr, log);
    form->throwOn = WM_APP + 5;
    const int before = WindowFailureCount();
    EXPECT_EQ(SendMessageA(form->Handle(), WM_APP + 5, 0, 0), 0);
    EXPECT_EQ(WindowFailureCount(), before + 1);
    EXPECT_EQ(LastWindowFailure(), "handler failed on purpose");
    // The window goes on working.
    EXPECT_EQ(SendMessageA(form->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("still here")), TRUE);
}

TEST(FormsWindow, OwnersFreeWhatTheyOwnLastFirstAndFreeMarksTheTreeFirst) {
    std::vector<std::string> log;
    auto* owner = new Recorder(nullptr, "owner", log);
    auto* a = new Recorder(owner, "a", log);
    auto* b = new Recorder(owner, "b", log);
    auto* c = new Recorder(b, "c", log);
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(c->Owner(), b);

    // Freeing one component alone takes it out of its owner's list.
    TComponent::Free(a);
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(log, std::vector<std::string>{"~a"});

    log.clear();
    struct Watcher : TComponent {
        Watcher(TComponent* o, TComponent* watched, std::vector<std::string>& log)
            : TComponent(o), watched_(watched), log_(log) {}
        ~Watcher() override {
            log_.push_back(std::string("watched destroying: ") +
                           (watched_->ComponentState().contains(csDestroying) ? "yes" : "no"));
        }
        TComponent* watched_;
        std::vector<std::string>& log_;
    };
    new Watcher(owner, c, log); // freed before b (last first), while c is already marked
    TComponent::Free(owner);
    // The owner's own destructor runs first; its owned components go after, last first.
    EXPECT_EQ(log, (std::vector<std::string>{"~owner", "watched destroying: yes", "~b", "~c"}));
}

// A form freed from inside one of its own handlers leaves the screen at once and is deleted
// only when its window procedure has returned.
TEST(FormsWindow, FreedInsideItsOwnHandlerGoesAtOnceAndIsDeletedAfterwards) {
    Watchdog watchdog(20000);
    std::vector<std::string> log;
    auto* form = new DesignedForm(nullptr, log);
    HWND window = form->Handle();
    bool goneInside = false;
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        TComponent::Free(form);
        goneInside = !IsWindow(window);
        log.push_back("handler ends");
        key = 0;
    };
    log.clear();
    SendMessageA(window, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(goneInside);
    EXPECT_EQ(log, (std::vector<std::string>{"handler ends", "~form", "~part"}));
    EXPECT_EQ(CountLive().windows, 0);
}

TEST(FormsWindow, TimerFreedFromItsOwnTickStopsAndGoes) {
    Watchdog watchdog(20000);
    std::vector<std::string> log;
    auto* owner = new Recorder(nullptr, "owner", log);
    auto* timer = new TTimer(owner);
    timer->SetInterval(10);
    int ticks = 0;
    timer->OnTimer = [&](TObject* sender) {
        ++ticks;
        EXPECT_EQ(sender, timer);
        TComponent::Free(owner); // frees this timer from inside its own tick
    };
    EXPECT_TRUE(PumpUntil([&] { return ticks > 0; }));
    PumpFor(100);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(log, std::vector<std::string>{"~owner"});
    EXPECT_EQ(CountLive().timers, 0);
    EXPECT_EQ(CountLive().windows, 0);
}

// The host's view: it loads a module of ours, uses windows, frees it, and loads it again.
TEST(FormsWindow, ModuleFreedAndLoadedAgainLeavesNoClassBehindAndWorksAgain) {
    Watchdog watchdog(30000);
    using Open = HWND (*)(HWND);
    using Close = void (*)();
    using Count = int (*)();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HMODULE module = LoadLibraryA("forms_fixture.dll");
        ASSERT_TRUE(module);
        auto open = reinterpret_cast<Open>(reinterpret_cast<void*>(GetProcAddress(module, "FixtureOpen")));
        auto close = reinterpret_cast<Close>(reinterpret_cast<void*>(GetProcAddress(module, "FixtureClose")));
        auto ticks = reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(module, "FixtureTicks")));
        ASSERT_TRUE(open && close && ticks);

        HWND window = open(nullptr);
        ASSERT_TRUE(window);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)), module);
        EXPECT_TRUE(ClassExists(module, "VizornoForm"));
        EXPECT_TRUE(ClassExists(module, "VizornoTimer"));
        EXPECT_TRUE(PumpUntil([&] { return ticks() >= 3; })) << "the timer of the module ticks";
        close();
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(ClassExists(module, "VizornoForm"));
        EXPECT_FALSE(ClassExists(module, "VizornoTimer"));
        ASSERT_TRUE(FreeLibrary(module));
        EXPECT_FALSE(ClassExists(module, "VizornoForm"));
    }

    // A window that the system destroyed with its parent leaves its class to be swept; its form's
    // timer still runs, so the module stays, freed or not, until a call of the host's has ended
    // the form, and the classes go with it.
    HMODULE module = LoadLibraryA("forms_fixture.dll");
    ASSERT_TRUE(module);
    auto open = reinterpret_cast<Open>(reinterpret_cast<void*>(GetProcAddress(module, "FixtureOpen")));
    UniqueWindow parent(CreateWindowExA(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                        nullptr, nullptr, nullptr));
    HWND child = open(parent.get());
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), parent.get());
    parent.reset();
    EXPECT_FALSE(IsWindow(child));
    EXPECT_TRUE(ClassExists(module, "VizornoForm")); // nobody swept yet
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("forms_fixture.dll"), module) << "unloaded under its running timer";
    PumpFor(100);
    ASSERT_EQ(LoadLibraryA("forms_fixture.dll"), module);
    reinterpret_cast<Close>(reinterpret_cast<void*>(GetProcAddress(module, "FixtureClose")))();
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("forms_fixture.dll"), nullptr);
    EXPECT_FALSE(ClassExists(module, "VizornoForm"));
    EXPECT_FALSE(ClassExists(module, "VizornoTimer"));

    module = LoadLibraryA("forms_fixture.dll");
    ASSERT_TRUE(module);
    open = reinterpret_cast<Open>(reinterpret_cast<void*>(GetProcAddress(module, "FixtureOpen")));
    auto destroying =
        reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(module, "FixtureApplicationDestroying")));
    EXPECT_EQ(destroying(), 0);
    HWND again = open(nullptr);
    EXPECT_TRUE(again && IsWindowVisible(again));
    reinterpret_cast<Close>(reinterpret_cast<void*>(GetProcAddress(module, "FixtureClose")))();
    ASSERT_TRUE(FreeLibrary(module));
}

// A host that frees the module while a window of it is open: the module stays for as long as the
// window does, so the system still finds its procedure (the timer ticks, a repaint, a move);
// loaded again it is the same instance, and once its windows are gone the end of a call of the
// host's lets it go for real.
TEST(FormsWindow, ModuleFreedWithAWindowOpenStaysUntilItsWindowsAreGone) {
    Watchdog watchdog(30000);
    using Open = HWND (*)(HWND);
    using Count = int (*)();
    auto proc = [](HMODULE m, const char* name) { return reinterpret_cast<void*>(GetProcAddress(m, name)); };

    HMODULE module = LoadLibraryA("forms_fixture.dll");
    ASSERT_TRUE(module);
    HWND window = reinterpret_cast<Open>(proc(module, "FixtureOpen"))(nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("forms_fixture.dll"), module) << "unloaded under its own window";
    EXPECT_TRUE(ClassExists(module, "VizornoForm"));
    InvalidateRect(window, nullptr, TRUE);
    SetWindowPos(window, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpFor(200);
    ASSERT_TRUE(IsWindow(window));

    HMODULE again = LoadLibraryA("forms_fixture.dll");
    ASSERT_EQ(again, module) << "a second instance";
    auto ticks = reinterpret_cast<Count>(proc(again, "FixtureTicks"));
    const int before = ticks();
    EXPECT_TRUE(PumpUntil([&] { return ticks() > before + 2; })) << "the timer stopped";
    reinterpret_cast<void (*)()>(proc(again, "FixtureClose"))();
    EXPECT_FALSE(IsWindow(window));
    ASSERT_TRUE(FreeLibrary(again));
    EXPECT_EQ(GetModuleHandleA("forms_fixture.dll"), nullptr) << "still loaded with no window left";
    EXPECT_FALSE(ClassExists(module, "VizornoForm"));
    EXPECT_FALSE(ClassExists(module, "VizornoTimer"));
}

#include "forms/timer.hpp"

#include "forms/handles.hpp"
#include "forms/window.hpp"

namespace vz::forms {

namespace {

const WindowClass kTimerClass{"VizornoTimer", 0, nullptr, nullptr};
constexpr UINT_PTR kTimerId = 1;

} // namespace

// A hidden message-only window that receives the timer's WM_TIMER.
class TTimer::TimerWindow : public Window {
public:
    explicit TimerWindow(TTimer& timer) : timer_(timer) {}
    ~TimerWindow() override { ticker.reset(); }

    void Create() {
        CreateHandle(kTimerClass, {.style = 0, .parent = HWND_MESSAGE});
    }
    void Destroy() noexcept {
        ticker.reset();
        DestroyHandle();
    }
    using Window::DeleteWhenIdle;

    WindowTimer ticker;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kTimerId) {
            timer_.Tick();
            return 0;
        }
        return Window::WndProc(msg, wParam, lParam);
    }
    // Takes this window object along, since the timer owns it through window_.
    void DeleteDeferred() noexcept override { delete &timer_; }

private:
    TTimer& timer_;
};

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), window_(std::make_unique<TimerWindow>(*this)) { UpdateTimer(); }

// Defined here because unique_ptr needs the complete TimerWindow to delete it.
TTimer::~TTimer() = default;

void TTimer::SetInterval(UINT milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    UpdateTimer();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    UpdateTimer();
}

bool TTimer::Running() const noexcept { return window_ && window_->ticker.running(); }

void TTimer::UpdateTimer() {
    // Stopped first: a restart that is refused leaves no timer ticking at the old interval.
    window_->ticker.reset();
    if (!enabled_ || interval_ == 0 || ComponentState().contains(csDestroying)) return;
    if (!window_->hwnd()) window_->Create();
    window_->ticker = WindowTimer(window_->hwnd(), kTimerId, interval_);
}

void TTimer::Tick() {
    if (ComponentState().contains(csDestroying) || !OnTimer) return;
    // A copy: the handler may assign OnTimer or free this timer while it runs.
    TNotifyEvent handler = OnTimer;
    handler(this);
}

bool TTimer::DeferDelete() noexcept {
    if (window_->procedureDepth() == 0) return false;
    // Freed from inside its own tick: stop ticking now, go when the tick returns.
    window_->Destroy();
    // During a tick the depth is 1; messages sent by Destroy() go to 2 and back to 1, so deletion
    // waits for the tick itself.
    window_->DeleteWhenIdle();
    return true;
}

} // namespace vz::forms

#pragma once
// The framework's timer component: a window timer on a hidden message-only window of its own,
// running while Enabled and Interval > 0, killed when the component is freed (with its owner).
// Ticks come through the thread's message loop, including the system's modal move and menu loops.
#include <windows.h>

#include <memory>

#include "forms/component.hpp"

namespace vz::forms {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* Owner);
    ~TTimer() override;

    UINT Interval() const noexcept { return interval_; }
    void SetInterval(UINT milliseconds); // default 1000
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);       // default true
    // Raised at every tick with this timer as Sender; not while the timer is being destroyed.
    TNotifyEvent OnTimer;

    // True while the system timer runs (Enabled, Interval > 0, not being destroyed).
    bool Running() const noexcept;

protected:
    bool DeferDelete() noexcept override;

private:
    class TimerWindow;
    void UpdateTimer();
    void Tick();

    UINT interval_ = 1000;
    bool enabled_ = true;
    std::unique_ptr<TimerWindow> window_;
};

} // namespace vz::forms

#pragma once
// Waiting on the desktop: one poll that looks until something holds or the time runs out, this
// thread's messages handled meanwhile or not, and a watchdog that ends a program that hangs.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "forms/handles.hpp"

namespace vz::desktop {

// How often a poll looks.
inline constexpr DWORD kPollStep = 10;

// How a poll spends the time between two looks (at most kPollStep ms each).
using PollWait = std::function<void(DWORD milliseconds)>;
// Asleep: for a thread with no windows of its own, such as the one that feeds input.
void SleepFor(DWORD milliseconds);
// Handling this thread's messages as they come.
void PumpWhile(DWORD milliseconds);

// Looks at `done` until it holds or `limit` ms have passed; true when it held. A look that throws
// ends the poll with that exception.
bool PollUntil(const std::function<bool()>& done, DWORD limit, const PollWait& wait = SleepFor);

// Handles the messages waiting in this thread's queue.
void PumpPending();
// Handles this thread's messages for the given time.
void PumpFor(DWORD milliseconds);
// Handles messages until `done` holds or the time runs out; the result is the last `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 3000);

// Ends the whole program with a message and exit code 3 when it does not finish in time: a move
// loop or menu loop that never sees its release would otherwise hang the run until it is killed.
class Watchdog {
public:
    explicit Watchdog(DWORD milliseconds, std::string what = "test");
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    forms::KernelHandle done_;
    std::thread thread_;
};

} // namespace vz::desktop

// Waiting in a test for what another process, a thread or the X server brings about: a window,
// a frame, a line of output, a file, a child's end. The wait asks again until the condition
// holds, so a quiet machine goes on at once, and it gives up only after a deadline that the
// slowest build (the sanitizer tree) meets on a machine that other work shares; where what it
// waits for comes piece by piece, only once no piece has come for that long. A wait that
// expects nothing to happen (no ping, no frame while paused) is not one of these: it passes the
// time it is given.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

// How long a test waits for something it expects to come.
inline constexpr int kExpectWithinMs = 60000;

// Asks the condition every stepMs until it holds (true), for as long as progress keeps coming:
// progress() counts what has arrived so far, and the wait gives up (false) only once that count
// has not grown for quietMs. A slow machine that still delivers is waited for however long it
// takes; something that never comes fails after one quiet while.
inline bool WaitWhileProgressing(const std::function<bool()>& condition, const std::function<size_t()>& progress,
                                 int quietMs = kExpectWithinMs, int stepMs = 10)
{
    size_t last = progress();
    auto quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (const size_t count = progress(); count != last) {
            last = count;
            quietUntil = now + std::chrono::milliseconds(quietMs);
        } else if (now >= quietUntil) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

// Asks the condition every stepMs until it holds (true) or timeoutMs have passed (false); the
// condition is asked once more at the deadline, so a wait that was starved still sees it.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kExpectWithinMs, int stepMs = 10)
{
    return WaitWhileProgressing(condition, [] { return size_t(0); }, timeoutMs, stepMs);
}

// Ends the child *pid (a test's runner that is no longer needed) and reaps it; *pid is then 0.
inline void KillChild(pid_t* pid)
{
    if (*pid > 0) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
    }
    *pid = 0;
}

// Waits for the child *pid to end and reaps it (then *pid is 0): its exit status, or -1 when a
// signal ended it or it outlived the time (then it is killed).
inline int WaitForExit(pid_t* pid, int timeoutMs = kExpectWithinMs)
{
    if (*pid <= 0)
        return -1;
    int status = 0;
    pid_t reaped = 0;   // the child, or -1 when it cannot be waited for
    WaitUntil([&] { return (reaped = waitpid(*pid, &status, WNOHANG)) != 0; }, timeoutMs);
    if (reaped == 0)
        KillChild(pid);
    *pid = 0;
    return reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// CThread: a thread of the system's own with a quit flag guarded by its "TermMutex". The thread
// function polls the quit flag between units of work and returns once it is set.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

class CMutex;

class CThread
{
public:
    using Function = int (*)(CThread* thread);

    // Makes the "TermMutex"; the thread is not started yet.
    CThread();
    // Stops the thread (quit flag and join) when it was started and not joined yet.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // 1 when the thread runs, 0 when the platform refused it (the error code stays in
    // m_error), when no function is given or when the last run has not been joined yet. The running flag is set before the thread starts and cleared when the function
    // returns.
    int Start(Function function, void* userData);
    // Waits until the thread has ended; nothing when it was never started or already joined.
    void Join();

    // The quit flag, read and written under the "TermMutex".
    bool IsQuitRequested();
    void RequestQuit();
    // Sets the quit flag and joins.
    void Stop();

    bool IsRunning() const { return m_running.load(); }
    void* GetUserData() const { return m_userData; }
    int GetError() const { return m_error; }

private:
    static void* ThreadMain(void* self);

    pthread_t m_handle{};
    int32_t m_error = 0;
    bool m_quit = false;
    std::atomic<bool> m_running{false};
    void* m_userData = nullptr;
    Function m_function = nullptr;
    CMutex* m_termMutex = nullptr;
    bool m_joinable = false;
};

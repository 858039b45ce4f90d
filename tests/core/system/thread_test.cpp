/*
 * Exercises CThread and CMutex with real threads. A test hands a Probe to Start as user data; the
 * thread function gets it back through GetUserData and reports through its atomic fields. Stop or
 * deletion ends a running worker by way of the quit flag, which the worker has to poll. The mutex
 * tests check recursive locking, first with a waiting thread and then under contention.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/system/mutex.h"
#include "core/system/thread.h"

namespace {

// Atomic because the worker writes these fields while the test may be reading them.
struct Probe
{
    std::atomic<bool> sawRunning{false};
    std::atomic<int> loops{0};
};

int RecordAndReturn(CThread* thread)
{
    auto* probe = static_cast<Probe*>(thread->GetUserData());
    probe->sawRunning = thread->IsRunning();
    return 7;
}

// Works in units until the owner sets the quit flag.
int WorkUntilQuit(CThread* thread)
{
    auto* probe = static_cast<Probe*>(thread->GetUserData());
    while (!thread->IsQuitRequested()) {
        probe->loops++;
        std::this_thread::yield();
    }
    return 0;
}

TEST(ThreadTest, RunningFlagCoversTheFunction)
{
    // Declared before the thread, so it is destroyed after it and the worker's pointer stays valid
    // even if an assertion returns early.
    Probe probe;
    CThread thread;
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_EQ(thread.Start(&RecordAndReturn, &probe), 1);
    thread.Join();
    EXPECT_TRUE(probe.sawRunning);
    EXPECT_FALSE(thread.IsRunning());
    // The function returned 7, so its result is not what GetError reports.
    EXPECT_EQ(thread.GetError(), 0);
    thread.Join(); // a second join does nothing
}

TEST(ThreadTest, QuitFlagStopsTheThread)
{
    Probe probe;
    auto* thread = new CThread();
    ASSERT_EQ(thread->Start(&WorkUntilQuit, &probe), 1);
    EXPECT_EQ(thread->Start(&WorkUntilQuit, &probe), 0) << "already running";
    // Waits until the worker has really looped, so that Stop is tested on a running function and
    // not on one that has yet to begin.
    while (probe.loops.load() < 10)
        std::this_thread::yield();
    EXPECT_FALSE(thread->IsQuitRequested());
    thread->Stop();
    EXPECT_TRUE(thread->IsQuitRequested());
    EXPECT_FALSE(thread->IsRunning());
    delete thread;

    // Deleting a running thread object stops it first.
    Probe other;
    thread = new CThread();
    ASSERT_EQ(thread->Start(&WorkUntilQuit, &other), 1);
    delete thread;
}

TEST(ThreadTest, StartWithoutFunctionIsRefused)
{
    CThread thread;
    EXPECT_EQ(thread.Start(nullptr, nullptr), 0);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(MutexTest, RecursiveLockNeedsAsManyUnlocks)
{
    CMutex mutex("TestMutex");
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock());
    std::atomic<bool> taken{false};
    std::thread other([&] {
        mutex.Lock();
        taken = true;
        mutex.Unlock();
    });
    mutex.Unlock();
    // Still held once: the other thread must not get it, however long it tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load());
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST(MutexTest, GuardsASharedCounter)
{
    CMutex mutex("CounterMutex");
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            mutex.Lock();
            // The second lock makes each pass depend on the recursion count: if the first unlock
            // released the mutex, another thread could enter early.
            mutex.Lock();
            ++counter;
            mutex.Unlock();
            mutex.Unlock();
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    // 3 × 100,000; an increment lost to a race would make it smaller.
    EXPECT_EQ(counter, 300000);
}

} // namespace

// CMutex: the named recursive mutex through which every lock of the system is taken. A thread
// that holds it may take it again and must release it as often.
#pragma once

#include <pthread.h>

class CMutex
{
public:
    // The name documents the lock at the call site; it is not stored.
    explicit CMutex(const char* name);
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // True when the lock was taken.
    bool Lock();
    void Unlock();

private:
    pthread_mutex_t m_mutex;
};

/*
 * Builds a recursive pthread mutex through a temporary attribute object, then hands locking,
 * unlocking and destruction to pthread; only Lock reports failure.
 */
#include "core/system/mutex.h"

CMutex::CMutex(const char*)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CMutex::~CMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

bool CMutex::Lock()
{
    return pthread_mutex_lock(&m_mutex) == 0;
}

void CMutex::Unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

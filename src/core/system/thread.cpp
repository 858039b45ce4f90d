#include "core/system/thread.h"

#include "core/system/mutex.h"
#include "core/memory/memory.h"

#include <new>

CThread::CThread() : m_termMutex(new CMutex("TermMutex")) {}

CThread::~CThread()
{
    Stop();
    delete m_termMutex;
}

int CThread::Start(Function function, void* userData)
{
    if (m_joinable || !function)
        return 0; // still running (or never joined), or nothing to run
    m_function = function;
    m_userData = userData;
    m_running = true;
    m_error = pthread_create(&m_handle, nullptr, &CThread::ThreadMain, this);
    if (m_error != 0) {
        m_running = false;
        return 0;
    }
    m_joinable = true;
    return 1;
}

// A refusal of memory that reaches the thread's entry ends the thread rather than the process:
// the main loop takes it over and ends the run with its report.
void* CThread::ThreadMain(void* self)
{
    auto* thread = static_cast<CThread*>(self);
    MemoryManager::MarkThread(false);
    try {
        thread->m_function(thread);
    } catch (const std::bad_alloc&) {
        MemoryManager::NoteThreadRefusal();
    }
    thread->m_running = false;
    return nullptr;
}

void CThread::Join()
{
    if (!m_joinable)
        return;
    pthread_join(m_handle, nullptr);
    m_joinable = false;
}

bool CThread::IsQuitRequested()
{
    m_termMutex->Lock();
    bool quit = m_quit;
    m_termMutex->Unlock();
    return quit;
}

void CThread::RequestQuit()
{
    m_termMutex->Lock();
    m_quit = true;
    m_termMutex->Unlock();
}

void CThread::Stop()
{
    if (!m_joinable)
        return;
    RequestQuit();
    Join();
}

// Holding SIGPIPE back around a write to a pipe.
#include "core/streams/pipe_signal.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace {

sigset_t PipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool Pending()
{
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

PipeSignalHold::PipeSignalHold()
{
    const sigset_t pipe = PipeSignal();
    pthread_sigmask(SIG_BLOCK, &pipe, &before_);
    // Looked up after blocking, so a SIGPIPE that was already pending is left for its owner.
    waiting_ = Pending();
}

PipeSignalHold::~PipeSignalHold()
{
    const sigset_t pipe = PipeSignal();
    if (broken_ && !waiting_) {
        const timespec now{};
        // The zero timeout takes a pending signal without waiting. This must come before the mask
        // is restored, or the signal would be delivered then.
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

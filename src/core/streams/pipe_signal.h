// Writing to a pipe whose reader may go away. A write to a pipe nobody reads any more raises
// SIGPIPE, which ends the process by default; a game writing its file to such a pipe is to get
// the answer "Broken pipe" instead and go on. While a hold lives, SIGPIPE is held back on this
// thread; when it ends, the SIGPIPE of a write that answered EPIPE (told through Answered) is
// taken, unless one was already waiting before the hold, and the thread's mask is put back.
#pragma once

#include <cerrno>
#include <csignal>

class PipeSignalHold {
public:
    PipeSignalHold();
    ~PipeSignalHold();
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

    // What a write under the hold answered (0 or its errno).
    void Answered(int error) { broken_ = broken_ || error == EPIPE; }

private:
    sigset_t before_;
    bool waiting_ = false;   // a SIGPIPE was already pending when the hold began
    bool broken_ = false;    // a write answered EPIPE, raising SIGPIPE
};

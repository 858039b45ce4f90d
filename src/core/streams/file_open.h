// Opening a game's file by path without ever waiting in the open. A plain open of a named pipe
// waits for the other end (for reading until something writes, for writing until something
// reads), and a game that opened a pipe nobody serves would hang there for good. These open
// without waiting, look at what they opened, and then either refuse it with a reason or hand it
// on as a plain open would have: a pipe with someone at the other end, or a device, is then
// read or written as it comes, waiting for data as plain reads and writes do.
#pragma once

#include <cstdio>
#include <sys/stat.h>

// A regular file open for reading (what it is in `st`, when given), or -1 with errno: a folder
// is refused with EISDIR, anything else that is not a regular file (a pipe, a device) with
// EINVAL. For readers that need the whole file or seek in it.
int GameFiles_OpenRegularForReading(const char* path, struct stat* st = nullptr);

// A stream ("rb") reading what a plain fopen for reading would read, or NULL with errno: a
// folder is refused with EISDIR and a pipe nobody writes with ENXIO ("No such device or
// address", as a pipe nobody reads is refused to a writer). Nothing of the pipe is lost to the
// look: a byte read while looking is pushed back onto the stream.
FILE* GameFiles_OpenStreamForReading(const char* path);

// What a file is before a game writes it, found by opening it for writing without waiting and
// without emptying it.
struct WriteProbe {
    bool exists = false;    // `st` describes it
    struct stat st {};
    int special = -1;       // not a regular file (a pipe, a device): open for writing, blocking
                            // again, to be written in place (the caller closes it)
};

// 0 when the path names nothing yet or a regular file (closed again) or a special file (kept
// open in `special`); otherwise the errno a plain open for writing would meet: a folder, a file
// the process may not write, a pipe nobody reads (ENXIO). Links are followed.
int GameFiles_ProbeForWriting(const char* path, WriteProbe* out);

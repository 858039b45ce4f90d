// Opening a game's file without waiting. Every open here carries O_NONBLOCK, which is what lets
// a pipe's open return at once; the flag is taken off again before anything is read or
// written, so reads and writes behave as after a plain open.
#include "core/streams/file_open.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Takes O_NONBLOCK off; false with errno when the descriptor refuses.
bool WaitAgain(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Closes the descriptor and answers -1 with the error.
int Refused(int fd, int error)
{
    close(fd);
    errno = error;
    return -1;
}

// Whether a pipe open for reading without waiting has a writer, found by reading one byte:
// the end of the data when nobody writes, "try again" when a writer has nothing yet, or the
// byte itself (kept in `first`). 0, or the errno of the read.
int LookForWriter(int fd, int* first)
{
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = read(fd, &byte, 1);
        if (got == 1) {
            *first = byte;
            return 0;
        }
        if (got == 0) return ENXIO;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return errno;
    }
}

// The path open for reading without waiting, with what it is; -1 with errno.
int OpenWithoutWaiting(const char* path, struct stat* st)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0) return Refused(fd, errno);
    if (S_ISDIR(st->st_mode)) return Refused(fd, EISDIR);
    return fd;
}

}  // namespace

int GameFiles_OpenRegularForReading(const char* path, struct stat* st)
{
    struct stat own;
    if (st == nullptr) st = &own;
    const int fd = OpenWithoutWaiting(path, st);
    if (fd < 0) return -1;
    if (!S_ISREG(st->st_mode)) return Refused(fd, EINVAL);
    if (!WaitAgain(fd)) return Refused(fd, errno);
    return fd;
}

FILE* GameFiles_OpenStreamForReading(const char* path)
{
    struct stat st;
    const int fd = OpenWithoutWaiting(path, &st);
    if (fd < 0) return nullptr;
    int first = EOF;
    if (S_ISFIFO(st.st_mode)) {
        if (const int error = LookForWriter(fd, &first)) {
            Refused(fd, error);
            return nullptr;
        }
    }
    if (!WaitAgain(fd)) {
        Refused(fd, errno);
        return nullptr;
    }
    FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        Refused(fd, errno);
        return nullptr;
    }
    if (first != EOF) std::ungetc(first, stream);
    return stream;
}

int GameFiles_ProbeForWriting(const char* path, WriteProbe* out)
{
    *out = WriteProbe{};
    if (path == nullptr || *path == '\0') return ENOENT;
    // Neither empties the file nor waits: a pipe nobody reads answers ENXIO at once.
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    if (fstat(fd, &out->st) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    out->exists = true;
    if (S_ISREG(out->st.st_mode)) {
        close(fd);
        return 0;
    }
    if (!WaitAgain(fd)) {
        const int error = errno;
        close(fd);
        return error;
    }
    out->special = fd;
    return 0;
}

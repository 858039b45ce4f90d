// Reading the machine identifier.
#include "platform/system/machine_id.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory/memory.h"

namespace {

// The identifier is what ties a secure save to this machine: a copy that memory refuses ends
// the run with the report, never reads on as a file without one (the next file or the fixed
// text would give another machine's tag, and the save written under it would never load here).
char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEMORY_ALLOC_OR_END(n));
    std::memcpy(copy, text, n);
    return copy;
}

// The files read when no test names its own: RUNNER_TEST_MACHINE_ID=PATH reads PATH alone.
std::string DefaultFirst()
{
    const char* test = std::getenv("RUNNER_TEST_MACHINE_ID");
    return test != nullptr && test[0] != '\0' ? test : "/etc/machine-id";
}
std::string DefaultSecond()
{
    const char* test = std::getenv("RUNNER_TEST_MACHINE_ID");
    return test != nullptr && test[0] != '\0' ? "" : "/var/lib/dbus/machine-id";
}

std::string g_First = DefaultFirst();
std::string g_Second = DefaultSecond();

// The file's first 256 bytes as a text, or null when it cannot be opened or is no regular
// file (a pipe or a device put in its place could block the game or never end).
char* ReadId(const std::string& path)
{
    if (path.empty())
        return nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    char buffer[257];
    size_t n = 0;
    while (n < 256) {
        const ssize_t got = read(fd, buffer + n, 256 - n);
        if (got <= 0)
            break;
        n += size_t(got);
    }
    close(fd);
    buffer[n] = '\0';
    return CopyText(buffer);
}

}  // namespace

char* Platform_GetUDID()
{
    if (char* id = ReadId(g_First))
        return id;
    if (char* id = ReadId(g_Second))
        return id;
    return CopyText("NOT YET SUPPORTED");
}

void Platform_SetUDIDPaths(const char* first, const char* second)
{
    g_First = first != nullptr ? first : DefaultFirst();
    g_Second = second != nullptr ? second : DefaultSecond();
}

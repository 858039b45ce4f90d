// The opener runs in a grandchild: the child forks it and ends at once, so the runner reaps
// the child straight away and the opener, adopted by init, never stays behind as a zombie.
// Between fork and exec only fork, close_range, execv and _exit are called.
#include "services/url_opener.h"

#include <cerrno>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kSystemOpener = "/usr/bin/xdg-open";

std::string& OpenerPath()
{
    static std::string path = kSystemOpener;
    return path;
}

}  // namespace

void Platform_SetOpenerPath(const char* path) { OpenerPath() = path ? path : kSystemOpener; }

int Platform_OpenURL(const char* url)
{
    if (url == nullptr)
        return 0;
    std::string program = OpenerPath();
    std::string address = url;
    char* const argv[] = {program.data(), address.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            // The opener gets none of the game's files, sockets or display connection.
            close_range(3, ~0u, 0);
            execv(argv[0], argv);
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return 0;
}

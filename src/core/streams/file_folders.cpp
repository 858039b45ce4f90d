// Making and syncing the folders of a game's files.
#include "core/streams/file_folders.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<void (*)(const char*)> g_watch{nullptr};

// The folder that holds the entry of the path: the path up to its last name ("a/b/" and
// "a//b" are b's entry in a; "." for a bare name).
std::string ParentOf(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    size_t cut = path.find_last_of('/', end - 1);
    if (cut == std::string::npos) return ".";
    while (cut > 0 && path[cut - 1] == '/') --cut;
    return cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace

void GameFiles_SyncFolder(const char* folder)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    if (auto watch = g_watch.load()) watch(folder);
}

bool GameFiles_MakeFolder(const char* path, mode_t mode)
{
    if (mkdir(path, mode) != 0) return false;
    GameFiles_SyncFolder(ParentOf(path).c_str());
    return true;
}

bool GameFiles_MakeFoldersOf(const char* path)
{
    const std::string whole = path;
    const size_t cut = whole.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return true;
    const std::string dir = whole.substr(0, cut);
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        if (dir[i - 1] == '/') continue;   // "a//b": the empty part names nothing new
        if (!GameFiles_MakeFolder(dir.substr(0, i).c_str(), 0755) && errno != EEXIST) return false;
    }
    return true;
}

void GameFiles_WatchFolderSyncs(void (*watch)(const char* folder)) { g_watch = watch; }

// Game file access for the core: the installed save-area and bundle mapping, and the
// plain-path reader and writer it falls back to.
#include "core/streams/stream_files.h"

#include "core/system/console.h"
#include "core/memory/memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

GameFileAccess g_access = {GameFiles_ReadWholeFile, nullptr, GameFiles_WriteWholeFile};

// Creates every missing directory of the path's directory part.
bool CreateParentDirectories(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return true;
    std::string dir = path.substr(0, cut);
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

void GameFiles_Install(const GameFileAccess& access)
{
    g_access.readSaveFile = access.readSaveFile ? access.readSaveFile : GameFiles_ReadWholeFile;
    g_access.readBundleFile = access.readBundleFile;
    g_access.writeSaveFile = access.writeSaveFile ? access.writeSaveFile : GameFiles_WriteWholeFile;
}

void GameFiles_Reset()
{
    g_access = {GameFiles_ReadWholeFile, nullptr, GameFiles_WriteWholeFile};
}

void* GameFiles_Read(const char* name, int64_t* size)
{
    *size = 0;
    if (!name || !*name) return nullptr;
    void* data = g_access.readSaveFile(name, size);
    if (!data && g_access.readBundleFile) data = g_access.readBundleFile(name, size);
    return data;
}

bool GameFiles_WriteSave(const char* name, const void* data, int64_t length)
{
    if (!name || !*name || length < 0) return false;
    return g_access.writeSaveFile(name, data, length);
}

void* GameFiles_ReadWholeFile(const char* path, int64_t* size)
{
    *size = 0;
    if (!path || !*path) return nullptr;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    const size_t length = size_t(st.st_size);
    // Zero-filled, with one zero byte after the data so that text parsers stop at the end.
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    if (!data) {
        close(fd);
        return nullptr;
    }
    size_t done = 0;
    while (done < length) {
        const ssize_t got = read(fd, data + done, length - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    close(fd);
    // A file that shrank while it was read gives what was there.
    *size = int64_t(done);
    return data;
}

bool GameFiles_WriteWholeFile(const char* path, const void* data, int64_t length)
{
    if (!path || !*path || length < 0) return false;
    const std::string target = path;
    if (!CreateParentDirectories(target)) {
        DebugConsole->Output("Unable to write file %s: %s\n", path, std::strerror(errno));
        return false;
    }
    static std::atomic<unsigned> serial{0};
    const std::string temp = target + ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial++);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        DebugConsole->Output("Unable to write file %s: %s\n", path, std::strerror(errno));
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    int error = 0;
    while (done < size_t(length)) {
        const ssize_t put = write(fd, bytes + done, size_t(length) - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(put);
    }
    if (error == 0 && fdatasync(fd) != 0 && errno != EINVAL) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        DebugConsole->Output("Unable to write file %s: %s\n", path, std::strerror(error));
        return false;
    }
    return true;
}

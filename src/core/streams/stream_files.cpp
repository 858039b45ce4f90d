// Game file access for the core: the installed save-area and bundle mapping, and the
// plain-path reader and writer it falls back to. A write never touches the target until the
// new file is complete on disc: it goes to a temporary file beside it, named
// "<target>.tmp<pid>.<serial>", that is renamed over it.
#include "core/streams/stream_files.h"

#include "core/system/console.h"
#include "core/memory/memory.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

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

std::string DirectoryOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

// What the file being replaced keeps: its mode and owner.
struct Existing {
    bool present = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// The file a write replaces: the target, or where it links to. Refused (an errno) where a
// plain open of the existing file for writing is refused: a read-only file, a directory.
// The probe opens without truncating and writes nothing.
int ExistingTarget(std::string& target, Existing* out)
{
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode)) {
        // A link stays a link: the file it names is replaced. A link to nothing yet is
        // replaced itself.
        if (char* real = realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        } else if (errno == ENOENT) {
            return 0;
        } else {
            return errno;
        }
    }
    const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    const bool known = fstat(fd, &st) == 0;
    const int error = known ? 0 : errno;
    close(fd);
    if (!known) return error;
    out->present = true;
    out->mode = st.st_mode & 07777;
    out->owner = st.st_uid;
    out->group = st.st_gid;
    return 0;
}

// The new file takes the old one's owner, where this process may give it, and then its mode
// (a change of owner clears the set-id bits). A file system that keeps neither (a FAT stick)
// still takes the file.
void KeepAttributes(int fd, const Existing& old)
{
    [[maybe_unused]] const int owned = fchown(fd, old.owner, old.group);
    [[maybe_unused]] const int moded = fchmod(fd, old.mode);
}

// The process id in a temporary file's name, or 0 when the name is no temporary file's.
pid_t TemporaryOwner(const char* name)
{
    const size_t length = std::strlen(name);
    size_t at = length;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;   // the serial
    if (at == length || at == 0 || name[at - 1] != '.') return 0;
    const size_t pidEnd = --at;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;   // the process id
    if (at == pidEnd || at < 5 || std::strncmp(name + at - 4, ".tmp", 4) != 0) return 0;
    long long pid = 0;
    for (size_t i = at; i < pidEnd; ++i) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > INT_MAX) return 0;
    }
    return pid_t(pid);
}

// Removes the temporary files of processes that have ended from the directory. A process
// that is still running (this one included) may be writing its own, and keeps them.
void RemoveDeadTemporaries(const std::string& directory)
{
    DIR* dir = opendir(directory.c_str());
    if (!dir) return;
    const pid_t self = getpid();
    while (const dirent* e = readdir(dir)) {
        const pid_t owner = TemporaryOwner(e->d_name);
        if (owner <= 0 || owner == self) continue;
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
}

// Each directory is swept once per process, at its first write (or when the save area is
// opened): a directory's listing is read once, however many files go into it.
void SweepOnce(const std::string& directory)
{
    static std::mutex lock;
    static std::unordered_set<std::string> swept;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!swept.insert(directory).second) return;
    }
    RemoveDeadTemporaries(directory);
}

// Makes a rename in the directory last through a power cut, as the data does.
void SyncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A new temporary file beside the target, open for writing, or -1. A name that an ended
// process of the same id left behind is passed over for the next serial.
int CreateTemporary(const std::string& target, std::string* temp)
{
    static std::atomic<unsigned> serial{0};
    for (int tries = 0; tries < 1000; ++tries) {
        *temp = target + ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial++);
        const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool Refuse(const char* path, int error)
{
    DebugConsole->Output("Unable to write file %s: %s\n", path, std::strerror(error));
    return false;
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

bool GameFiles_IsTemporaryName(const char* name) { return name && TemporaryOwner(name) > 0; }

void GameFiles_SweepTemporaries(const char* directory)
{
    if (directory && *directory) SweepOnce(directory);
}

bool GameFiles_WriteWholeFile(const char* path, const void* data, int64_t length)
{
    if (!path || !*path || length < 0) return false;
    std::string target = path;
    if (!CreateParentDirectories(target)) return Refuse(path, errno);
    Existing old;
    if (const int refused = ExistingTarget(target, &old)) return Refuse(path, refused);
    const std::string directory = DirectoryOf(target);
    SweepOnce(directory);
    std::string temp;
    const int fd = CreateTemporary(target, &temp);
    if (fd < 0) return Refuse(path, errno);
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
    if (error == 0 && old.present) KeepAttributes(fd, old);
    if (error == 0 && fdatasync(fd) != 0 && errno != EINVAL) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return Refuse(path, error);
    }
    SyncDirectory(directory);
    return true;
}

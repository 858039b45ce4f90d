// Game file access for the core: the installed save-area and bundle mapping, and the
// plain-path reader and writer it falls back to. A write never touches a regular target until
// the new file is complete on disc: the new contents go to an unnamed file in the target's
// folder, which is named "<target>.tmp<pid>.<serial>" only once it is complete and then renamed
// over the target (a folder whose file system cannot make or name such files takes a file of
// that name from the start). No other file of the folder is looked at.
#include "core/streams/stream_files.h"

#include "core/streams/file_folders.h"
#include "core/streams/file_open.h"
#include "core/streams/pipe_signal.h"
#include "core/system/console.h"
#include "core/memory/memory.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

GameFileAccess g_access = {GameFiles_ReadWholeFile, nullptr, GameFiles_WriteWholeFile};

std::string DirectoryOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// What a new file gets: what a plain open for writing gives it, 0666 less the process's umask.
// umask() reads the process-wide mask only by setting it, so it is read once, before main
// starts any thread that could create a file under the stand-in mask.
const mode_t g_newFileMode = [] {
    const mode_t mask = umask(022);
    umask(mask);
    return mode_t(0666 & ~mask);
}();

// Set by tests: every folder takes named temporaries.
std::atomic<bool> g_namedTemporariesOnly{false};

// The folders whose file system cannot make an unnamed file or give one a name: found at the
// first write into each that tries, and kept for the process. Only those are held: every other
// folder takes unnamed files.
std::mutex g_folderLock;
std::unordered_set<std::string> g_foldersTakingNamed;

bool FolderTakesNamed(const std::string& directory)
{
    if (g_namedTemporariesOnly) return true;
    std::lock_guard<std::mutex> hold(g_folderLock);
    return g_foldersTakingNamed.contains(directory);
}

void FolderTakesNamedFromNowOn(const std::string& directory)
{
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_foldersTakingNamed.insert(directory);
}

// The file a write goes to, as it is before the write.
struct Existing {
    bool present = false;   // a regular file to replace
    mode_t mode = 0;        // its mode and owner, which the new file takes
    uid_t owner = 0;
    gid_t group = 0;
    int special = -1;       // a file that is not a regular one (a pipe, a device), open for writing
};

// The longest chain of links followed to find where a link to nothing yet points.
constexpr int kLinkHops = 40;

// Where a link that points to nothing yet points: its text, read relative to the link's own
// folder, link after link, to the first name that is not a link (a loop is refused with ELOOP).
// The target's folder is not made: where it is missing, the write meets ENOENT, as a plain open
// through the link does.
int FollowToNothingYet(std::string& target)
{
    for (int hop = 0; hop < kLinkHops; ++hop) {
        std::string text(4096, '\0');
        const ssize_t got = readlink(target.c_str(), text.data(), text.size());
        if (got < 0) return errno;
        if (size_t(got) == text.size()) return ENAMETOOLONG;
        text.resize(size_t(got));
        if (text.empty()) return ENOENT;
        target = text[0] == '/' ? text : DirectoryOf(target) + "/" + text;
        if (target.back() == '/') return EISDIR;   // names a folder to make, not a file
        struct stat st;
        if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
    }
    return ELOOP;
}

// The file a write replaces: the target, or where it links to (a link stays a link, also one to
// nothing yet, whose target is then made). Refused (an errno) where a plain open of the file
// for writing is refused: a read-only file, a folder, a pipe nobody reads. The probe neither
// empties nor waits; a file that is not a regular one stays open to be written in place, as it
// cannot be replaced.
int ExistingTarget(std::string& target, Existing* out)
{
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode)) {
        if (char* real = realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        } else if (errno != ENOENT) {
            return errno;
        } else if (const int error = FollowToNothingYet(target)) {
            return error;
        }
    }
    WriteProbe probe;
    if (const int refused = GameFiles_ProbeForWriting(target.c_str(), &probe)) return refused;
    if (probe.special >= 0) {
        out->special = probe.special;
        return 0;
    }
    if (!probe.exists) return 0;
    out->present = true;
    out->mode = probe.st.st_mode & 07777;
    out->owner = probe.st.st_uid;
    out->group = probe.st.st_gid;
    return 0;
}

// Every byte to the file; 0, or the errno of the write that stopped.
int WriteAll(int fd, const void* data, int64_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size_t(length)) {
        const ssize_t put = write(fd, bytes + done, size_t(length) - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return put < 0 ? errno : ENOSPC;
        done += size_t(put);
    }
    return 0;
}

// The written temporary, before it gets a name or replaces anything, takes the old file's
// owner, where this process may give it, and then its mode (a change of owner clears the
// set-id bits); a new file takes a plain open's mode. A file system that keeps neither (a FAT
// stick) still takes the file. Then its data goes to the disc.
int FinishTemporary(int fd, const Existing& old)
{
    if (old.present) {
        [[maybe_unused]] const int owned = fchown(fd, old.owner, old.group);
        [[maybe_unused]] const int moded = fchmod(fd, old.mode);
    } else {
        [[maybe_unused]] const int moded = fchmod(fd, g_newFileMode);
    }
    if (fdatasync(fd) != 0 && errno != EINVAL) return errno;
    return 0;
}

// "<name>.tmp<pid>.<serial>" within the folder's limit on a name's length: a long name is cut
// (at the start of a character) to leave room for the pid and serial, which are always whole,
// so that two runners, or two writes of one, never pick the same name.
std::string TemporaryName(const std::string& name, size_t nameMax)
{
    static std::atomic<unsigned> serial{0};
    const std::string tail = ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial++);
    size_t keep = name.size();
    if (keep + tail.size() > nameMax) {
        keep = nameMax > tail.size() ? nameMax - tail.size() : 0;
        while (keep > 0 && (uint8_t(name[keep]) & 0xC0) == 0x80) --keep;
    }
    return name.substr(0, keep) + tail;
}

// The folder open for the write, with the longest name it takes.
struct Folder {
    int fd = -1;
    size_t nameMax = 255;
};

// How one way of replacing the target ended. `error` is 0 when the target holds the new file;
// `unsupported` when the folder's file system cannot take that way; `creating` when the
// refusal came while making the temporary or putting it in the target's place (a permission
// refusal there still lets a plain open write the file).
struct Replaced {
    int error = 0;
    bool unsupported = false;
    bool creating = false;
};

Replaced Refused(int error, bool creating = false) { return {error, false, creating}; }

// Names the unnamed file in the folder, through /proc or, where /proc is missing, the file
// itself; a name that is taken is passed over for the next serial. `unsupported` when neither
// form is allowed here.
Replaced NameUnnamed(int fd, const Folder& folder, const std::string& name, std::string* temp)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool throughProc = true;
    for (int tries = 0; tries < 1000;) {
        *temp = TemporaryName(name, folder.nameMax);
        const int linked = throughProc ? linkat(AT_FDCWD, self.c_str(), folder.fd, temp->c_str(), AT_SYMLINK_FOLLOW)
                                       : linkat(fd, "", folder.fd, temp->c_str(), AT_EMPTY_PATH);
        if (linked == 0) return {};
        const int error = errno;
        if (error == EEXIST) {
            ++tries;
            continue;
        }
        const bool notAllowed = error == ENOENT || error == EPERM || error == EACCES || error == EINVAL;
        if (throughProc && notAllowed) {
            throughProc = false;
            continue;
        }
        return notAllowed ? Replaced{error, true, false} : Refused(error);
    }
    return Refused(EEXIST);
}

// Moves the named temporary over the target, or removes it (after an earlier error too).
Replaced PutInPlace(int folder, const std::string& temp, const std::string& name, int error)
{
    bool creating = false;
    if (error == 0) {
        if (renameat(folder, temp.c_str(), folder, name.c_str()) == 0) return {};
        error = errno;
        creating = true;
    }
    unlinkat(folder, temp.c_str(), 0);
    return Refused(error, creating);
}

// The new contents in a file of the folder that has no name until it is complete: a write
// that is cut off leaves nothing.
Replaced ReplaceThroughUnnamed(const Folder& folder, const std::string& name, const Existing& old, const void* data,
                               int64_t length)
{
    const int fd = openat(folder.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        // A file system without unnamed files, or a kernel that knows none.
        if (error == EOPNOTSUPP || error == EISDIR) return {error, true, false};
        return Refused(error, true);
    }
    int error = WriteAll(fd, data, length);
    if (error == 0) error = FinishTemporary(fd, old);
    std::string temp;
    if (error == 0) {
        const Replaced named = NameUnnamed(fd, folder, name, &temp);
        if (named.error != 0) {
            close(fd);
            return named;
        }
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (temp.empty()) return Refused(error);
    return PutInPlace(folder.fd, temp, name, error);
}

// The new contents in a private named file of the folder from the start, for file systems
// that cannot make unnamed ones.
Replaced ReplaceThroughNamed(const Folder& folder, const std::string& name, const Existing& old, const void* data,
                             int64_t length)
{
    std::string temp;
    int fd = -1;
    for (int tries = 0; tries < 1000 && fd < 0; ++tries) {
        temp = TemporaryName(name, folder.nameMax);
        fd = openat(folder.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Refused(errno, true);
    int error = WriteAll(fd, data, length);
    if (error == 0) error = FinishTemporary(fd, old);
    if (close(fd) != 0 && error == 0) error = errno;
    return PutInPlace(folder.fd, temp, name, error);
}

bool Refuse(const char* path, int error)
{
    DebugConsole->Output("Unable to write file %s: %s\n", path, std::strerror(error));
    return false;
}

// Writes the file open for writing where it is (it is closed here): what a plain open and
// write does, for a file that cannot be replaced whole. A pipe whose reader goes away on the
// way answers "Broken pipe", and the game goes on.
bool WriteInPlace(const char* path, int fd, const void* data, int64_t length)
{
    int error = 0;
    {
        PipeSignalHold hold;
        error = WriteAll(fd, data, length);
        hold.Answered(error);
    }
    if (close(fd) != 0 && error == 0) error = errno;
    return error == 0 || Refuse(path, error);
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
    errno = 0;
    if (!name || !*name) return nullptr;
    void* data = g_access.readSaveFile(name, size);
    // A save file whose memory was refused is there: the bundle's file is not read in its place.
    if (!data && errno == ENOMEM) return nullptr;
    errno = 0;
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
    errno = 0;
    if (!path || !*path) return nullptr;
    // Only a regular file is read whole; a pipe nobody writes is refused without waiting.
    struct stat st;
    const int fd = GameFiles_OpenRegularForReading(path, &st);
    if (fd < 0) return nullptr;
    const size_t length = size_t(st.st_size);
    // Zero-filled, with one zero byte after the data so that text parsers stop at the end.
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    if (!data) {
        close(fd);
        // Tells a caller that can say so a refusal from a missing file.
        errno = ENOMEM;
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

void GameFiles_UseNamedTemporaries(bool named) { g_namedTemporariesOnly = named; }

void GameFiles_CatchFileSizeSignal()
{
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &caught, nullptr);
}

bool GameFiles_WriteWholeFile(const char* path, const void* data, int64_t length)
{
    if (!path || !*path || length < 0) return false;
    std::string target = path;
    if (!GameFiles_MakeFoldersOf(path)) return Refuse(path, errno);
    Existing old;
    if (const int refused = ExistingTarget(target, &old)) return Refuse(path, refused);
    if (old.special >= 0) return WriteInPlace(path, old.special, data, length);
    const std::string directory = DirectoryOf(target);
    const std::string name = NameOf(target);
    Folder folder;
    folder.fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) return Refuse(path, errno);
    if (const long longest = fpathconf(folder.fd, _PC_NAME_MAX); longest > 0) folder.nameMax = size_t(longest);
    Replaced done;
    bool named = FolderTakesNamed(directory);
    if (!named) {
        done = ReplaceThroughUnnamed(folder, name, old, data, length);
        if (done.unsupported) FolderTakesNamedFromNowOn(directory);
        named = done.unsupported;
    }
    if (named) done = ReplaceThroughNamed(folder, name, old, data, length);
    close(folder.fd);
    if (done.error == 0) {
        GameFiles_SyncFolder(directory.c_str());
        return true;
    }
    // A folder the player may not write, holding a file the player may: written in place,
    // as a plain open writes it.
    if (done.creating && (done.error == EACCES || done.error == EPERM) && old.present) {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) return Refuse(path, errno);
        return WriteInPlace(path, fd, data, length);
    }
    return Refuse(path, done.error);
}

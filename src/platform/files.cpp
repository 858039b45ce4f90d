// File-system helpers: path parts, directories, whole-file reads and safe whole-file writes.
#include "platform/files.h"

#include "core/console.h"
#include "core/memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splits paths as plain text, accepting both slash kinds, and does file work with POSIX calls.
// Path helpers never touch the disk. Failures come back as false, null or an empty string;
// File_WriteWhole also logs them to the console. Reads hand over a MemoryManager block, while
// writes go to a temporary file that is renamed over the target.
size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

}  // namespace

// Leaves out the separator: "saves/a.txt" gives "saves". A path without a separator, or with its
// last one at index 0, gives an empty string.
std::string File_GetDirectory(std::string_view path)
{
    size_t sep = LastSeparator(path);
    if (sep == std::string_view::npos || sep == 0) return {};
    return std::string(path.substr(0, sep));
}

std::string File_GetName(std::string_view path)
{
    size_t sep = LastSeparator(path);
    if (sep == std::string_view::npos) return std::string(path);
    return std::string(path.substr(sep + 1));
}

// The dot is part of the result: "a.tar.gz" gives ".gz".
std::string File_GetExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return {};
    return std::string(path.substr(dot));
}

std::string File_GetDrive(std::string_view path) { return std::string(path); }

// Rejects a leading separator and any component that is exactly "..", so "a/../b" fails while
// "a..b" passes. An empty name passes. Only the text is examined; links on disk are not resolved.
bool File_IsContainedName(std::string_view name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
void File_AppendLowerCase(std::string& out, std::string_view name)
{
    for (char c : name) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void File_ForwardSlashes(std::string& path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
}

bool PathExists(const char* path)
{
    struct stat st;
    return path != nullptr && path[0] != '\0' && stat(path, &st) == 0;
}

bool DirectoryExists(const char* path)
{
    struct stat st;
    return path != nullptr && path[0] != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectoryRecursive(std::string_view path)
{
    if (path.empty()) return false;
    // Without this, the directory part of "a/b/" would be "a/b" itself and not its parent.
    if (path.size() >= 2 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    std::string dir(path);
    if (dir.size() < 3 || DirectoryExists(dir.c_str())) return true;
    std::string parent = File_GetDirectory(dir);
    if (parent == dir) return true;
    // Parents are made first, because mkdir creates only the last component.
    if (!CreateDirectoryRecursive(parent)) return false;
    if (mkdir(dir.c_str(), 0775) == 0) return true;
    // Another process may have made it in the meantime.
    return errno == EEXIST && DirectoryExists(dir.c_str());
}

// The caller owns the returned block and needs outSize for the length.
uint8_t* LoadSave_ReadWholeFile(const char* path, size_t* outSize)
{
    if (outSize) *outSize = 0;
    if (path == nullptr || path[0] == '\0') return nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Opening a directory for reading can succeed, and only a regular file has a size to rely on
    // here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    size_t size = static_cast<size_t>(st.st_size);
    // The extra byte keeps the request above zero for an empty file, which therefore gives a block
    // and size 0, not null.
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size + 1, __FILE__, __LINE__, true));
    if (block == nullptr) {
        close(fd);
        return nullptr;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, block + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (static_cast<size_t>(got) < size - done) std::printf("read underflow detected");
        done += static_cast<size_t>(got);
    }
    close(fd);
    // A file that shrank while it was read gives what was there.
    if (outSize) *outSize = done;
    return block;
}

// The target keeps its old content until the rename, so a failed write leaves it as it was.
bool File_WriteWhole(const char* path, const void* data, size_t length)
{
    if (path == nullptr || path[0] == '\0') return false;
    static std::atomic<unsigned> counter{0};
    char suffix[48];
    // Process id and counter keep names apart between processes and calls, as in "a.sav.tmp812.0".
    // Being in the target's directory allows a plain rename.
    std::snprintf(suffix, sizeof suffix, ".tmp%d.%u", static_cast<int>(getpid()), counter++);
    std::string temp = std::string(path) + suffix;

    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        DebugConsole->Output("Unable to write file %s: %s\n", path, std::strerror(errno));
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    int error = 0;
    while (done < length) {
        ssize_t put = write(fd, bytes + done, length - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that accepts nothing sets no errno, so it is reported as a full disk.
            error = put < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(put);
    }
    // Flushes the data before the rename, so that the final name does not point at content still
    // unwritten after a crash. EINVAL means the file does not support syncing and is tolerated.
    if (error == 0 && fdatasync(fd) != 0 && errno != EINVAL) error = errno;
    // The descriptor is closed even after an error, but the first error is the one kept for the
    // message.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        DebugConsole->Output("Unable to write file %s: %s\n", path, std::strerror(error));
        return false;
    }
    return true;
}

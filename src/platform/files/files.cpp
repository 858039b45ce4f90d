// File-system helpers: path parts, directories, whole-file reads and safe whole-file writes.
#include "platform/files/files.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/streams/file_folders.h"
#include "core/streams/stream_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splits and checks paths as plain text, and creates folders and moves whole files through the
// GameFiles functions. Both '/' and '\' count as separators in the splitting and containment
// helpers, so these can run before File_ForwardSlashes. Apart from errno the code keeps no state.
// CreateDirectoryRecursive climbs with File_GetDirectory until it meets a folder that exists, then
// creates the missing ones on the way back.
size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

}  // namespace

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

std::string File_GetExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return {};
    return std::string(path.substr(dot));
}

std::string File_GetDrive(std::string_view path) { return std::string(path); }

bool File_IsContainedName(std::string_view name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        // Only a whole segment counts: "a/../b" is refused at its second segment, while "a..b/c"
        // passes. An empty name passes too.
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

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
    // stat follows symbolic links, so a link whose target is gone counts as missing.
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
    // Otherwise the parent of "/home/u/" would come out as "/home/u", the same folder again.
    if (path.size() >= 2 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    std::string dir(path);
    // This ends the recursion: for "/a/b/c" the calls go to "/a/b" and then "/a", which has 2
    // characters and is taken as present.
    if (dir.size() < 3 || DirectoryExists(dir.c_str())) return true;
    std::string parent = File_GetDirectory(dir);
    if (parent == dir) return true;
    // Parents come first, since a folder cannot be made inside a missing one.
    if (!CreateDirectoryRecursive(parent)) return false;
    // Synced into its parent as it is made, so a file saved into it keeps its folder.
    if (GameFiles_MakeFolder(dir.c_str(), 0775)) return true;
    // Another process may have made it in the meantime.
    return errno == EEXIST && DirectoryExists(dir.c_str());
}

bool CreateDirectoryForFile(std::string_view path)
{
    size_t cut = path.rfind('\\');
    if (cut == std::string_view::npos) cut = path.rfind('/');
    if (cut == std::string_view::npos) return true;
    return CreateDirectoryRecursive(path.substr(0, cut));
}

uint8_t* LoadSave_ReadWholeFile(const char* path, size_t* outSize)
{
    // Starts at 0 so that outSize receives a defined value even if the reader leaves it alone.
    int64_t size = 0;
    auto* data = static_cast<uint8_t*>(GameFiles_ReadWholeFile(path, &size));
    if (outSize) *outSize = size_t(size);
    return data;
}

bool File_WriteWhole(const char* path, const void* data, size_t length)
{
    return GameFiles_WriteWholeFile(path, data, int64_t(length));
}

// Game file access for the core: the installed save-area and bundle mapping, and the
// plain-path reader and writer it falls back to.
#include "core/stream_files.h"

#include "core/memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GameFiles_Read and GameFiles_WriteSave go through this table. The save reader and writer are
// never null, because Install puts the plain-path functions in for missing ones, so they are
// called unchecked; the bundle reader may be null and is tested before use.
GameFileAccess g_access = {GameFiles_ReadWholeFile, nullptr, GameFiles_WriteWholeFile};

// Creates every missing directory of the path's directory part.
bool CreateParentDirectories(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return true;
    std::string dir = path.substr(0, cut);
    // Stops at each slash and at the end, so "a/b/c.txt" makes "a" and then "a/b". Starting at 1
    // keeps a leading slash from giving an empty name.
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

// CStream::ReadFile hands the result to MemoryManager::Free, so an installed reader has to return
// a block from that manager.
void* GameFiles_Read(const char* name, int64_t* size)
{
    *size = 0;
    if (!name || !*name) return nullptr;
    void* data = g_access.readSaveFile(name, size);
    // The bundle is asked only when the save area gave nothing, so a saved file hides a bundled
    // one of the same name.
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
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    const int64_t length = st.st_size;
    // The extra byte holds a closing zero that *size does not count. It also gives an empty file a
    // non-null block, which tells it from a failed read.
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    if (!data) {
        std::fclose(f);
        return nullptr;
    }
    const size_t got = std::fread(data, 1, size_t(length), f);
    std::fclose(f);
    if (int64_t(got) != length) {
        MemoryManager::Free(data);
        return nullptr;
    }
    data[length] = 0;
    *size = length;
    return data;
}

bool GameFiles_WriteWholeFile(const char* path, const void* data, int64_t length)
{
    const std::string target = path;
    if (!CreateParentDirectories(target)) return false;
    static std::atomic<unsigned> serial{0};
    // The temporary file sits beside the target, so the rename stays within one folder; process id
    // and serial keep simultaneous writers apart.
    const std::string temp = target + ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial++);
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = length == 0 || std::fwrite(data, 1, size_t(length), f) == size_t(length);
    // "&& ok" comes last so that each step runs even after a failure and the file is always
    // closed. Syncing before the rename keeps the target's name from pointing at data not yet
    // written out.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

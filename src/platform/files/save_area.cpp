// The save area: prefix, name mapping, whitelist and whole-file operations.
#include "platform/files/save_area.h"

#include "core/system/console.h"
#include "core/streams/stream_files.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Turns game file names into paths in the user's save folder, or passes them through when the
// whitelist holds them, and runs reads, writes, deletes and existence tests on the result.
// LoadSave_SavePath is the common gate for these operations. The game name must be set before
// GetSavePrePend can build the folder path, which then stays fixed. SaveArea_LinkGameFiles hands
// the readers and the writer to the stream code.
struct WhitelistEntry {
    std::string path;
    bool prefix;
};

std::string g_gameName;
std::string g_savePrefix;
std::vector<WhitelistEntry> g_whitelist;

}  // namespace

std::string SaveArea_SafeDirectoryName(const char* name)
{
    std::string safe;
    if (name == nullptr) return safe;
    for (const char* p = name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        // The name becomes a single folder, so "My/Game" turns into "My_Game" instead of two
        // levels. Bytes from 0x80 up are kept, which preserves UTF-8.
        safe += (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : static_cast<char>(c);
    }
    // ".." would lead out of the parent folder; it becomes "__".
    if (safe == "." || safe == "..") safe.assign(safe.size(), '_');
    return safe;
}

void SaveArea_SetGameName(const char* name) { g_gameName = SaveArea_SafeDirectoryName(name); }

const std::string& GetSavePrePend()
{
    // An empty prefix means not built yet, so each call tries again until HOME and the game name
    // are both there. After that, a new game name no longer moves the save area.
    if (g_savePrefix.empty()) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] != '\0' && !g_gameName.empty()) {
            // HOME "/home/u" and game "Demo" give "/home/u/.config/Demo/". The final slash is
            // needed because file names are appended directly.
            std::string prefix = std::string(home) + "/.config/" + g_gameName + "/";
            CreateDirectoryRecursive(prefix);
            DebugConsole->Output("SavePrePend %s \n", prefix.c_str());
            g_savePrefix = prefix;
        }
    }
    return g_savePrefix;
}

bool LoadSave_SavePath(std::string& out, const char* name)
{
    out.clear();
    if (name == nullptr) return false;
    std::string_view view(name);
    // A ".." segment is refused wherever it stands, also under a whitelisted folder.
    std::string_view relative = view;
    // One leading separator is ignored for this first test only, so that full paths under the save
    // prefix or the whitelist can get through it.
    if (!relative.empty() && (relative[0] == '/' || relative[0] == '\\')) relative.remove_prefix(1);
    if (!File_IsContainedName(relative)) return false;

    const std::string& prefix = GetSavePrePend();
    const char* wd = GetWorkingDirectory();
    if (wd != nullptr && view.starts_with(wd)) {
        view.remove_prefix(std::strlen(wd));
    } else if (!prefix.empty() && view.starts_with(prefix)) {
        view.remove_prefix(prefix.size());
    } else if (Whitelist_Contains(name)) {
        // A whitelisted path is used where it stands: it gets no prefix and keeps its capitals.
        out = name;
        File_ForwardSlashes(out);
        return true;
    }
    // Tested again on what is left after stripping. An absolute name such as "/etc/x" that is not
    // whitelisted passes the first test and is refused here.
    if (!File_IsContainedName(view)) return false;
    out = prefix;
    File_AppendLowerCase(out, view);
    File_ForwardSlashes(out);
    return true;
}

uint8_t* LoadSave_ReadSaveFile(const char* name, size_t* outSize)
{
    if (outSize) *outSize = 0;
    // Cleared so that ENOMEM after a null result comes from this call, even when the name is
    // refused before any read.
    errno = 0;
    std::string path;
    if (!LoadSave_SavePath(path, name)) return nullptr;
    return LoadSave_ReadWholeFile(path.c_str(), outSize);
}

bool LoadSave_WriteFile(const char* name, const void* data, size_t length)
{
    std::string path;
    if (!LoadSave_SavePath(path, name)) {
        DebugConsole->Output("Unable to write file %s: the name leaves the save area\n", name ? name : "");
        return false;
    }
    std::string dir = File_GetDirectory(path);
    // A failure here is not returned; the write below then finds no folder and its result reaches
    // the caller.
    if (!dir.empty()) CreateDirectoryRecursive(dir);
    return File_WriteWhole(path.c_str(), data, length);
}

bool LoadSave_SaveFileExists(const char* name)
{
    std::string path;
    return LoadSave_SavePath(path, name) && PathExists(path.c_str());
}

bool LoadSave_DeleteFile(const char* name)
{
    std::string path;
    return LoadSave_SavePath(path, name) && std::remove(path.c_str()) == 0;
}

bool File_Exists(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name); }

void Whitelist_Add(const char* path, bool prefix)
{
    if (path != nullptr) g_whitelist.push_back({path, prefix});
}

bool Whitelist_Contains(const char* path)
{
    if (path == nullptr) return false;
    std::string_view view(path);
    for (const WhitelistEntry& e : g_whitelist) {
        // Prefix entries match with exact case, whole entries without regard to case: a prefix
        // "/data/" covers "/data/x" but not "/Data/x", while a whole entry "/data/A.ini" also
        // matches "/data/a.INI".
        if (e.prefix ? view.starts_with(e.path) : strcasecmp(path, e.path.c_str()) == 0) return true;
    }
    return false;
}

bool Whitelist_ContainsPrefix(const char* path)
{
    if (path == nullptr) return false;
    std::string_view view(path);
    for (const WhitelistEntry& e : g_whitelist)
        if (e.prefix && view.starts_with(e.path)) return true;
    return false;
}

void SaveArea_LinkGameFiles()
{
    // The lambdas capture nothing and convert between size_t lengths here and int64_t lengths
    // there.
    GameFileAccess access;
    access.readSaveFile = [](const char* name, int64_t* size) -> void* {
        size_t got = 0;
        void* data = LoadSave_ReadSaveFile(name, &got);
        *size = int64_t(got);
        return data;
    };
    access.readBundleFile = [](const char* name, int64_t* size) -> void* {
        size_t got = 0;
        void* data = LoadSave_ReadBundleFile(name, &got);
        *size = int64_t(got);
        return data;
    };
    access.writeSaveFile = [](const char* name, const void* data, int64_t length) {
        return LoadSave_WriteFile(name, data, size_t(length));
    };
    GameFiles_Install(access);
}

// Files and directories of the save area and the bundle: existence, deletion, renaming,
// copying, directories and wildcard searches. Changes only ever touch the save area.
#include <cerrno>
#include <cstdio>
#include <string>

#include "builtins/files/file_families.h"
#include "builtins/files/file_paths.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/files/file_find.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// Answers script calls about files by mapping names into the save area and the bundle. Queries
// look in both places, while calls that change something map their target to the save area only.
// Most calls stand alone, but the find calls share one result list: file_find_first fills it,
// file_find_next walks it and file_find_close empties it. Only one search can therefore be open at
// a time.
CFileFindList g_Found;
// True only while a search that matched something is open. file_find_next tests it before it
// touches the list.
bool g_Searching = false;

void F_FileExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    SetReal(*result, name != nullptr && File_Exists(name) ? 1 : 0);
}

void F_FileDelete(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    // The name must exist in the save area, so a file found only in the bundle gives 0 and stays.
    SetReal(*result, name != nullptr && LoadSave_SaveFileExists(name) && LoadSave_DeleteFile(name) ? 1 : 0);
}

void F_FileRename(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* from = GetArgString(args, 0);
    const char* to = GetArgString(args, 1);
    std::string fromPath, toPath;
    // The source must be in the save area, but the target need only map there. The checks run from
    // left to right, so rename is reached only with both paths filled in. No directory is made for
    // the target, and a rename into a missing one gives 0.
    const bool ok = from != nullptr && to != nullptr && LoadSave_SaveFileExists(from) && LoadSave_SavePath(fromPath, from) &&
                    LoadSave_SavePath(toPath, to) && std::rename(fromPath.c_str(), toPath.c_str()) == 0;
    SetReal(*result, ok ? 1 : 0);
}

// Reads the whole source (a regular file of the save area, else of the bundle); the copy is
// written whole, so a failed copy never leaves a short destination.
void F_FileCopy(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* from = GetArgString(args, 0);
    const char* to = GetArgString(args, 1);
    // Here 0 means success and -1 failure, unlike the neighbouring calls, which answer 1 and 0.
    SetReal(*result, -1);
    std::string source, destination;
    const bool sourceMapped = from != nullptr && FilePath_Existing(from, source);
    const bool destinationMapped = to != nullptr && LoadSave_SavePath(destination, to);
    // Done before the source is read, so the target's directory can appear even when the copy then
    // fails.
    if (destinationMapped) CreateDirectoryForFile(destination);
    size_t size = 0;
    // Cleared so that ENOMEM below can only come from the reads in this call.
    errno = 0;
    uint8_t* data = sourceMapped ? LoadSave_ReadWholeFile(source.c_str(), &size) : nullptr;
    // A source that is there but could not be held is not copied, and the bundle's file of
    // that name never stands in for it: the failure answer, said as a refusal.
    if (data == nullptr && errno != ENOMEM && from != nullptr) data = LoadSave_ReadBundleFile(from, &size);
    if (data == nullptr && errno == ENOMEM) {
        Function_ReportRefusal();
        return;
    }
    if (data == nullptr) {
        DebugConsole->Output("Unable to open source file %s\n", from ? from : "");
        return;
    }
    if (!destinationMapped || !File_WriteWhole(destination.c_str(), data, size)) {
        DebugConsole->Output("Unable to open destination file %s\n", to ? to : "");
    } else {
        SetReal(*result, 0);
    }
    // Reached whether or not the write worked. The returns above hold no data, so nothing is left
    // to free there.
    MEMORY_FREE(data);
}

void F_DirectoryExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    std::string path;
    bool found = false;
    if (name != nullptr) {
        // A name that can't be mapped counts as not found in that place. The bundle is asked only
        // when the save area has no such directory.
        found = LoadSave_SavePath(path, name) && DirectoryExists(path.c_str());
        if (!found) found = LoadSave_BundlePath(path, name) && DirectoryExists(path.c_str());
    }
    SetReal(*result, found ? 1 : 0);
}

void F_DirectoryCreate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    std::string path;
    // Creates missing parent directories too, always inside the save area.
    SetReal(*result, name != nullptr && LoadSave_SavePath(path, name) && CreateDirectoryRecursive(path) ? 1 : 0);
}

void F_DirectoryDestroy(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(*result, 0); }

// Shared by a new search, the close call and registration, so the list and the flag are always
// reset together.
void EndSearch()
{
    g_Found.Clear();
    g_Searching = false;
}

void F_FindFirst(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetValueString(result, "");
    // The old search ends even if the new mask is null or matches nothing, so file_find_next can't
    // go on with old names.
    EndSearch();
    const char* mask = GetArgString(args, 0);
    if (mask == nullptr) return;
    std::string savePattern, bundlePattern;
    // A mask refused for one place leaves that pattern empty, and the other place can still be
    // searched.
    if (!LoadSave_SavePath(savePattern, mask)) savePattern.clear();
    if (!LoadSave_BundlePath(bundlePattern, mask)) bundlePattern.clear();
    Platform_FindFiles(&g_Found, savePattern, bundlePattern);
    // With no match the flag stays false, and file_find_next then answers with an empty string.
    if (g_Found.names.empty()) return;
    g_Searching = true;
    SetValueString(result, g_Found.names[0].c_str());
}

void F_FindNext(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetValueString(result, "");
    if (!g_Searching) return;
    // The first name was already returned by file_find_first, so the index moves before it is
    // read. With two names, the first call here gives the second name; the next one takes the
    // index to 2, fails the range test and gives an empty string.
    ++g_Found.index;
    if (size_t(g_Found.index) < g_Found.names.size()) SetValueString(result, g_Found.names[size_t(g_Found.index)].c_str());
}

void F_FindClose(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { EndSearch(); }

void F_FileAttributes(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    std::string path;
    // Only the name is read; the second argument has no effect. A missing file gives 0.
    SetReal(*result, name != nullptr && FilePath_Existing(name, path) ? Platform_GetFileAttributes(path.c_str()) : 0);
}

}  // namespace

void FileFns_RegisterFileSystem()
{
    // Drops any search left open by an earlier start before scripts can call file_find_next.
    EndSearch();
    Function_Add("file_exists", F_FileExists, 1, 0);
    Function_Add("file_delete", F_FileDelete, 1, 0);
    Function_Add("file_rename", F_FileRename, 2, 0);
    Function_Add("file_copy", F_FileCopy, 2, 0);
    Function_Add("directory_exists", F_DirectoryExists, 1, 0);
    Function_Add("directory_create", F_DirectoryCreate, 1, 0);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1, 0);
    Function_Add("file_find_first", F_FindFirst, 2, 0);
    Function_Add("file_find_next", F_FindNext, 0, 0);
    Function_Add("file_find_close", F_FindClose, 0, 0);
    Function_Add("file_attributes", F_FileAttributes, 2, 0);
}

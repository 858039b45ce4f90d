// Taking file names apart, starting programs (not supported here), the command-line
// parameters and environment variables.
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/files/file_families.h"
#include "core/system/console.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "platform/system/command_line.h"

namespace {

// Splits and rebuilds file names as text, and answers scripts that ask about programs, start
// parameters and the environment. Most name functions work on the string alone, with null read as
// an empty name; the path and directory functions report null as an error instead. Only
// filename_path looks at real files, and only for a name without a directory. The functions keep
// no state between calls, so scripts may call them in any order.
void F_FilenameName(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* path = GetArgString(args, 0);
    SetValueString(result, File_GetName(path ? path : "").c_str());
}

// The directory part of a name; for a bare name, that of the file it names in the save area,
// else in the bundle. Null (after the fatal report) for a missing text.
bool DirectoryPart(ScriptValue* args, const char* nullMessage, std::string& out)
{
    const char* path = GetArgString(args, 0);
    // The true flag makes this report fatal. The false return tells the caller to stop and leave
    // the empty string it has already set.
    if (path == nullptr) {
        ReportScriptError(nullMessage, true);
        return false;
    }
    out = File_GetDirectory(path);
    return true;
}

void F_FilenamePath(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Set before anything can fail, so the script gets a string even when the name is null or
    // nothing is found.
    SetValueString(result, "");
    std::string dir;
    if (!DirectoryPart(args, "null string passed to filename_path", dir)) return;
    // A bare name has no directory of its own, so the file is looked up, save area first. If it
    // exists in neither place the answer stays empty.
    if (dir.empty()) {
        const char* path = GetArgString(args, 0);
        std::string mapped;
        if (LoadSave_SaveFileExists(path) && LoadSave_SavePath(mapped, path))
            dir = File_GetDirectory(mapped);
        else if (LoadSave_BundleFileExists(path) && LoadSave_BundlePath(mapped, path))
            dir = File_GetDirectory(mapped);
    }
    // The slash is added only to a directory that was found; otherwise an unknown bare name would
    // come back as "/", the root.
    if (!dir.empty()) SetValueString(result, (dir + "/").c_str());
}

void F_FilenameDir(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetValueString(result, "");
    std::string dir;
    if (!DirectoryPart(args, "null string passed to filename_dir", dir)) return;
    // Drops one closing separator, so "saves/" becomes "saves". The size test keeps a lone "/"
    // whole, as stripping it would turn the root into an empty name. No files are looked up here,
    // so a bare name isn't resolved as filename_path does.
    if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    SetValueString(result, dir.c_str());
}

void F_FilenameDrive(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* path = GetArgString(args, 0);
    SetValueString(result, File_GetDrive(path ? path : "").c_str());
}

void F_FilenameExt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* path = GetArgString(args, 0);
    SetValueString(result, File_GetExtension(path ? path : "").c_str());
}

void F_FilenameChangeExt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* pathArg = GetArgString(args, 0);
    const char* extArg = GetArgString(args, 1);
    std::string path = pathArg ? pathArg : "";
    const std::string ext = extArg ? extArg : "";
    // Everything from the last dot on is replaced. For "save.txt" and ".dat" the dot is at 4, so
    // "save" is kept and the result is "save.dat"; an empty extension gives "save". A name without
    // a dot gets one if the extension lacks it, so "save" and "dat" also give "save.dat".
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos)
        path = path.substr(0, dot) + ext;
    else if (!ext.empty() && ext[0] != '.')
        path += "." + ext;
    else
        path += ext;
    SetValueString(result, path.c_str());
}

void F_ExecuteProgram(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* program = GetArgString(args, 0);
    DebugConsole->Output("Cannot execute %s\n", program ? program : "");
    // No program is started: the request is written to the console and the script gets -1.
    SetReal(*result, -1);
}

void F_ExecuteShell(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* program = GetArgString(args, 0);
    // A null name leaves the result unset and writes nothing, whereas execute_program still
    // answers -1.
    if (program == nullptr) return;
    DebugConsole->Output("Cannot execute %s\n", program);
    SetReal(*result, -1);
}

void F_ParameterCount(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(*result, double(g_Parameters.size())); }

void F_ParameterString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    // Indexes run from 0 to one below parameter_count. With three parameters, 0 to 2 are valid,
    // while 3 and -1 give an empty string.
    const bool inRange = index >= 0 && size_t(index) < g_Parameters.size();
    SetValueString(result, inRange ? g_Parameters[size_t(index)].c_str() : "");
}

void F_EnvironmentGetVariable(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    // getenv must not be given null, so a null name skips the call. A variable that is unset and
    // one set to nothing both come back as an empty string.
    const char* value = name ? std::getenv(name) : nullptr;
    SetValueString(result, value ? value : "");
}

}  // namespace

void FileFns_RegisterFileNames()
{
    Function_Add("filename_name", F_FilenameName, 1, 0);
    Function_Add("filename_path", F_FilenamePath, 1, 0);
    Function_Add("filename_dir", F_FilenameDir, 1, 0);
    Function_Add("filename_drive", F_FilenameDrive, 1, 0);
    Function_Add("filename_ext", F_FilenameExt, 1, 0);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2, 0);
}

// Both functions read argument 0 only, so the further arguments a script passes have no effect.
void FileFns_RegisterPrograms()
{
    Function_Add("execute_program", F_ExecuteProgram, 3, 0);
    Function_Add("execute_shell", F_ExecuteShell, 2, 0);
}

void FileFns_RegisterParameters()
{
    Function_Add("parameter_count", F_ParameterCount, 0, 0);
    Function_Add("parameter_string", F_ParameterString, 1, 0);
    Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1, 0);
}

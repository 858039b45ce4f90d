// The INI built-ins: one open INI file at a time, read and written by section and key,
// written back to the save area at close when it changed and has a name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/files/file_families.h"
#include "builtins/files/file_paths.h"
#include "builtins/maths/math_families.h"
#include "core/text/ini.h"
#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/values/value_text.h"

namespace {

// Keeps one INI file in g_Ini and lets scripts read, change and close it. Opening, from text or by
// name, first closes the file already open, so its changes are flushed before the new one takes
// over. The functions that work on sections and keys get the file through OpenIni, which reports a
// script error and gives null when there is none; they then skip the file work. Closing hands the
// file's text to the script, while FileFns_DiscardIni drops the file without calling Flush.
IniFile* g_Ini = nullptr;

const char kNoIniToRead[] = "Trying to read from undefined INI file";
const char kNoIniToChange[] = "Trying to change undefined INI file";

// Flushes (writing a changed, named file) and closes the open INI file; its text (the caller
// frees it with MEMORY_FREE), or null when none was open.
char* CloseIni()
{
    if (g_Ini == nullptr) return nullptr;
    // The flush has to come before the delete, as the text is made from the file; clearing g_Ini
    // lets a later close find nothing.
    char* text = g_Ini->Flush();
    delete g_Ini;
    g_Ini = nullptr;
    return text;
}

IniFile* OpenIni(const char* message)
{
    if (g_Ini == nullptr) ReportScriptError(message, false);
    return g_Ini;
}

void F_IniOpenFromString(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* text = GetArgString(args, 0);
    MEMORY_FREE(CloseIni());
    g_Ini = new IniFile;
    // Null text still replaces the open file, with an empty one, whereas ini_open given a null
    // name leaves the open file alone.
    g_Ini->LoadFromString(text ? text : "");
}

void F_IniOpen(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    if (name == nullptr) return;
    std::string copy = name;  // the close may run scripts' text releases
    MEMORY_FREE(CloseIni());
    g_Ini = new IniFile(copy.c_str(), true);
}

void F_IniClose(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    char* text = CloseIni();
    // Set before the free, because text is read here; with no file open the result is an empty
    // string.
    SetResultText(result, text ? text : "", text ? std::strlen(text) : 0);
    MEMORY_FREE(text);
}

void F_IniReadString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    if (IniKey* key = ini->GetKey(GetArgString(args, 0), GetArgString(args, 1))) {
        SetResultText(result, key->value, std::strlen(key->value));
        return;
    }
    // The default need not be a string: it is returned as text, and the buffer's memory is freed
    // only after the result is set.
    ValueTextBuffer text{nullptr, 0, 0};
    AppendValueText(&text, &args[2]);
    SetResultText(result, text.data ? text.data : "", text.length);
    MEMORY_FREE(text.data);
}

void F_IniReadReal(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double fallback = GetArgReal(args, 2);
    // Set first, so the default also stands when no file is open. A key that exists replaces it
    // even if its value is no number: strtod_l turns "abc" into 0 and "12abc" into 12.
    SetReal(*result, fallback);
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    if (IniKey* key = ini->GetKey(GetArgString(args, 0), GetArgString(args, 1)))
        SetReal(*result, strtod_l(key->value, nullptr, File_CLocale()));
}

void F_IniWriteString(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IniFile* ini = OpenIni(kNoIniToRead)) ini->WriteString(GetArgString(args, 0), GetArgString(args, 1), GetArgString(args, 2));
}

void F_IniWriteReal(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    char value[512];
    {
        // The inner block ends the locale object's life before the file is changed. "%f" keeps six
        // decimals, so 0.1234567 is stored as 0.123457; the longest double needs about 317
        // characters, which fits in 512.
        CNumberLocale c;
        std::snprintf(value, sizeof value, "%f", GetArgReal(args, 2));
    }
    ini->WriteString(GetArgString(args, 0), GetArgString(args, 1), value);
}

void F_IniKeyExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IniFile* ini = OpenIni(kNoIniToRead)) SetReal(*result, ini->GetKey(GetArgString(args, 0), GetArgString(args, 1)) ? 1 : 0);
}

void F_IniSectionExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IniFile* ini = OpenIni(kNoIniToRead)) SetReal(*result, ini->GetSection(GetArgString(args, 0)) ? 1 : 0);
}

void F_IniKeyDelete(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IniFile* ini = OpenIni(kNoIniToChange)) ini->DeleteKey(GetArgString(args, 0), GetArgString(args, 1));
}

void F_IniSectionDelete(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IniFile* ini = OpenIni(kNoIniToChange)) ini->DeleteSection(GetArgString(args, 0));
}

}  // namespace

void FileFns_RegisterIni()
{
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1, 0);
    Function_Add("ini_open", F_IniOpen, 1, 0);
    Function_Add("ini_close", F_IniClose, 0, 0);
    Function_Add("ini_read_string", F_IniReadString, 3, 0);
    Function_Add("ini_read_real", F_IniReadReal, 3, 0);
    Function_Add("ini_write_string", F_IniWriteString, 3, 0);
    Function_Add("ini_write_real", F_IniWriteReal, 3, 0);
    Function_Add("ini_key_exists", F_IniKeyExists, 2, 0);
    Function_Add("ini_section_exists", F_IniSectionExists, 1, 0);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2, 0);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1, 0);
}

void FileFns_DiscardIni()
{
    // Deleting null does nothing, so this may be called with no file open.
    delete g_Ini;
    g_Ini = nullptr;
}

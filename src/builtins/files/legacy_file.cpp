// The legacy text file: one file without a handle. Its name maps like every other file name:
// read from the save area, else the bundle, through standard I/O; written and appended in the
// save area. What a game writes is kept in memory and written at file_close through the
// common whole-file writer, so the old file stays whole until the new one is complete.
#include <cstdio>
#include <string>

#include "builtins/files/file_families.h"
#include "builtins/files/file_paths.h"
#include "core/memory/memory.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

enum LegacyState { kClosed = 0, kReading = 1, kWriting = 2 };

struct LegacyFile {
    int state = kClosed;
    std::string name;
    FILE* stream = nullptr;   // while reading
    std::string path;         // while writing: the save-area file written at the close
    std::string text;         // while writing: the whole new contents
} g_Legacy;

constexpr size_t kLineLimit = 1023;

// Closes the file; one open for writing is written whole (a failure is reported on the
// debug output by the writer, and the old file stays).
void Close()
{
    if (g_Legacy.stream != nullptr) std::fclose(g_Legacy.stream);
    if (g_Legacy.state == kWriting) File_WriteWhole(g_Legacy.path.c_str(), g_Legacy.text.data(), g_Legacy.text.size());
    g_Legacy = LegacyFile{};
}

bool ReadingOrReport(const char* message)
{
    if (g_Legacy.state == kReading) return true;
    ReportScriptError(message, false);
    return false;
}

bool WritingOrReport()
{
    if (g_Legacy.state == kWriting) return true;
    ReportScriptError("File not opened for writing.", false);
    return false;
}

void F_OpenRead(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    Close();
    std::string path;
    if (name == nullptr || !FilePath_Existing(name, path)) return;
    g_Legacy.stream = std::fopen(path.c_str(), "r");
    if (g_Legacy.stream == nullptr) return;
    g_Legacy.name = name;
    g_Legacy.state = kReading;
}

// Writing starts empty, appending from the save area's file as it is. A file that is there
// but cannot be read is not opened: writing it back would lose its contents.
void OpenForWriting(ScriptValue* args, bool append, const char* noName)
{
    const char* name = GetArgString(args, 0);
    Close();
    if (name == nullptr) {
        ReportScriptError(noName, false);
        return;
    }
    std::string path;
    if (!LoadSave_SavePath(path, name)) return;
    if (append && PathExists(path.c_str())) {
        size_t size = 0;
        uint8_t* old = LoadSave_ReadWholeFile(path.c_str(), &size);
        if (old == nullptr) return;
        g_Legacy.text.assign(reinterpret_cast<const char*>(old), size);
        MemoryManager::Free(old);
    }
    g_Legacy.name = name;
    g_Legacy.path = path;
    g_Legacy.state = kWriting;
}

void F_OpenWrite(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) { OpenForWriting(args, false, "Error opening file for writing."); }
void F_OpenAppend(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) { OpenForWriting(args, true, "Error opening file for appending."); }
void F_Close(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Close(); }

// Characters up to a line end or the end of the stream (at most the line limit); the line
// feed is kept when keepLineFeed is set, otherwise the line end that stopped it is dropped.
std::string ReadLine(bool keepLineFeed)
{
    std::string text;
    while (text.size() < kLineLimit) {
        const int c = std::fgetc(g_Legacy.stream);
        if (c == EOF) break;
        if (keepLineFeed) {
            text += char(c);
            if (c == '\n') break;
        } else {
            if (c == '\n' || c == '\r') break;
            text += char(c);
        }
    }
    return text;
}

void F_ReadString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    if (ReadingOrReport("File not opened for reading.")) SetValueString(result, ReadLine(false).c_str());
}

void F_Readln(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    if (ReadingOrReport("File not opened for reading.")) SetValueString(result, ReadLine(true).c_str());
}

void F_ReadReal(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    if (!ReadingOrReport("File not opened for reading.")) return;
    double value = 0;
    CNumberLocale c;
    if (std::fscanf(g_Legacy.stream, "%lf", &value) != 1) value = 0;
    SetReal(*result, value);
}

void F_Eof(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    if (ReadingOrReport("File is not opened for reading.")) SetReal(*result, std::feof(g_Legacy.stream) ? 1 : 0);
}

void F_WriteString(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (!WritingOrReport()) return;
    if (const char* text = GetArgString(args, 0)) g_Legacy.text += text;
}

void F_WriteReal(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (!WritingOrReport()) return;
    CNumberLocale c;
    char number[512];
    std::snprintf(number, sizeof number, "%10.4f", GetArgReal(args, 0));
    g_Legacy.text += number;
}

void F_Writeln(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*)
{
    if (WritingOrReport()) g_Legacy.text += '\n';
}

}  // namespace

void FileFns_CloseLegacy() { Close(); }

void FileFns_RegisterLegacy()
{
    Close();
    Function_Add("file_open_read", F_OpenRead, 1, 0);
    Function_Add("file_open_write", F_OpenWrite, 1, 0);
    Function_Add("file_open_append", F_OpenAppend, 1, 0);
    Function_Add("file_close", F_Close, 0, 0);
    Function_Add("file_read_string", F_ReadString, 0, 0);
    Function_Add("file_read_real", F_ReadReal, 0, 0);
    Function_Add("file_readln", F_Readln, 0, 0);
    Function_Add("file_eof", F_Eof, 0, 0);
    Function_Add("file_write_string", F_WriteString, 1, 0);
    Function_Add("file_write_real", F_WriteReal, 1, 0);
    Function_Add("file_writeln", F_Writeln, 0, 0);
}

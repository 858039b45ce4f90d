// The legacy text file: one file without a handle. Its name maps like every other file name:
// read from the save area, else the bundle, written and appended in the save area, all through
// standard I/O. Writes go to the stream as they are made ("w+" empties the file at the open,
// "a+" writes at its end), so a runner that is killed leaves what was written, less at most
// the stream's buffer; a failed write or close is reported once on the debug output. No open
// waits: a pipe or device is opened as the whole-file writer opens one to write in place
// (write-only; a pipe nobody reads is refused), and a pipe nobody writes is refused to a reader.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

#include "builtins/files/file_families.h"
#include "builtins/files/file_paths.h"
#include "core/streams/file_open.h"
#include "core/streams/pipe_signal.h"
#include "core/system/console.h"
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
    FILE* stream = nullptr;
    std::string path;      // while writing: the save-area file, for reports
    bool failed = false;   // while writing: a failure has been reported
    bool inPlace = false;  // while writing: a pipe or device, whose reader may go away
} g_Legacy;

constexpr size_t kLineLimit = 1023;

void ReportWriteFailure(int error)
{
    if (g_Legacy.failed) return;
    g_Legacy.failed = true;
    DebugConsole->Output("Unable to write file %s: %s\n", g_Legacy.path.c_str(), std::strerror(error != 0 ? error : EIO));
}

// Closes the file; one open for writing has its buffer written out first.
void Close()
{
    if (g_Legacy.stream != nullptr) {
        std::optional<PipeSignalHold> hold;
        if (g_Legacy.inPlace) hold.emplace();
        errno = 0;
        if (std::fclose(g_Legacy.stream) != 0 && g_Legacy.state == kWriting) {
            const int error = errno;
            if (hold) hold->Answered(error);
            ReportWriteFailure(error);
        }
    }
    g_Legacy = LegacyFile{};
}

void Put(const char* text, size_t length)
{
    std::optional<PipeSignalHold> hold;
    if (g_Legacy.inPlace) hold.emplace();
    errno = 0;
    if (std::fwrite(text, 1, length, g_Legacy.stream) != length) {
        const int error = errno;
        if (hold) hold->Answered(error);
        ReportWriteFailure(error);
    }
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
    g_Legacy.stream = GameFiles_OpenStreamForReading(path.c_str());
    if (g_Legacy.stream == nullptr) return;
    g_Legacy.name = name;
    g_Legacy.state = kReading;
}

// "w+" empties the file, "a+" keeps it and writes at its end; the folders of the path are
// made first. A pipe or device is written where it is, on the probe's descriptor (it cannot be
// read back as "w+" would). A file that cannot be opened leaves the legacy file closed.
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
    CreateDirectoryForFile(path);
    WriteProbe probe;
    int refused = GameFiles_ProbeForWriting(path.c_str(), &probe);
    if (refused == 0 && probe.special >= 0) {
        g_Legacy.stream = fdopen(probe.special, append ? "a" : "w");
        if (g_Legacy.stream == nullptr) {
            refused = errno;
            close(probe.special);
        }
        g_Legacy.inPlace = g_Legacy.stream != nullptr;
    } else if (refused == 0) {
        g_Legacy.stream = std::fopen(path.c_str(), append ? "a+" : "w+");
    }
    if (g_Legacy.stream == nullptr) {
        DebugConsole->Output("Unable to write file %s: %s\n", path.c_str(), std::strerror(refused != 0 ? refused : errno));
        return;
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
    if (const char* text = GetArgString(args, 0)) Put(text, std::strlen(text));
}

void F_WriteReal(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (!WritingOrReport()) return;
    CNumberLocale c;
    char number[512];
    const int length = std::snprintf(number, sizeof number, "%10.4f", GetArgReal(args, 0));
    if (length > 0) Put(number, std::min(size_t(length), sizeof number - 1));
}

void F_Writeln(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*)
{
    if (WritingOrReport()) Put("\n", 1);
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

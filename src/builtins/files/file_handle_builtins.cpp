// The binary and text file built-ins: two tables of 31 handles (1..31) over in-memory file
// copies, written back to the save area when a writable handle closes.
#include <cerrno>
#include <cstdio>
#include <string>

#include "builtins/files/file_families.h"
#include "builtins/files/file_paths.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/files/file_handles.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Gives scripts numbered handles onto files held in memory. An open call takes the lowest free
// slot, gets a LoadSaveFile and stores it there; its index is the handle that later calls pass as
// argument 0. Each such call checks the handle against its table before touching the slot. Closing
// gives the file to LoadSave_fclose and frees the slot for reuse. Binary and text handles are
// numbered apart, so handle 1 can be open in both tables at once, and a handle has meaning only to
// its own family.
constexpr int kSlots = 32;  // slot 0 is never used

// The slot owns file from a successful open until it is closed. The path is kept so that a rewrite
// can open the same file again. The mode decides which byte calls work: reading needs 0 or 2,
// writing needs 1 or 2.
struct BinarySlot {
    bool inUse = false;
    std::string path;
    int32_t mode = 0;
    LoadSaveFile* file = nullptr;
};

// One value says both whether a text slot is taken and in which direction it was opened. A text
// handle is never open for both reading and writing.
enum TextState { kClosed = 0, kReading = 1, kWriting = 2 };

// Unlike a binary slot there is no separate in-use flag: kClosed marks the slot as free, and
// FreeText looks for just that.
struct TextSlot {
    int state = kClosed;
    std::string path;
    LoadSaveFile* file = nullptr;
};

BinarySlot g_Binary[kSlots];
TextSlot g_Text[kSlots];

const char kNoMoreFiles[] = "Cannot open another file (maximum exceeded).";

// Finds a slot but doesn't mark it taken, so an open that fails later has nothing to undo. With 1
// and 3 in use it gives 2. When 1 to 31 are all taken it reports the error and gives -1.
int FreeBinary()
{
    for (int i = 1; i < kSlots; ++i)
        if (!g_Binary[i].inUse) return i;
    ReportScriptError(kNoMoreFiles, false);
    return -1;
}

int FreeText()
{
    for (int i = 1; i < kSlots; ++i)
        if (g_Text[i].state == kClosed) return i;
    ReportScriptError(kNoMoreFiles, false);
    return -1;
}

// The open binary slot of a handle argument; null (after the message) otherwise.
BinarySlot* OpenBinary(ScriptValue* args, const char* message)
{
    const int32_t handle = GetArgInt32(args, 0);
    if (handle < 1 || handle >= kSlots || !g_Binary[handle].inUse) {
        ReportScriptError(message, false);
        return nullptr;
    }
    return &g_Binary[handle];
}

// The file goes to LoadSave_fclose before the pointer is dropped, as the slot holds the only
// reference kept here. The mode stays behind, which does no harm because the next open sets it
// again.
void CloseBinary(BinarySlot& slot)
{
    LoadSave_fclose(slot.file);
    slot.file = nullptr;
    slot.inUse = false;
    slot.path.clear();
}

void CloseText(TextSlot& slot)
{
    // F_TextClose passes a slot in range without looking at its state, so a free slot with no file
    // can arrive here. Closing the same text handle twice therefore does nothing the second time.
    if (slot.file != nullptr) LoadSave_fclose(slot.file);
    slot.file = nullptr;
    slot.state = kClosed;
    slot.path.clear();
}

// ---- binary files ----

void F_BinOpen(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    const int32_t mode = GetArgInt32(args, 1);
    // The failure answer is set first, so each early return below leaves -1 in the result.
    SetReal(*result, -1);
    const int handle = FreeBinary();
    if (handle < 0) return;
    BinarySlot& slot = g_Binary[handle];
    slot.path.clear();
    std::string path;
    LoadSaveFile* file = nullptr;
    // Cleared so that the ENOMEM test below sees a failure of this open, not a value left by an
    // earlier call.
    errno = 0;
    // A file that exists is found in the save area, then in the bundle. A name found in neither
    // maps to the save area, where the writing modes can create it.
    if (name != nullptr && FilePath_ExistingOrSave(name, path)) {
        if (mode == 0) {
            file = LoadSave_fopen(path.c_str(), "rb");
        } else {
            // Only modes other than 0 get here, so a plain read creates no directory.
            std::string savePath;
            if (LoadSave_SavePath(savePath, path.c_str())) CreateDirectoryForFile(savePath);
            file = LoadSave_fopen(path.c_str(), mode == 1 ? "wb" : "rw");
        }
    }
    if (file == nullptr && errno == ENOMEM) {
        // A file that is there but could not be held. Opened for reading, its -1 would read as
        // "no such file" (a game then starts a new save over the player's): the run ends. The
        // other modes open a missing file, so their -1 already says that something failed.
        if (mode == 0)
            Function_EndRefusal();
        else
            Function_ReportRefusal();
        return;
    }
    if (file == nullptr) {
        DebugConsole->Output("Error opening binary file %s\n", name ? name : "");
        return;
    }
    // The slot is filled only once the open has worked. Until inUse is set, FreeBinary would hand
    // out this same index again.
    slot.path = path;
    slot.file = file;
    slot.mode = mode;
    slot.inUse = true;
    SetReal(*result, handle);
}

void F_BinRewrite(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    BinarySlot* slot = OpenBinary(args, "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    // The old copy must be closed before the file is opened again as empty. In the other order,
    // writing back the old contents would follow the emptying.
    LoadSave_fclose(slot->file);
    slot->file = LoadSave_fopen(slot->path.c_str(), "wb");
    // After a rewrite the handle is for writing only, even if it was opened with mode 0 or 2, so
    // file_bin_read_byte then reports an error.
    slot->mode = 1;
    if (slot->file == nullptr) CloseBinary(*slot);
}

void F_BinClose(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (BinarySlot* slot = OpenBinary(args, "Trying to close unopened file.")) CloseBinary(*slot);
}

void F_BinPosition(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (BinarySlot* slot = OpenBinary(args, "File is not opened.")) SetReal(*result, double(LoadSave_ftell(slot->file)));
}

void F_BinSize(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Counts the bytes of the copy in memory, not those of the file on disk, which is written back
    // only on closing.
    if (BinarySlot* slot = OpenBinary(args, "File is not opened.")) SetReal(*result, double(slot->file->contents.size()));
}

void F_BinSeek(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The last argument, 0, is the origin as in fseek: the offset counts from the start of the
    // file, not from the current position.
    if (BinarySlot* slot = OpenBinary(args, "File is not opened.")) LoadSave_fseek(slot->file, GetArgInt32(args, 1), 0);
}

void F_BinReadByte(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    BinarySlot* slot = OpenBinary(args, "File is not opened.");
    if (slot == nullptr) return;
    uint8_t byte = 0;
    // A handle in the wrong mode and a read at the end of the file give the same error, and the
    // result is left unset. The mode is tested first, so a refused read doesn't move the position.
    if ((slot->mode != 0 && slot->mode != 2) || LoadSave_fread(&byte, 1, 1, slot->file) != 1) {
        ReportScriptError("Error reading byte.", false);
        return;
    }
    SetReal(*result, byte);
}

void F_BinWriteByte(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    BinarySlot* slot = OpenBinary(args, "File is not opened.");
    if (slot == nullptr) return;
    // Only the low eight bits are kept: 255 stays 255, 256 becomes 0 and -1 becomes 255.
    const uint8_t byte = uint8_t(GetArgInt32(args, 1));
    // In other modes the byte is dropped without a message, unlike a read in the wrong mode.
    if (slot->mode == 1 || slot->mode == 2) LoadSave_fwrite(&byte, 1, 1, slot->file);
}

// ---- text files ----

TextSlot* TextFor(ScriptValue* args, int state, const char* message)
{
    const int32_t handle = GetArgInt32(args, 0);
    // The range is checked before the table is indexed. The state must match exactly, so a closed
    // handle and one open in the other direction are refused alike.
    if (handle < 1 || handle >= kSlots || g_Text[handle].state != state) {
        ReportScriptError(message, false);
        return nullptr;
    }
    return &g_Text[handle];
}

TextSlot* Reading(ScriptValue* args) { return TextFor(args, kReading, "File is not opened for reading."); }
TextSlot* Writing(ScriptValue* args) { return TextFor(args, kWriting, "File not opened for writing."); }

// Takes over the file and publishes the handle. The handle must come from FreeText, because
// whatever the slot held before is overwritten without being closed.
void OpenText(ScriptValue* result, int handle, std::string path, LoadSaveFile* file, int state)
{
    TextSlot& slot = g_Text[handle];
    slot.path = std::move(path);
    slot.file = file;
    slot.state = state;
    SetReal(*result, handle);
}

void F_TextOpenFromString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    const int handle = FreeText();
    if (handle < 0) return;
    const ScriptValue& arg = args[0];
    // Any value but a string is turned away before a file is allocated, leaving -1 and the slot
    // still free.
    if (ValueKind(arg) != VALUE_STRING) {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    auto* file = new LoadSaveFile;
    // The text is copied up to its terminating zero, so the file doesn't depend on the script's
    // string afterwards. A null text gives an empty file, which still opens.
    if (const char* text = GetArgString(args, 0)) file->contents.assign(text, text + std::char_traits<char>::length(text));
    file->textMode = true;
    // The path here is only a label: no file of that name is opened, as the contents are already
    // in memory.
    OpenText(result, handle, "FileFromString", file, kReading);
}

void F_TextOpenRead(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    SetReal(*result, -1);
    const int handle = FreeText();
    if (handle < 0) return;
    std::string path;
    // There is no fallback to a save path here, since a file to be read must already exist. A
    // missing one is only noted on the console, and the script gets -1.
    if (name == nullptr || !FilePath_Existing(name, path)) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
        return;
    }
    errno = 0;
    LoadSaveFile* file = LoadSave_fopen(path.c_str(), "rt");
    // A file that is there but could not be held ends the run: its -1 would read as "no such
    // file", and a game then starts a new save over the player's.
    if (file == nullptr && errno == ENOMEM) {
        Function_EndRefusal();
        return;
    }
    if (file == nullptr) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    OpenText(result, handle, path, file, kReading);
}

// Opens a save-area file for writing: emptied ("w") or kept with the position at its end
// ("a+", a file only in the bundle being copied to the save area first).
void OpenTextForWriting(ScriptValue* result, ScriptValue* args, bool append)
{
    const char* name = GetArgString(args, 0);
    SetReal(*result, -1);
    const int handle = FreeText();
    if (handle < 0) return;
    std::string path;
    LoadSaveFile* file = nullptr;
    // Only a save-area path is accepted, so writing never targets the bundle.
    if (name != nullptr && LoadSave_SavePath(path, name)) {
        // The bundle's copy is brought over before the "a+" open below, which then finds its
        // contents and continues after them. A file already in the save area is left alone, or the
        // player's own text would be replaced by the bundled one.
        if (append && !LoadSave_SaveFileExists(name)) {
            size_t size = 0;
            if (uint8_t* data = LoadSave_ReadBundleFile(name, &size)) {
                LoadSave_WriteFile(path.c_str(), data, size);
                MEMORY_FREE(data);
            } else if (errno == ENOMEM) {
                // The bundle's file could not be held: appending to a new empty file would
                // leave its contents out of the copy for good. No handle, said as a refusal.
                Function_ReportRefusal();
                return;
            }
        }
        CreateDirectoryForFile(path);
        // The steps above may have left errno set, so it is cleared just before the open whose
        // failure is examined.
        errno = 0;
        file = LoadSave_fopen(path.c_str(), append ? "a+" : "w");
        // The file to append to is there but could not be held: no handle, said as a refusal
        // (a missing file opens, so this -1 is no "no such file").
        if (file == nullptr && errno == ENOMEM) {
            Function_ReportRefusal();
            return;
        }
    }
    if (file == nullptr) {
        // The path is empty when the name was null or was refused by the mapping, so the message
        // then shows the name as given.
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.empty() ? (name ? name : "") : path.c_str());
        return;
    }
    file->textMode = true;
    OpenText(result, handle, path, file, kWriting);
}

void F_TextOpenWrite(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) { OpenTextForWriting(result, args, false); }
void F_TextOpenAppend(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) { OpenTextForWriting(result, args, true); }

void F_TextClose(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Only the range is checked: closing a handle that is in range but not open passes without a
    // message.
    const int32_t handle = GetArgInt32(args, 0);
    if (handle < 1 || handle >= kSlots) {
        ReportScriptError("Trying to close text file that has not been opened.", false);
        return;
    }
    CloseText(g_Text[handle]);
}

void F_TextReadString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    TextSlot* slot = Reading(args);
    if (slot == nullptr) return;
    LoadSaveFile* file = slot->file;
    std::string text;
    // Reads up to the line end but not past it. With "ab", a line feed and "cd", the first call
    // gives "ab" and stops at position 2; a second call gives an empty string, and so does each
    // one after it until file_text_readln steps over the line end.
    for (;;) {
        const int c = LoadSave_fgetc(file);
        if (c == '\n' || c == '\r') {
            --file->position;  // the line end stays unread
            break;
        }
        if (c < 0) break;
        text += char(c);
        if (LoadSave_feof(file)) break;
    }
    // Reading at the end can carry the position past the contents, so it is pulled back to the
    // size, from where later calls start.
    if (file->position > file->contents.size()) file->position = file->contents.size();
    SetValueString(result, text.c_str());
}

void F_TextReadReal(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    TextSlot* slot = Reading(args);
    if (slot == nullptr) return;
    // Starts at 0, which is the answer if no number is stored.
    double value = 0;
    LoadSave_ReadReal(slot->file, &value);
    SetReal(*result, value);
}

void F_TextReadln(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    TextSlot* slot = Reading(args);
    if (slot == nullptr) return;
    LoadSaveFile* file = slot->file;
    std::string text;
    // Unlike file_text_read_string this takes the line feed and returns it with the text. Called
    // straight after that function on a line ending in CR LF, it returns just those two characters
    // and moves on to the next line. At the end of the file it returns an empty string.
    while (!LoadSave_feof(file)) {
        const int c = LoadSave_fgetc(file);
        text += char(c);
        if (c == '\n') break;
    }
    SetValueString(result, text.c_str());
}

void F_TextEof(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (TextSlot* slot = Reading(args)) SetReal(*result, LoadSave_feof(slot->file) ? 1 : 0);
}

void F_TextEoln(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (TextSlot* slot = Reading(args)) SetReal(*result, LoadSave_IsLineEnd(slot->file) ? 1 : 0);
}

void F_TextWriteString(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    TextSlot* slot = Writing(args);
    if (slot == nullptr) return;
    if (const char* text = GetArgString(args, 1)) LoadSave_fputs(slot->file, text);
}

void F_TextWriteReal(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    TextSlot* slot = Writing(args);
    if (slot == nullptr) return;
    char text[64];
    {
        // Keeps the decimal point a dot whatever locale the thread has, so 1.5 is never written as
        // "1,5". The inner braces put the old locale back before the text is handed on.
        CNumberLocale c;
        // %g keeps six significant digits, so 1234567 is written as "1.23457e+06". The space after
        // it separates this number from one written next.
        std::snprintf(text, sizeof text, "%g ", GetArgReal(args, 1));
    }
    LoadSave_fputs(slot->file, text);
}

void F_TextWriteln(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (TextSlot* slot = Writing(args)) LoadSave_fputs(slot->file, "\r\n");
}

}  // namespace

// Leaves every slot in both tables free, and a second call finds nothing to do. Both registration
// and shut-down rely on this.
void FileFns_CloseHandles()
{
    for (int i = 1; i < kSlots; ++i) {
        if (g_Binary[i].inUse) CloseBinary(g_Binary[i]);
        if (g_Text[i].state != kClosed) CloseText(g_Text[i]);
    }
}

void FileFns_RegisterBinary()
{
    // Clears the text table as well as the binary one, so handles left from an earlier start don't
    // use up slots in the new one.
    FileFns_CloseHandles();
    Function_Add("file_bin_open", F_BinOpen, 2, 0);
    Function_Add("file_bin_rewrite", F_BinRewrite, 1, 0);
    Function_Add("file_bin_close", F_BinClose, 1, 0);
    Function_Add("file_bin_position", F_BinPosition, 1, 0);
    Function_Add("file_bin_size", F_BinSize, 1, 0);
    Function_Add("file_bin_seek", F_BinSeek, 2, 0);
    Function_Add("file_bin_read_byte", F_BinReadByte, 1, 0);
    Function_Add("file_bin_write_byte", F_BinWriteByte, 2, 0);
}

// Closes nothing itself; it counts on FileFns_RegisterBinary having run before it in the group's
// order.
void FileFns_RegisterText()
{
    Function_Add("file_text_open_from_string", F_TextOpenFromString, 1, 0);
    Function_Add("file_text_open_read", F_TextOpenRead, 1, 0);
    Function_Add("file_text_open_write", F_TextOpenWrite, 1, 0);
    Function_Add("file_text_open_append", F_TextOpenAppend, 1, 0);
    Function_Add("file_text_close", F_TextClose, 1, 0);
    Function_Add("file_text_read_string", F_TextReadString, 1, 0);
    Function_Add("file_text_read_real", F_TextReadReal, 1, 0);
    Function_Add("file_text_readln", F_TextReadln, 1, 0);
    Function_Add("file_text_eof", F_TextEof, 1, 0);
    Function_Add("file_text_eoln", F_TextEoln, 1, 0);
    Function_Add("file_text_write_string", F_TextWriteString, 2, 0);
    Function_Add("file_text_write_real", F_TextWriteReal, 2, 0);
    Function_Add("file_text_writeln", F_TextWriteln, 1, 0);
}

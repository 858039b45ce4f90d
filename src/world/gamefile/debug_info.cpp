// The debug-information file.
#include "world/gamefile/debug_info.h"

#include <cstring>
#include <string>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/files.h"
#include "assets/game_file.h"

// Loads the debug file that lies next to a game file and answers lookups from it.
// DebugInfo_LoadBeside reads the whole file into one buffer, Walk steps through its chunks, and
// KeepTable records where the useful tables lie in that buffer. Offsets inside the tables are
// checked only when a lookup follows them. A missing or malformed file is no error: the lookups
// find nothing. All returned pointers lead into the buffer and end with DebugInfo_Free, which each
// load calls first.
DebugInfoImage g_DebugInfo = {};

namespace {

bool Has(uint64_t offset, uint64_t length)
{
    // Subtracting from the size, rather than adding offset and length, keeps huge values from
    // wrapping past the check.
    return offset <= g_DebugInfo.size && length <= g_DebugInfo.size - offset;
}

// A counted table {u32 count, entries of entryBytes} inside the payload [at, at + length).
void KeepTable(uint32_t at, uint32_t length, uint32_t entryBytes, const uint8_t** entries, uint32_t* count)
{
    if (length < 4)
        return;
    const uint32_t n = ReadU32(g_DebugInfo.data + at);
    // A count too large for the chunk drops the table, leaving the outputs untouched.
    if (uint64_t(n) * entryBytes > length - 4)
        return;
    *entries = g_DebugInfo.data + at + 4;
    *count = n;
}

const char* TextAt(uint32_t offset)
{
    if (offset == 0 || offset >= g_DebugInfo.size)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(g_DebugInfo.data + offset);
    // Text without a terminator before the end of the buffer counts as absent.
    return std::memchr(text, 0, g_DebugInfo.size - offset) ? text : nullptr;
}

void Walk()
{
    const uint8_t* d = g_DebugInfo.data;
    const size_t size = g_DebugInfo.size;
    // The second header word must give the size after the 8-byte header: 92 for a 100-byte file.
    if (size < 8 || uint64_t(ReadU32(d + 4)) + 8 != size)
        return;
    for (uint64_t at = 8; size - at >= 8;) {
        char tag[5];
        std::memcpy(tag, d + at, 4);
        tag[4] = '\0';
        for (int i = 0; i < 4; ++i)
            if (tag[i] < 0x20 || tag[i] > 0x7E)
                tag[i] = '?';
        const uint32_t length = ReadU32(d + at + 4);
        LoaderConsole->Output("Process Chunk: %s   %d\n", tag, int(length));
        // A chunk that overruns the file ends the walk, but tables already found stay usable. This
        // check also keeps the position from passing the size, so the loop's subtraction cannot
        // wrap.
        if (length > size - at - 8)
            return;
        const uint32_t payload = uint32_t(at + 8);
        if (length != 0) {
            if (std::memcmp(tag, "DBGI", 4) == 0)
                KeepTable(payload, length, 8, &g_DebugInfo.dbgiEntries, &g_DebugInfo.dbgiCount);
            else if (std::memcmp(tag, "INST", 4) == 0)
                KeepTable(payload, length, 4, &g_DebugInfo.instEntries, &g_DebugInfo.instCount);
            else if (std::memcmp(tag, "SCPT", 4) == 0)
                KeepTable(payload, length, 4, &g_DebugInfo.scptEntries, &g_DebugInfo.scptCount);
        }
        at += 8 + uint64_t(length);
    }
}

} // namespace

void DebugInfo_LoadBeside(const char* gamePath)
{
    DebugInfo_Free();
    std::string path = gamePath;
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, as in "a.b/game", and is no extension to
    // replace.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return;
    // Turns "dir/game.win" into "dir/game.qndebug".
    path.replace(dot, std::string::npos, ".qndebug");
    if (!PathExists(path.c_str()) || DirectoryExists(path.c_str()))
        return;
    g_DebugInfo.data = LoadSave_ReadWholeFile(path.c_str(), &g_DebugInfo.size);
    if (!g_DebugInfo.data) {
        g_DebugInfo = {};
        return;
    }
    Walk();
}

bool DebugInfo_ForEntry(int32_t entry, const char** source, const uint8_t** lineTable, int32_t* lineBytes)
{
    *source = nullptr;
    *lineTable = nullptr;
    *lineBytes = 0;
    if (!g_DebugInfo.dbgiEntries || entry < 0 || uint32_t(entry) >= g_DebugInfo.dbgiCount)
        return false;
    const uint8_t* e = g_DebugInfo.dbgiEntries + 8 * size_t(entry);
    const uint32_t record = ReadU32(e), table = ReadU32(e + 4);
    // The first word of the record is itself the offset of the source text.
    if (record != 0 && Has(record, 4))
        *source = TextAt(ReadU32(g_DebugInfo.data + record));
    if (table != 0 && Has(table, 4)) {
        const uint64_t bytes = uint64_t(ReadU32(g_DebugInfo.data + table)) * 4;
        // The table opens with its count of 4-byte words, so 10 words give 40 bytes. The upper
        // limit keeps the size within int32_t.
        if (bytes <= 0x7FFFFFF0u && Has(uint64_t(table) + 4, bytes)) {
            *lineTable = g_DebugInfo.data + table + 4;
            *lineBytes = int32_t(bytes);
        }
    }
    // Either half alone is enough for success, so callers must test each output for null.
    return *source || *lineTable;
}

const char* DebugInfo_InstanceName(uint32_t i)
{
    if (!g_DebugInfo.instEntries || i >= g_DebugInfo.instCount)
        return nullptr;
    return TextAt(ReadU32(g_DebugInfo.instEntries + 4 * size_t(i)));
}

void DebugInfo_Free()
{
    MEMORY_FREE(g_DebugInfo.data);
    g_DebugInfo = {};
}

// CSV lines and fields. The quote rules: a double quote opens a quoted field only at the
// start of a field; inside quotes one closes them only before a comma or the end of the
// line; any other quote is held back, the second of a pair writing one literal quote.
// Text after the last line end is a line too, and a UTF-8 byte-order mark is skipped.
#include "core/text/csv.h"

#include "core/memory/memory.h"
#include "core/streams/stream_files.h"

#include <cerrno>
#include <cstring>

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Length of the line end at p (CR LF counts as one), 0 when p is not at one.
int64_t LineEndLength(const char* p, const char* end)
{
    if (p >= end || !IsLineEnd(*p)) return 0;
    return (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
}

struct FieldSink
{
    CsvTable* table;   // NULL: only count the fields
    int row;
    int fields = 0;
    bool failed = false;
};

void StoreField(FieldSink& sink, const char* text, size_t length)
{
    const int column = sink.fields++;
    CsvTable* t = sink.table;
    if (!t || sink.failed || column >= t->columns) return;
    char* cell = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    if (!cell) {
        sink.failed = true;
        return;
    }
    std::memcpy(cell, text, length);
    t->cells[size_t(column) + size_t(sink.row) * size_t(t->columns)] = cell;
}

// Splits one line (without its line end) into fields; `scratch` holds line length bytes.
void SplitLine(const char* line, size_t length, char* scratch, FieldSink& sink)
{
    bool quoted = false;
    bool held = false;         // a stray quote waiting for its partner
    bool fieldStart = true;
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = line[i];
        if (c == '"') {
            if (!quoted && fieldStart) {
                quoted = true;
            } else if (quoted && (i + 1 == length || line[i + 1] == ',')) {
                quoted = false;
            } else if (!held) {
                held = true;
            } else {
                held = false;
                scratch[out++] = '"';
            }
            fieldStart = false;
            continue;
        }
        if (c == ',' && !quoted) {
            StoreField(sink, scratch, out);
            out = 0;
            fieldStart = true;
            continue;
        }
        scratch[out++] = c;
        fieldStart = false;
    }
    StoreField(sink, scratch, out);
}

} // namespace

bool CSV_ReadText(const char* text, int64_t length, CsvTable* table)
{
    *table = CsvTable{};
    errno = 0;
    if (!text || length <= 0) return false;
    const char* end = text + length;
    // A UTF-8 byte-order mark is not part of the first field.
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
        if (length == 0) return false;
    }

    // Lines: every line end closes one; text after the last line end is a line as well.
    int64_t rows = 0;
    const char* firstEnd = nullptr;
    for (const char* p = text; p < end;) {
        const int64_t n = LineEndLength(p, end);
        if (n) {
            if (!firstEnd) firstEnd = p;
            ++rows;
            p += n;
        } else if (++p == end) {
            ++rows;
        }
    }
    if (!firstEnd) firstEnd = end;
    if (rows > INT32_MAX) return false;

    const size_t firstLength = size_t(firstEnd - text);
    char* scratch = static_cast<char*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    if (!scratch) {
        errno = ENOMEM;
        return false;
    }

    FieldSink counter{nullptr, 0};
    SplitLine(text, firstLength, scratch, counter);
    const int64_t columns = counter.fields;
    if (columns > INT32_MAX || uint64_t(columns) * uint64_t(rows) > SIZE_MAX / sizeof(char*)) {
        MemoryManager::Free(scratch);
        return false;
    }

    table->columns = int(columns);
    table->rows = int(rows);
    table->cells = static_cast<char**>(
        MemoryManager::Alloc(size_t(columns) * size_t(rows) * sizeof(char*), __FILE__, __LINE__, true));
    bool ok = table->cells != nullptr;

    int row = 0;
    for (const char* line = text; ok && line < end && row < rows; ++row) {
        const char* stop = line;
        while (stop < end && !IsLineEnd(*stop)) ++stop;
        FieldSink sink{table, row};
        SplitLine(line, size_t(stop - line), scratch, sink);
        ok = !sink.failed;
        line = stop + LineEndLength(stop, end);
    }
    MemoryManager::Free(scratch);
    if (!ok) {
        CsvTable_Free(table);
        errno = ENOMEM;   // the only way a line or the table fails
    }
    return ok;
}

bool CSV_ReadFile(const char* fileName, CsvTable* table)
{
    *table = CsvTable{};
    int64_t size = 0;
    char* data = static_cast<char*>(GameFiles_Read(fileName, &size));
    if (!data) return false;
    const bool ok = CSV_ReadText(data, size, table);
    MemoryManager::Free(data);
    return ok;
}

const char* CsvTable_Cell(const CsvTable* table, int column, int row)
{
    if (!table->cells || column < 0 || row < 0 || column >= table->columns || row >= table->rows) return nullptr;
    return table->cells[size_t(column) + size_t(row) * size_t(table->columns)];
}

void CsvTable_Free(CsvTable* table)
{
    if (table->cells) {
        const size_t count = size_t(table->columns) * size_t(table->rows);
        for (size_t i = 0; i < count; ++i) MemoryManager::Free(table->cells[i]);
        MemoryManager::Free(table->cells);
    }
    *table = CsvTable{};
}

// CSV reading: a text cut into lines and comma-separated fields (double quotes protect
// commas; a doubled quote inside a field stands for one) as a table of text cells, which
// load_csv turns into a data-structure grid.
#pragma once

#include <cstdint>

struct CsvTable
{
    int columns = 0;           // 1 + the separating commas of the first line
    int rows = 0;              // one per line; a last line without a line end counts too
    char** cells = nullptr;    // columns * rows texts, cell (c, r) at c + r * columns;
                               // NULL where a short line gave no field
};

// Reads a whole CSV text. A line ends at CR, LF or CR LF; text after the last line end is a
// line too; a UTF-8 byte-order mark at the start is skipped. False (table empty) for an
// empty text or when memory runs out, then with errno ENOMEM.
bool CSV_ReadText(const char* text, int64_t length, CsvTable* table);
// Reads a game file (save area, else bundle); false when it is missing or empty, or with errno
// ENOMEM when the memory for its bytes or its table was refused.
bool CSV_ReadFile(const char* fileName, CsvTable* table);

const char* CsvTable_Cell(const CsvTable* table, int column, int row);
void CsvTable_Free(CsvTable* table);

// Line information: turns a bytecode offset into a source position, a line number, the name of
// the script or event the line belongs to, and the text of the source line. Used by the error
// report, the debugger's stepping and call stacks.
#pragma once

#include <cstdint>

class VMBuffer;

// A line table is a sequence of 8-byte entries {int32 bytecode offset, int32 character position
// in the source}, ascending by offset.
//
// The entry of the source position the instruction at offset belongs to: the last entry whose
// offset is not above it. Null without a table, for a table shorter than one entry, and for an
// offset before the first entry.
const uint8_t* Code_FindLineEntry(const VMBuffer* lineTable, int32_t offset);

// The line number of an entry's position: lines count from 1 at the start of the source, or,
// after a "#line NAME NUMBER" directive line, from NUMBER on the line that follows it. -1 for a
// null entry or source. When outName is given and a directive was met, it receives a copy of
// NAME (from the memory manager; the caller frees it with MemoryManager::Free).
int32_t Code_GetLineNumber(const uint8_t* entry, const char* source, char** outName);

// The text of the source line holding an entry's position, cut at 255 bytes, in a static buffer
// valid until the next call; "<unknown source line>" for a null entry or source.
const char* Code_GetSourceLineText(const uint8_t* entry, const char* source);

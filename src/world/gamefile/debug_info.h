// The debug-information file beside the game file (its extension replaced by ".qndebug"): a
// container of the game file's kind whose DBGI chunk gives, per code entry, its source text
// and its line table; INST names the instances' creation code and SCPT the scripts. It is
// optional and only read; whatever in it lies outside the file is treated as absent.
#pragma once

#include <cstddef>
#include <cstdint>

struct DebugInfoImage {
    uint8_t* data;                // the whole file, or null
    size_t size;
    const uint8_t* dbgiEntries;   // per code entry: {u32 record offset, u32 line table offset}
    uint32_t dbgiCount;
    const uint8_t* instEntries;   // u32 text offsets
    uint32_t instCount;
    const uint8_t* scptEntries;
    uint32_t scptCount;
};
extern DebugInfoImage g_DebugInfo;

// Reads the debug-information file for the game file at path when there is one.
void DebugInfo_LoadBeside(const char* gamePath);
// Code entry i's source text and line table (lineBytes bytes of 8-byte entries); false when
// the file has none for it.
bool DebugInfo_ForEntry(int32_t entry, const char** source, const uint8_t** lineTable, int32_t* lineBytes);
// The name of instance creation code i, or null.
const char* DebugInfo_InstanceName(uint32_t i);
void DebugInfo_Free();

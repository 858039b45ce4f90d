// The two passes over the loaded game file. The first (during start-up) checks the file,
// reads the header, registers the built-in functions, keeps the code entries and string
// constants and links the variable references. The second (when the game is prepared)
// empties the resource tables and hands every chunk to its reader (chunk_table.h). The file
// is patched in place once, however often the passes run over it.
#pragma once

#include <cstddef>
#include <cstdint>

// The first pass; false when the file is refused (the reason is GameFile_Error()). Nothing is
// read from a refused file.
bool Loader_FirstPass(uint8_t* file, size_t size);
// The second pass over the file of the first; false when a chunk is unknown or refused (a
// refusal leaves its reason in GameFile_Error()).
bool Loader_SecondPass();
// The global object: the self of global code, made by the second pass.
class QNObjectBase;
QNObjectBase* Loader_GlobalObject();

// Reads the game's companion files beside the game file at path: "options.ini" (its section
// "Linux" applies at once) and the debug-information file.
void Loader_ReadCompanionFiles(const char* path);
// Forgets the loaded file and frees everything the loader took from it (the file's own block
// is the start-up's).
void Loader_FreeGameData();

// What the start-up sequence calls. Code_Load refuses a bad file with a message and ends the
// process with status 1 (a game started by game switching ends only its run).
void Code_Load(uint8_t* file, size_t size);
bool LoadGameData();

// The chunks that bind the bytecode to the runner: VARI (variable references), FUNC
// (function references and the code entries' local names) and CODE (entries, and the
// rewrite of older files' opcodes). References form chains through the operand words of the
// CODE data; each chain is patched in place, once per loaded file.
#pragma once

#include <cstdint>

struct GameChunk;

// The variable counts of the VARI chunk (0 until it is read). The instance count is the slot
// count of every instance.
extern int32_t InstanceVariableCount;

// Checks the CODE chunk: its count, every entry and every entry's bytecode lie inside the
// chunk. Keeps the entries for the code objects.
bool CODE_Check(const GameChunk& chunk);
// Checks the STRG chunk (every entry a {u32 length, text} record inside the file) and hands
// its texts to the interpreter's string constants.
bool STRG_Load(const GameChunk& chunk);
// First pass: defines the variable names and patches every variable reference.
bool VARI_Load(const GameChunk& chunk);
// Second pass: finds every function by name and patches its references; reads the code
// entries' local names (current layout).
bool FUNC_Load(const GameChunk& chunk);
// Second pass: rewrites older files' instructions into the current format.
bool CODE_Rewrite(const GameChunk& chunk);

// Checks the SCPT chunk before the script table reads it: every record inside the file with a
// name, and a code entry index inside the CODE chunk (or, without one, a source text).
bool SCPT_Check(const GameChunk& chunk);
// Second pass: keeps the GLOB list (code entries of the global initialisation code, run by
// the script preparation); every index must name a code entry.
bool GLOB_Load(const GameChunk& chunk);
// Code entry i of the global initialisation code (i below g_GameData.globCount).
int32_t GLOB_Entry(int32_t i);

// Forgets which operand words were patched (a new file).
void Link_Reset();

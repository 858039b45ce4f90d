// Code objects: every piece of game code (event handler, script, creation code, global
// initialisation, timeline moment) is a code entry of the game data's "CODE" chunk, made into
// a CCode that refers to its bytecode in place. A VMBuffer is the bytecode view the run loop
// executes; it is prepared once into one handler per instruction and a map from word offsets
// to instruction indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "script/value.h"
#include "vm/code/stack_check.h"
#include "vm/run/exec_context.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_error.h"

class QNObjectBase;

// What preparation decodes once for an instruction that starts a fused sequence (see
// fused_loop.cpp, fused_var.cpp and fused_index.cpp), so that its handler does not read the
// following instructions on every run.
struct FusedRecord {
    double right;           // the constant the sequence adds, subtracts, multiplies or
                            // compares with (loop: the signed step)
    int32_t stride;         // packed index: the row stride; loop: the test's constant
    int32_t kind;           // arithmetic: the operator with the constant; accumulation: its
                            // operator
    int32_t firstId;        // packed index, arithmetic: the id of the row (first) variable;
                            // loop: the counter's, for an element loop's preparation
    int32_t secondId;       // packed index, arithmetic: the id of the column (second) variable
    uint32_t secondWord;    // packed index, arithmetic: the second variable's push word
    int32_t secondKind;     // arithmetic: the operator with the second variable
    int32_t elementId;      // element access: the array variable's id in the push.v or pop.v
                            // after the index
    int32_t elementPc;      // element access: that instruction's offset and handler index
    int32_t elementIndex;
    int32_t nextPc;         // where the run goes on after the sequence (test, loop: when it
                            // holds)
    int32_t nextIndex;      // and the handler index there
    int32_t jumpPc;         // test, loop: the branch target when it does not hold
    int32_t jumpIndex;
    bool globalStore;       // variable statement, loop: the store is to a global
};
// A handler finds its record with one shift of its instruction index.
static_assert(sizeof(FusedRecord) == 64);

class VMBuffer {
public:
    // ownsBytecode: the bytecode was made for this buffer (a debugger's code block) and is
    // freed with it; bytecode inside the game file never is.
    VMBuffer(const uint8_t* bytecode, int32_t length, uint16_t locals, uint16_t argWord,
             bool ownsBytecode);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t length;
    uint16_t locals;
    uint16_t argWord;
    const uint8_t* bytecode;
    VMHandler* handlers;        // one per instruction, null before preparation
    int32_t* offsetMap;         // word offset -> instruction index; length / 4 + 1 entries
    int32_t* offsets;           // instruction index -> byte offset; instructionCount + 1 entries
    FusedRecord* fused;         // instruction index -> record of a fused handler; null when none
    // The start offset the buffer was prepared and checked from.
    int32_t checkedStart;
    // The exception handlers' entries accepted so far and those refused with the reason: an
    // exception lands only at an accepted entry, each checked once, before the first exception
    // reaches it. checked: the paths the check followed, kept from the first time an exception
    // needs them (null before).
    std::vector<StackCheckEntry> catchAccepted;
    std::vector<std::pair<StackCheckEntry, std::string>> catchRefused;
    StackCheckState* checked = nullptr;
    // The offsets of the exits that end a run whose result cannot be read from the stack (a
    // with-block's record or a number on top): that run's result is the real 0.
    std::vector<int32_t> zeroExits;
    // The offsets of the returns and exits whose stack holds, beside what a return reads, entries
    // owning something (their prepared forms release them); both grow with the handlers accepted.
    std::vector<int32_t> drops;
    // The finally blocks' handlers asked for so far and the offset of the @@finish_finally@@ call
    // ending each (-1: none found).
    std::vector<std::pair<int32_t, int32_t>> finallyEnds;
    int32_t instructionCount;
    // Cells a call's frame-resident locals take: the highest local slot the instructions name,
    // plus one; -1 when one lies beyond kMaxLocalSlots (the call keeps a "Locals" object).
    int32_t localCells;
    // The code names no locals and has no call (nor extended instruction): a run of it takes no
    // locals cells and cannot leave a called script's cells behind.
    bool takesNoCells;
    bool ownsBytecode;
};

class CCode {
public:
    // Builds the code object of a "CODE" entry; an entry outside the chunk gives a code object
    // without bytecode named "". A non-negative entry joins the global code list.
    explicit CCode(int32_t entryNumber);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* next;
    int32_t kind;               // 1 for code made from the game data
    int32_t word;
    const char* source;
    VMBuffer* bytecode;         // null when the game has no such entry
    VMBuffer* lineTable;
    const char* sourceAgain;
    const char* name;
    int32_t codeIndex;
    int32_t startOffset;
    uint16_t localsCount;
    uint16_t argCount;
    uint16_t flags;             // 1 wants an arguments object, 2 locals outlive the call, 4 no locals
};

// Where code objects come from: the loaded game file and its "CODE" chunk, set by the loader.
struct GameCodeSource {
    const uint8_t* image;       // the whole game file
    size_t imageSize;
    bool hasCodeChunk;
    int32_t entryCount;
    const uint8_t* entryOffsets;   // entryCount little-endian u32 file offsets
    int32_t bytecodeVersion;       // above 14: the long entry layout
    // Debug information of an entry (source text, line table of lineBytes bytes); false when
    // there is none. May be null.
    bool (*debugInfo)(int32_t entry, const char** source, const uint8_t** lineTable,
                      int32_t* lineBytes);
};
extern GameCodeSource g_GameCode;

// The string table of the game data (string constants of push.s), set by the loader: count
// texts, each NUL-terminated inside the game file. False (no table) when memory ran out.
bool Code_SetStringTable(const char* const* texts, int32_t count);
void Code_FreeStringTable();
// The number of string constants and the text of one (null outside the table).
int32_t Code_StringCount();
const char* Code_StringText(int32_t index);
// The shared holder of string constant index (one more reference for the caller), or null
// for an index outside the table.
RefCountedString* Code_StringConstant(int32_t index);
// The string table of the code block the debugger is running (type 7 operands); installed by
// the debugger link. Returns the text of an entry or null.
extern const char* (*g_DebugBlockString)(int32_t index);

// The code table.
struct CodeTable {
    CCode** items;
    int32_t count;
    int32_t capacity;
};
extern CodeTable g_CodeTable;
extern CCode* g_CodeList;       // every code object, newest first
extern int32_t g_CodeListCount;

// Appends the code object of an entry (an empty slot for -1 or without a "CODE" chunk);
// returns its index in the code table.
int32_t Code_AddEntry(int32_t entryNumber);
CCode* Code_GetEntry(int32_t index);
void Code_FreeTable();
// Shut-down: the code table, then every code object still on the code list (the events' and
// the scripts' code; their owners must be gone already).
void Code_FreeAll();

// Whether code starts a run when executed: bytecode of its own, not empty, while the
// interpreter is on. Asking clears the error an earlier run left pending.
inline bool Code_StartsRun(const CCode* code)
{
    if (!g_VMSwitches.interpreterOn)
        return false;
    g_ErrorPending = false;
    return code && code->kind == 1 && code->bytecode && code->bytecode->length > 0;
}

// Runs a code object for self and other (nothing while the interpreter is off). Returns true.
inline bool Code_Execute(QNObjectBase* self, QNObjectBase* other, CCode* code, ScriptValue* result,
                         int32_t extra)
{
    (void)extra;
    if (Code_StartsRun(code))
        VM_ExecPlain(code, self, other, result);
    return true;
}
inline bool Code_RunEventCode(QNObjectBase* self, QNObjectBase* other, CCode* code, ScriptValue* result,
                              int32_t extra)
{
    return Code_Execute(self, other, code, result, extra);
}

// Prepares a buffer once: the handler array, the offset map and its inverse. False (and the buffer left
// unprepared) when the bytecode is malformed: an instruction runs past the end, or a branch
// or the start offset leads somewhere that is no instruction start; *error then describes it.
// A prepared buffer answers at once, without a call (every run and script call asks).
bool VMBuffer_PrepareHandlers(VMBuffer* buffer, int32_t startOffset, char* error, size_t errorSize);
inline bool VMBuffer_Prepare(VMBuffer* buffer, int32_t startOffset, char* error, size_t errorSize)
{
    return buffer->handlers || VMBuffer_PrepareHandlers(buffer, startOffset, error, errorSize);
}

// Whether an exception may land at target of a prepared buffer's code on the stack its try
// record began with, the record hooked by the call at instruction index from: checked the first
// time, then answered from the buffer's entries. False with *error when it may not.
bool VMBuffer_EntersHandler(VMBuffer* buffer, int32_t target, int32_t from, char* error, size_t errorSize);
// The stack's entries at the instruction at index of a prepared buffer, as the check knows them
// (see StackCheck_EntriesAt); false when no checked path reaches it.
bool VMBuffer_StackEntriesAt(VMBuffer* buffer, int32_t index, StackPoint point, std::vector<uint8_t>* kinds,
                             int32_t hook = -1, int32_t* baseBytes = nullptr, char* error = nullptr,
                             size_t errorSize = 0);
// The offset of the @@finish_finally@@ call ending the finally block whose handler is at target
// (an accepted entry), or -1 (see StackCheck_FinallyEnd); asked once per handler.
int32_t VMBuffer_FinallyEnd(VMBuffer* buffer, int32_t target);
// Whether the return or exit at offset drops entries owning something (see VMBuffer::drops).
bool VMBuffer_Drops(const VMBuffer* buffer, int32_t offset);

void* Code_Alloc(size_t size);
void* Code_Realloc(void* block, size_t size);
void Code_Free(void* block);

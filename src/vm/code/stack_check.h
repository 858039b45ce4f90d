// The check of a bytecode buffer's operand stack, made when the buffer is prepared and again,
// for an exception handler, before an exception first lands there. The stack holds entries of
// different widths and kinds (numbers of 4 and 8 bytes, string handles, 16-byte values that
// own what they hold, with-block records of pointers), and each handler reads the entries its
// instruction's types name. The check follows every path from the code's start with the stack
// the handlers would build, and refuses the code where an instruction would take more than its
// run put on the stack, read an entry as a kind it is not, where two paths meet with different
// stacks, or where a return would end the run with something other than a value on top of 16
// bytes or more (a run's result is read from there; an exit at such a stack ends the run with
// the real 0).
// The check reads the game's own words: a debugger's breakpoint stands for the word it replaced.
// An exception lands at a handler with the thrown value on top of the stack its try block began
// with: the stack below the arguments of the call that hooked the try record. Each handler is
// followed once from there, on top of the paths already checked: every instruction that may run
// keeps one stack, whichever way it is reached, so that the stack at a throw, and what the unwind
// cuts from it, is known. What the check learns is kept with the code and grows with each
// handler it accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The prepared view of the code the check walks.
struct StackCheckCode {
    const uint8_t* code;
    int32_t length;
    const int32_t* offsets;     // instruction index -> byte offset; count + 1 entries
    const int32_t* offsetMap;   // word offset -> instruction index, at instruction starts
    int32_t count;
    int32_t startOffset;
};

// An exception handler's entry: its offset, and the instruction index of the call that hooked
// the try record whose stack, below that call's arguments, it starts on.
struct StackCheckEntry {
    int32_t target;
    int32_t from;
};

// The paths a check followed, kept (StackCheck_Follow) for the entries and questions after it.
struct StackCheckState;

// An entry's kind as the check knows it: the data type of a number, a value (type 5) or a string
// (type 6), or a with-block's record.
constexpr uint8_t kStackRecord = 16;

// Checks the stack along every path from the code's start; false with *error describing the
// first fault. *zeroExits: the offsets of the exits whose run could not read a result from the
// stack (its result is then the real 0). *drops: the offsets of the exits and returns whose stack
// holds, beside what a return reads, an entry owning something (a value, a string, a record),
// which leaving the frame drops.
bool StackCheck_Run(const StackCheckCode& code, char* error, size_t errorSize, std::vector<int32_t>* zeroExits,
                    std::vector<int32_t>* drops);

// StackCheck_Run, keeping the paths it followed: null with *error when the code fails.
StackCheckState* StackCheck_Follow(const StackCheckCode& code, char* error, size_t errorSize);
void StackCheck_Free(StackCheckState* state);
// The zero exits and drops (see StackCheck_Run) over every path followed so far.
const std::vector<int32_t>& StackCheck_ZeroExits(const StackCheckState* state);
const std::vector<int32_t>& StackCheck_Drops(const StackCheckState* state);

// Follows an entry on top of the paths kept: false with *error (and the paths as they were)
// when a path from it would fault, or meet a checked path with another stack.
bool StackCheck_Entry(StackCheckState* state, StackCheckEntry entry, char* error, size_t errorSize);

// Where in an instruction's run a stack is asked for: as it is reached; what the instruction
// leaves untouched (what lies below the entries it takes: every entry for an exit, those below
// the value a return reads); below the result of the call there (the stack as it stood before
// the call's arguments).
enum class StackPoint : uint8_t { Before, Untouched, BelowResult };

// The entries of the stack at the instruction at index, at point, as the kept paths reach it,
// top first, as their kinds, down to (not including) the stack the try record hooked by the call
// at instruction hook began with (hook -1: the whole stack). False with *error when no path
// reaches it or the hook's stack does not lie below them. *baseBytes (when not null): the bytes
// of the hook's stack, a with-block's record counted as 24 (its words vary in number, not in
// alignment).
bool StackCheck_EntriesAt(StackCheckState* state, int32_t index, StackPoint point, int32_t hook,
                          std::vector<uint8_t>* kinds, int32_t* baseBytes, char* error, size_t errorSize);

// The offset of the @@finish_finally@@ call that ends the finally block whose handler starts at
// target: the first such call from there on that ends no finally block of a try block begun
// inside it (the block's code lies from target to it, whether a path reaches it or the block
// always leaves by a return or a branch); -1 when there is none.
int32_t StackCheck_FinallyEnd(StackCheckState* state, int32_t target);

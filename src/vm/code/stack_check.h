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

// Checks the stack along every path from the code's start; false with *error describing the
// first fault. *zeroExits: the offsets of the exits whose run could not read a result from the
// stack (its result is then the real 0).
bool StackCheck_Run(const StackCheckCode& code, char* error, size_t errorSize, std::vector<int32_t>* zeroExits);

// StackCheck_Run, keeping the paths it followed: null with *error when the code fails.
StackCheckState* StackCheck_Follow(const StackCheckCode& code, char* error, size_t errorSize);
void StackCheck_Free(StackCheckState* state);
// The zero exits (see StackCheck_Run) over every path followed so far.
const std::vector<int32_t>& StackCheck_ZeroExits(const StackCheckState* state);

// Follows an entry on top of the paths kept: false with *error (and the paths as they were)
// when a path from it would fault, or meet a checked path with another stack.
bool StackCheck_Entry(StackCheckState* state, StackCheckEntry entry, char* error, size_t errorSize);

// The entries of the stack, top first, as bytes (4, 8 or 16; 0 for a with-block's record) at
// the instruction at index as the kept paths reach it (afterCall: below the result of the call
// there, i.e. the stack as it stood before the call's arguments). False when no path reaches it.
bool StackCheck_EntriesAt(StackCheckState* state, int32_t index, bool afterCall, std::vector<uint8_t>* bytes);
// The same entries down to, not including, the stack the try record hooked by the call at
// instruction hook began with: false with *error when that stack does not lie below them.
// *baseBytes: the bytes of that stack, a with-block's record counted as 24 (its words vary in
// number, not in alignment).
bool StackCheck_EntriesAbove(StackCheckState* state, int32_t index, bool afterCall, int32_t hook,
                             std::vector<uint8_t>* bytes, int32_t* baseBytes, char* error, size_t errorSize);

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
// An exception lands at a handler with the thrown value on top of one of two stacks: the
// frame's bare stack (thrown in the same frame) or the stack of the call whose frames the
// unwind took down, as it stood at that call. Each such entry is followed once, on top of the
// paths already checked: every instruction that may run keeps one stack, whichever way it is
// reached, so that the stack at a call, and so at any entry, is known.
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

// An exception handler's entry: its offset, and the instruction index of the call whose stack
// it starts on (kStackCheckBare: the frame's bare stack).
struct StackCheckEntry {
    int32_t target;
    int32_t from;
};
constexpr int32_t kStackCheckBare = -1;

// Checks the stack along every path from the code's start; false with *error describing the
// first fault. *zeroExits: the offsets of the exits whose run could not read a result from the
// stack (its result is then the real 0).
bool StackCheck_Run(const StackCheckCode& code, char* error, size_t errorSize, std::vector<int32_t>* zeroExits);

// Checks an entry on top of the code's paths and the entries accepted before it (in order):
// false with *error when a path from it would fault, or meet a checked path with another stack.
// *zeroExits: as for StackCheck_Run, over all of these paths.
bool StackCheck_Entry(const StackCheckCode& code, const std::vector<StackCheckEntry>& accepted,
                      StackCheckEntry entry, char* error, size_t errorSize, std::vector<int32_t>* zeroExits);

// The entries of the stack, top first, as bytes (4, 8 or 16; 0 for a with-block's record) at
// the instruction at index as the checked paths reach it (afterCall: below the result of the
// call there, i.e. the stack as it stood before the call's arguments). False when no checked
// path reaches it.
bool StackCheck_EntriesAt(const StackCheckCode& code, const std::vector<StackCheckEntry>& accepted, int32_t index,
                          bool afterCall, std::vector<uint8_t>* bytes);

// The check of a bytecode buffer's operand stack, made once when the buffer is prepared. The
// stack holds entries of different widths and kinds (numbers of 4 and 8 bytes, string handles,
// 16-byte values that own what they hold, with-block records of pointers), and each handler
// reads the entries its instruction's types name. The check follows every path from the code's
// start, and from each exception handler a try block names, with the stack the handlers would
// build, and refuses the code where an instruction would take more than its run put on the
// stack, read an entry as a kind it is not, where two paths meet with different stacks, or
// where the run would end with something other than a value on top of 16 bytes or more (a
// run's result is read from there).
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

// Checks the stack along every path; false with *error describing the first fault. handlers
// receives the offsets of the exception handlers the code's try blocks name, each checked as
// an exception reaches it: with the thrown value alone on the stack.
bool StackCheck_Run(const StackCheckCode& code, std::vector<int32_t>* handlers, char* error, size_t errorSize);

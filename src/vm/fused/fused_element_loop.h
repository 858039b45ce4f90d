// A counting loop whose body is one fused element statement, run turn after turn (the
// statement, the increment and the test) in one dispatch: what the element forms (fused_index.cpp) and
// the loop forms (fused_loop.cpp) hand to it at preparation.
#pragma once

#include <cstdint>

#include "vm/code/code.h"
#include "vm/run/interpreter.h"

// The statement a loop may carry, all of frame locals, as the element forms decoded it:
//   arithmetic store:  A[R, C] = X op N [op2 Y]
//   accumulation:      S = S op A[R, C]
struct ElementStatement {
    bool accumulate;
    int32_t op;             // handler slot of the operator (add, sub, mul)
    int32_t secondOp;       // arithmetic: the operator with Y, 0 when there is no Y
    int32_t first;          // variable ids: X (accumulation: S) and Y
    int32_t second;
    double constant;        // arithmetic: N
    int32_t row, column, array;
    int32_t stride;         // the packed index's row stride
    int32_t storeOffset;    // arithmetic: where the index store's sequence starts
    int32_t end;            // the offset just past the statement
};

// The loop form for the statement at offset when the increment right after it closes a counting
// loop whose body starts at offset; else null.
VMHandler ElementLoop_Choose(const uint8_t* code, int32_t offset, int32_t length, const ElementStatement& s);
bool ElementLoop_Is(VMHandler handler);
// Fills the record of that form (offsetMap complete).
void ElementLoop_Prepare(const uint8_t* code, int32_t offset, const int32_t* offsetMap, const ElementStatement& s,
                         FusedRecord* record);

// From the loop forms: for an increment of a frame local at offset that closes a loop form
// (Fused_Choose gives it one), where the loop's body starts (just after its test) and the test's
// compare kind; false when there is no such loop.
bool Fused_LoopOf(const uint8_t* code, int32_t offset, int32_t length, int32_t* bodyStart, int32_t* kind);
// The record Fused_Prepare gives that loop form: the signed step in right, the test's constant
// in stride, its exit in jumpPc/jumpIndex, the counter in firstId.
void Fused_PrepareLoop(const uint8_t* code, int32_t offset, const int32_t* offsetMap, FusedRecord* record);

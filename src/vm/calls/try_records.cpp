// A frame's try records (see try_records.h).
#include "vm/calls/try_records.h"

#include "script/value.h"

void VM_FreeTryRecord(TryRecord* record)
{
    if (record->running)
        ReleaseValue(record->exception);
    delete record;
}

void VM_FreeTryRecords(TryRecord* record)
{
    while (record) {
        TryRecord* next = record->next;
        VM_FreeTryRecord(record);
        record = next;
    }
}

void VM_EndTryRecords(uint8_t* frame)
{
    VM_FreeTryRecords(VM_TryTop(frame));
    VM_SetTryTop(frame, nullptr);
}

namespace {

// Whether the instruction at offset lies within the running block's code: from its handler to
// its @@finish_finally@@ call (to the code's end when it has none).
bool InFinally(const TryRecord* running, int32_t offset)
{
    return offset >= running->finallyAddress && (running->finishOffset < 0 || offset <= running->finishOffset);
}

} // namespace

TryRecord* VM_DropRunningFinally(uint8_t* frame, int32_t offset)
{
    TryRecord* top = VM_TryTop(frame);
    while (top && top->running && !InFinally(top, offset)) {
        TryRecord* next = top->next;
        VM_FreeTryRecord(top);
        top = next;
    }
    VM_SetTryTop(frame, top);
    return top;
}

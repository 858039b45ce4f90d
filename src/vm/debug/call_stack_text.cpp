// The call-stack text of error objects and object traces.
#include "vm/debug/call_stack_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/value.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/code/line_info.h"
#include "core/memory/memory.h"

namespace {

// A name the line lookup hands back through lineName replaces the unit's own, and a null name
// becomes "". That text is freed as soon as fn returns, so fn must copy what it keeps.
void Visit(CallStackVisitor fn, void* data, const VMBuffer* lineTable, int32_t offset, const char* source,
           const char* name)
{
    int32_t line = -1;
    char* lineName = nullptr;
    if (lineTable)
        line = Code_GetLineNumber(Code_FindLineEntry(lineTable, offset), source, &lineName);
    fn(lineName ? lineName : (name ? name : ""), line, lineTable != nullptr, data);
    MemoryManager::Free(lineName);
}

} // namespace

void VM_WalkCallStack(CallStackVisitor fn, void* data)
{
    for (VMExecContext* ctx = g_CurrentContext; ctx; ctx = ctx->previous) {
        Visit(fn, data, ctx->unit->lineTable, VM_CurrentOffset(ctx), ctx->unit->source, ctx->unit->name);
        // The context's current position is already reported; its frames now add the saved
        // callers, until a null unit ends this context's part and the walk moves to the previous
        // one.
        for (const uint8_t* frame = ctx->frame; frame;) {
            VMCallFrame f;
            // Copied out because the raw stack bytes need not be aligned for VMCallFrame.
            std::memcpy(&f, frame, sizeof f);
            if (!f.unit)
                break;
            Visit(fn, data, f.unit->lineTable, f.pc, f.unit->source, f.unit->name);
            frame = VM_CallerFrame(frame, f.frameDistance);
        }
    }
}

char* VM_GetCallStackText()
{
    if (!g_CurrentContext)
        return DuplicateString("allocated_outside_vm:-1");
    std::string text;
    VM_WalkCallStack(
        [](const char* name, int32_t line, bool, void* data) {
            // The longest case, ":-2147483648\n", needs 14 bytes with its terminator; the name is
            // joined outside this buffer, so its length is not cut.
            char number[24];
            std::snprintf(number, sizeof number, ":%d\n", line);
            *static_cast<std::string*>(data) += std::string(name) + number;
        },
        &text);
    return DuplicateString(text.c_str());
}

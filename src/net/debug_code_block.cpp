#include "net/debug_code_block.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "net/debug_values.h"
#include "net/debug_wire.h"
#include "script/object_base.h"
#include "script/value.h"
#include "script/variable_names.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/code/local_slots.h"
#include "vm/debug/vm_debug.h"
#include "vm/debug/vm_error.h"
#include "world/instances/instance.h"

bool (*g_DebugBlockMayRun)(VMBuffer* prepared) = nullptr;

namespace {

constexpr uint32_t kDebugStringPush = 0xC0070000u;
const char kUnable[] = "Unable to evaluate";

// The locals a block sees: the paused call's "Locals" object, or, when its locals live in frame
// cells, a "Locals" object holding copies of them (slot n of the object is cell n, as a local's
// id names either). Null without running code.
QNObjectBase* BlockLocals(VMExecContext* running)
{
    if (!running || !VM_LocalSlots(running) || VM_LocalCount(running) <= 0)
        return running ? VM_Locals(running) : nullptr;
    QNObjectBase* copy = CreateLocalsObject(VM_LocalCount(running));
    for (int32_t slot = 0; copy && slot < VM_LocalCount(running); ++slot)
        AssignCopy(*Variable_Cell(copy, slot), VM_LocalSlots(running)[slot]);
    return copy;
}

// Puts back into the frame cells what the block changed, and frees the copy.
void EndBlockLocals(VMExecContext* running, QNObjectBase* locals)
{
    if (!locals || !running || locals == VM_Locals(running))
        return;
    for (int32_t slot = 0; slot < VM_LocalCount(running); ++slot) {
        const ScriptValue& now = *Variable_Cell(locals, slot);
        ScriptValue& cell = VM_LocalSlots(running)[slot];
        if (now.kind != cell.kind || now.i64 != cell.i64)
            AssignCopy(cell, now);
    }
    QNObjectBase::Free(locals);
}

struct CodeBlock {
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
    bool refused = false;
};

const std::vector<std::string>* s_strings = nullptr;

const char* BlockString(int32_t index)
{
    if (!s_strings || index < 0 || size_t(index) >= s_strings->size())
        return nullptr;
    return (*s_strings)[size_t(index)].c_str();
}

// The word a patch changes: the operand after the instruction at offset (delta 4), or the
// instruction before the operand at offset (delta -4). Both words must lie inside the block.
uint8_t* PatchWord(CodeBlock& b, uint32_t offset, int32_t delta)
{
    const int64_t first = delta < 0 ? int64_t(offset) + delta : int64_t(offset);
    if (first < 0 || first + 8 > int64_t(b.code.size())) {
        DebugConsole->Output("Debugger: code block patch at %u lies outside its %zu bytes\n", offset, b.code.size());
        b.refused = true;
        return nullptr;
    }
    return b.code.data() + int64_t(offset) + delta;
}

void Put(uint8_t* at, uint32_t w)
{
    if (at)
        std::memcpy(at, &w, 4);
}

uint32_t Get(const uint8_t* at)
{
    uint32_t w = 0;
    if (at)
        std::memcpy(&w, at, 4);
    return w;
}

// Reads and links one block; false when the request is malformed.
bool ReadBlock(DebugRequest& r, CodeBlock& b)
{
    r.String();   // the expression's text
    const uint32_t n = r.U32();
    const uint8_t* bytes = r.Bytes(n);
    if (r.bad)
        return false;
    b.code.assign(bytes, bytes + n);
    const char* running =
        g_CurrentContext && g_CurrentContext->unit ? g_CurrentContext->unit->name : nullptr;

    const int32_t groups = r.Count(8);
    for (int32_t g = 0; g < groups && !r.bad; ++g) {
        const std::string name = r.String();
        const int32_t refs = r.Count(8);
        for (int32_t k = 0; k < refs && !r.bad; ++k) {
            const uint32_t scope = r.U32();
            const uint32_t offset = r.U32();
            if (r.bad)
                break;
            if (scope > 3) {
                b.refused = true;
                continue;
            }
            // A name the game does not know refuses the block rather than run an id of -1.
            const int32_t id = Variable_Find(name.c_str(), int32_t(scope), running);
            if (id < 0) {
                DebugConsole->Output("Debugger: code block names unknown variable %s\n", name.c_str());
                b.refused = true;
                continue;
            }
            uint8_t* at = PatchWord(b, offset, 4);
            Put(at, (Get(at) & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu));
        }
    }
    const int32_t functions = r.Count(8);
    for (int32_t g = 0; g < functions && !r.bad; ++g) {
        const std::string name = r.String();
        const int32_t refs = r.Count(4);
        int32_t index = -1;
        if (!r.bad && (!Function_Find(name.c_str(), &index) || index < 0)) {
            DebugConsole->Output("Debugger: code block calls unknown function %s\n", name.c_str());
            b.refused = true;
        }
        for (int32_t k = 0; k < refs && !r.bad; ++k) {
            const uint32_t offset = r.U32();
            if (!r.bad && index >= 0)
                Put(PatchWord(b, offset, 4), uint32_t(index));
        }
    }
    const int32_t strings = r.Count(4);
    for (int32_t i = 0; i < strings && !r.bad; ++i)
        b.strings.push_back(r.String());
    const int32_t pushes = r.Count(4);
    for (int32_t i = 0; i < pushes && !r.bad; ++i) {
        const uint32_t offset = r.U32();
        if (!r.bad)
            Put(PatchWord(b, offset, -4), kDebugStringPush);
    }
    return !r.bad;
}

void SetText(ScriptValue* result, const char* text)
{
    ReleaseValue(*result);
    InitValueString(result, text);
}

// Runs the block into result; true when it failed (refused, or an error while it ran).
bool Evaluate(CodeBlock& b, ScriptValue* result)
{
    if (b.refused || b.code.empty() || b.code.size() % 4 != 0 || b.code.size() > 0x7FFFFFF0u) {
        SetText(result, kUnable);
        return true;
    }
    // The debugger's block, refused for want of memory, is one it cannot run: the game goes on.
    auto* bytes = static_cast<uint8_t*>(MEMORY_ALLOC(b.code.size()));
    if (!bytes) {
        DebugConsole->Output("Debugger: code block refused: out of memory\n");
        SetText(result, kUnable);
        return true;
    }
    std::memcpy(bytes, b.code.data(), b.code.size());
    CCode code(-1);
    code.name = "watch";
    code.bytecode = new VMBuffer(bytes, int32_t(b.code.size()), 0, 0, true);
    char error[256];
    if (!VMBuffer_Prepare(code.bytecode, 0, error, sizeof error)) {
        DebugConsole->Output("Debugger: code block refused: %s\n", error);
        SetText(result, kUnable);
        return true;
    }
    if (g_DebugBlockMayRun && !g_DebugBlockMayRun(code.bytecode)) {
        SetText(result, kUnable);
        return true;
    }
    VMExecContext* running = g_CurrentContext;
    CInstance* dummy = nullptr;
    QNObjectBase* self = running ? VM_Self(running) : nullptr;
    QNObjectBase* other = running ? VM_Other(running) : nullptr;
    if (!self) {
        // Built-ins take self as an instance: the stand-in is one, bound to no object.
        dummy = new CInstance(0, 0, 0, -1, false);
        self = other = dummy;
    }
    const bool evaluating = g_DebugEvaluating;
    const int32_t step = g_VMDebug.stepMode;
    const std::vector<std::string>* strings = s_strings;
    const char* (*blockString)(int32_t) = g_DebugBlockString;
    g_DebugEvaluating = true;
    g_VMDebug.stepMode = -1;
    s_strings = &b.strings;
    g_DebugBlockString = BlockString;
    g_ErrorPending = false;
    ReleaseValue(*result);
    result->kind = VALUE_UNSET;
    QNObjectBase* locals = BlockLocals(running);
    // The block runs apart from the code the game is held in: an exception it throws unwinds
    // the block's run alone.
    g_CurrentContext = nullptr;
    VM_ExecCode(&code, self, other, result, locals, 0, nullptr, 0, nullptr);
    const bool failed = g_ErrorPending;
    g_CurrentContext = running;
    EndBlockLocals(running, locals);
    g_DebugBlockString = blockString;
    s_strings = strings;
    g_VMDebug.stepMode = step;
    g_DebugEvaluating = evaluating;
    Instance_Delete(dummy);
    if (failed)
        SetText(result, kUnable);
    return failed;
}

}  // namespace

bool Debug_EvaluateWatches(IBuffer* reply, DebugRequest& r)
{
    const int32_t n = r.Count(8);
    if (r.bad)
        return false;
    DebugReply_U32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t id = r.U32();
        CodeBlock b;
        if (r.bad || !ReadBlock(r, b))
            return false;
        ScriptValue value;
        SetReal(value, 0.0);
        Evaluate(b, &value);
        g_ErrorPending = false;
        DebugReply_U32(reply, id);
        Debug_WriteValue(reply, value);
        ReleaseValue(value);
    }
    return true;
}

void Debug_RunCodeBlock(const uint8_t* bytes, int32_t length, ScriptValue* result)
{
    // The condition is the same block a watch carries, without the watch id.
    DebugRequest r(bytes, length);
    CodeBlock b;
    if (!ReadBlock(r, b))
        b.refused = true;
    // A failed evaluation stops at the breakpoint: the interpreter reads the pending flag.
    g_ErrorPending = Evaluate(b, result);
}

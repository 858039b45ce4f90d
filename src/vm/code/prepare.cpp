// One-time preparation of a bytecode buffer: a handler per instruction, the map from word
// offsets to instruction indices and the table back from indices to offsets, with the bytecode
// checked so that dispatch can trust it: instructions inside it, branches to instruction starts,
// and the stack every path builds (vm/code/stack_check.h).
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/memory/memory.h"
#include "vm/code/bytecode.h"
#include "vm/calls/call.h"
#include "vm/code/code.h"
#include "vm/run/handlers.h"
#include "vm/code/local_slots.h"
#include "vm/ops/op_handlers.h"
#include "vm/code/stack_check.h"
#include "vm/debug/vm_debug.h"

namespace {

bool IsBranchSlot(uint32_t slot)
{
    return slot == bc::slot_id::Branch || slot == bc::slot_id::BranchTrue ||
           slot == bc::slot_id::BranchFalse || slot == bc::slot_id::PushEnv ||
           slot == bc::slot_id::PopEnv;
}

// push.l, push.g and push.b read a 4-byte variable reference whenever the operand bit is set;
// a data type that carries no operand (8 to 15) would have them read past the instruction.
bool LacksItsReference(uint32_t w)
{
    const uint32_t slot = bc::slot(w);
    return (slot == bc::slot_id::PushLocal || slot == bc::slot_id::PushGlobal || slot == bc::slot_id::PushBuiltin) &&
           bc::has_operand(w) && bc::operand_size(w) < 4;
}

// The handler of one instruction: its slot's, or a specialised form.
VMHandler ChooseHandler(uint32_t w, const uint8_t* operand)
{
    uint32_t slot = bc::slot(w);
    if (slot == bc::slot_id::Pop && (w & 0xFFFFFFu) == 0x55FFF9u && bc::has_operand(w))
        return DoPopLocal;
    if (VarShort_Applies(w, operand))
        return VarShort_Choose(w, operand);
    if (ArgPush_Applies(w, operand))
        return DoPushArgument;
    if (slot == bc::slot_id::Push && bc::has_operand(w)) {
        const uint32_t t = bc::t1(w);
        if (t == bc::type::Double || t == bc::type::Long)
            return DoPushConst8;
        if (t == bc::type::Int || t == bc::type::Float || t == bc::type::Bool)
            return DoPushConst4;
    }
    if (slot == bc::slot_id::Push && bc::t1(w) == bc::type::Empty)
        return DoPushI;
    if (slot == bc::slot_id::Conv && (w & 0x00FF0F00u) == 0x00520000u)
        return g_VMConvIntToVarHandler;
    if (slot == bc::slot_id::Conv && (w & 0x00FF0F00u) == 0x00250000u)
        return g_VMConvVarToIntHandler;
    if (slot == bc::slot_id::Call && bc::t1(w) == bc::type::Int && bc::has_operand(w)) {
        int32_t index;
        std::memcpy(&index, operand, 4);
        if (index >= 0 && index < bc::kScriptFunctionBase)
            return DoCallBuiltin;
        if (index >= bc::kScriptFunctionBase && index < bc::kScriptExecuteIndex)
            return g_VMCallScriptHandler;
        return g_VMCallGeneralHandler;
    }
    if (VMHandler typed = Ops_ChooseTyped(w))
        return typed;
    // The table's forms of these ask the buffer whether to release what they leave; a prepared
    // one is told (UseDroppingForms).
    if (slot == bc::slot_id::Ret)
        return DoRet;
    if (slot == bc::slot_id::Exit)
        return DoExit;
    return g_VMHandlerTable[slot];
}

// The local slot an instruction names (its variable id - 100,000), or -1 when it names none:
// push.l, and push and pop whose immediate selector is a locals scope. A selector taken from
// the stack may be one too; its slot is not counted (the call's "Locals" object made on demand
// holds it).
int32_t LocalSlotOf(uint32_t w, const uint8_t* operand)
{
    if (bc::operand_size(w) < 4)
        return -1;
    const uint32_t slot = bc::slot(w), t1 = bc::t1(w);
    uint32_t ref;
    std::memcpy(&ref, operand, 4);
    if (slot == bc::slot_id::PushLocal || (slot == bc::slot_id::Pop && (w & 0xFFFFFFu) == 0x55FFF9u)) {
        // push.l, and the local store form of pop, read their operand as a local reference.
    } else if ((slot == bc::slot_id::Push && t1 == bc::type::Variable) ||
               (slot == bc::slot_id::Pop && (t1 == bc::type::Variable || t1 == bc::type::Int))) {
        if (!bc::var_selector_is_imm(ref) || bc::var_selector_is_instance(ref))
            return -1;
        const int32_t selector = bc::imm16(w);
        if (selector != bc::sel::Local && selector != bc::sel::LocalOrSelf && selector != bc::sel::LocalChain)
            return -1;
    } else {
        return -1;
    }
    const int32_t id = bc::var_id(ref);
    return id >= bc::kUserVarBase ? id - bc::kUserVarBase : -1;
}

// The returns and exits the check found dropping entries that own something get the forms that
// release them; a fused form that would make such a return itself (the instruction before it)
// gives way to its first instruction's own handler. starts (when not null): the fused marks,
// cleared with the form.
void UseDroppingForms(const uint8_t* code, const int32_t* offsets, const int32_t* offsetMap, VMHandler* handlers,
                      uint8_t* starts, const std::vector<int32_t>& drops)
{
    for (int32_t offset : drops) {
        const int32_t n = offsetMap[offset >> 2];
        const uint32_t w = Debug_GameWord(code + offset);
        handlers[n] = bc::slot(w) == bc::slot_id::Ret ? DoRetDropping : DoExitDropping;
        if (n > 0 && (ReturnFused_Is(handlers[n - 1]) || ArgFused_Returns(handlers[n - 1]))) {
            const int32_t before = offsets[n - 1];
            handlers[n - 1] = ChooseHandler(Debug_GameWord(code + before), code + before + 4);
            if (starts)
                starts[before / 4] = 1;
        }
    }
}

} // namespace

bool VMBuffer_PrepareHandlers(VMBuffer* b, int32_t startOffset, char* error, size_t errorSize)
{
    if (b->handlers)
        return true;
    // A code unit may be prepared at its first run while a debugger's breakpoints stand in it:
    // the check and the choice of handlers read the game's own words.
    const BreakpointsOut out;
    const int32_t length = b->length;
    const uint8_t* code = b->bytecode;

    int32_t count = 0;
    for (int32_t o = 0; o < length;) {
        if (length - o < 4) {
            std::snprintf(error, errorSize, "the bytecode ends inside the instruction at offset %d", o);
            return false;
        }
        const uint32_t w = bc::word_at(code + o);
        const int32_t size = int32_t(bc::instruction_size(w));
        if (size > length - o) {
            std::snprintf(error, errorSize, "the instruction at offset %d runs past the end", o);
            return false;
        }
        if (LacksItsReference(w)) {
            std::snprintf(error, errorSize, "the instruction at offset %d has no operand for its variable", o);
            return false;
        }
        o += size;
        ++count;
    }

    auto* handlers = static_cast<VMHandler*>(
        MemoryManager::Alloc(sizeof(VMHandler) * size_t(count + 1), "Files/Code/VMBuffer", __LINE__, true));
    auto* offsetMap = static_cast<int32_t*>(
        MemoryManager::Alloc(4 * size_t(length / 4) + 4, "Files/Code/VMBuffer", __LINE__, true));
    auto* offsets = static_cast<int32_t*>(
        MemoryManager::Alloc(4 * size_t(count + 1), "Files/Code/VMBuffer", __LINE__, true));
    // Which words start an instruction (1), or one that got a fused handler (2); checked before
    // any branch may lead there.
    auto* starts = static_cast<uint8_t*>(
        MemoryManager::Alloc(size_t(length / 4) + 1, "Files/Code/VMBuffer", __LINE__, true));
    if (!handlers || !offsetMap || !offsets || !starts) {
        MemoryManager::Free(handlers);
        MemoryManager::Free(offsetMap);
        MemoryManager::Free(offsets);
        MemoryManager::Free(starts);
        // Code that cannot be prepared cannot run: the run ends with the out-of-memory report.
        MemoryManager::OnRefused();
    }

    int32_t i = 0, localCells = 0;
    bool anyFused = false, mayCall = false;
    for (int32_t o = 0; o < length; ++i) {
        uint32_t w = bc::word_at(code + o);
        const int32_t local = LocalSlotOf(w, code + o + 4);
        if (local >= 0 && localCells >= 0)
            localCells = local < kMaxLocalSlots ? (local + 1 > localCells ? local + 1 : localCells) : -1;
        mayCall = mayCall || bc::slot(w) == bc::slot_id::Call || bc::slot(w) == bc::slot_id::Break;
        offsetMap[o / 4] = i;
        offsets[i] = o;
        starts[o / 4] = 1;
        handlers[i] = ChooseHandler(w, code + o + 4);
        VMHandler fused = Fused_Choose(code, o, length);
        if (!fused)
            fused = VarFused_Choose(code, o, length);
        if (!fused)
            fused = FusedElement_Choose(code, o, length);
        if (!fused)
            fused = ArgFused_Choose(code, o, length);
        if (!fused)
            fused = ReturnFused_Choose(code, o, length);
        if (fused) {
            handlers[i] = fused;
            starts[o / 4] = 2;
            anyFused = true;
        }
        o += int32_t(bc::instruction_size(w));
    }
    offsetMap[length / 4] = count;
    offsets[count] = length;
    starts[length / 4] = 1;
    // A script call whose result is discarded (popz.v next) marks its frame, so that a return
    // runs the discard in its own dispatch (exit, whose result is a real, makes it without
    // running it).
    for (int32_t n = 0; n + 1 < count; ++n)
        if (handlers[n] == g_VMCallScriptHandler && handlers[n + 1] == DoPopNull &&
            bc::slot(bc::word_at(code + offsets[n + 1])) == bc::slot_id::PopNull &&
            bc::opcode(bc::word_at(code + offsets[n + 1])) != bc::op::Break &&
            bc::t1(bc::word_at(code + offsets[n + 1])) == bc::type::Variable)
            handlers[n] = VM_CallScriptMarked;

    const char* problem = nullptr;
    int32_t at = 0, target = 0;
    for (int32_t o = 0; o < length && !problem; o += int32_t(bc::instruction_size(bc::word_at(code + o)))) {
        uint32_t w = bc::word_at(code + o);
        if (!IsBranchSlot(bc::slot(w)))
            continue;
        // popenv's break form carries no offset.
        if (bc::slot(w) == bc::slot_id::PopEnv && bc::type_byte(w) == bc::kPopEnvBreakTypeByte)
            continue;
        int64_t t = int64_t(o) + int64_t(bc::branch_offset(w)) * 4;
        if (t < 0 || t > length || (t & 3) != 0 || !starts[t / 4]) {
            problem = "branch";
            at = o;
            target = int32_t(t);
        }
    }
    if (!problem && startOffset != 0 &&
        (startOffset < 0 || (startOffset < length && ((startOffset & 3) != 0 || !starts[startOffset / 4])))) {
        problem = "start";
        target = startOffset;
    }
    char stackError[160] = "";
    std::vector<int32_t> zeroExits, drops;
    if (!problem && !StackCheck_Run({code, length, offsets, offsetMap, count, startOffset}, stackError,
                                    sizeof stackError, &zeroExits, &drops))
        problem = stackError;
    if (!problem)
        UseDroppingForms(code, offsets, offsetMap, handlers, starts, drops);
    // The fused handlers' records, decoded once now that every target's index is known.
    FusedRecord* fused = nullptr;
    if (!problem && anyFused) {
        fused = static_cast<FusedRecord*>(
            MemoryManager::AllocOrEnd(sizeof(FusedRecord) * size_t(count), "Files/Code/VMBuffer", __LINE__, true));
        for (int32_t n = 0; fused && n < count; ++n)
            if (starts[offsets[n] / 4] == 2)
                Fused_Prepare(code, offsets[n], offsetMap, handlers[n], fused + n) ||
                    VarFused_Prepare(code, offsets[n], length, offsetMap, handlers[n], fused + n) ||
                    FusedElement_Prepare(code, offsets[n], offsetMap, handlers[n], fused + n);
    }
    MemoryManager::Free(starts);
    if (problem) {
        MemoryManager::Free(handlers);
        MemoryManager::Free(offsetMap);
        MemoryManager::Free(offsets);
        if (problem == stackError)
            std::snprintf(error, errorSize, "%s", stackError);
        else if (problem[0] == 'b')
            std::snprintf(error, errorSize,
                          "the branch at offset %d leads to %d, which is no instruction start", at, target);
        else
            std::snprintf(error, errorSize, "the start offset %d is no instruction start", target);
        return false;
    }

    b->handlers = handlers;
    b->offsetMap = offsetMap;
    b->offsets = offsets;
    b->fused = fused;
    b->checkedStart = startOffset;
    b->catchAccepted.clear();
    b->catchRefused.clear();
    StackCheck_Free(b->checked);
    b->checked = nullptr;
    b->zeroExits = std::move(zeroExits);
    b->drops = std::move(drops);
    b->finallyEnds.clear();
    b->instructionCount = count;
    b->localCells = localCells;
    b->takesNoCells = localCells == 0 && !mayCall;
    return true;
}

namespace {

StackCheckCode CheckedView(const VMBuffer* b)
{
    return {b->bytecode, b->length, b->offsets, b->offsetMap, b->instructionCount, b->checkedStart};
}

bool Listed(const std::vector<StackCheckEntry>& list, int32_t target, int32_t from)
{
    for (const StackCheckEntry& e : list)
        if (e.target == target && e.from == from)
            return true;
    return false;
}

// The kept paths of the check, followed again the first time they are asked for (the check
// reads the game's own words, breakpoints or not).
StackCheckState* Checked(VMBuffer* b, char* error, size_t errorSize)
{
    if (!b->checked && b->handlers)
        b->checked = StackCheck_Follow(CheckedView(b), error, errorSize);
    return b->checked;
}

} // namespace

bool VMBuffer_EntersHandler(VMBuffer* b, int32_t target, int32_t from, char* error, size_t errorSize)
{
    if (Listed(b->catchAccepted, target, from))
        return true;
    for (const auto& [entry, reason] : b->catchRefused)
        if (entry.target == target && entry.from == from) {
            std::snprintf(error, errorSize, "%s", reason.c_str());
            return false;
        }
    StackCheckState* checked = Checked(b, error, errorSize);
    if (!checked) {
        if (!b->handlers)
            std::snprintf(error, errorSize, "the code is not prepared");
        return false;
    }
    if (!StackCheck_Entry(checked, {target, from}, error, errorSize)) {
        b->catchRefused.emplace_back(StackCheckEntry{target, from}, error);
        return false;
    }
    b->catchAccepted.push_back({target, from});
    b->zeroExits = StackCheck_ZeroExits(checked);
    // The paths from the handler may reach returns and exits no path reached before.
    const std::vector<int32_t>& drops = StackCheck_Drops(checked);
    if (drops.size() != b->drops.size()) {
        b->drops = drops;
        UseDroppingForms(b->bytecode, b->offsets, b->offsetMap, b->handlers, nullptr, b->drops);
    }
    return true;
}

bool VMBuffer_StackEntriesAt(VMBuffer* b, int32_t index, StackPoint point, std::vector<uint8_t>* kinds, int32_t hook,
                             int32_t* baseBytes, char* error, size_t errorSize)
{
    char scratch[160];
    if (!error) {
        error = scratch;
        errorSize = sizeof scratch;
    }
    StackCheckState* checked = Checked(b, error, errorSize);
    if (!checked || index < 0 || index >= b->instructionCount)
        return false;
    return StackCheck_EntriesAt(checked, index, point, hook, kinds, baseBytes, error, errorSize);
}

int32_t VMBuffer_FinallyEnd(VMBuffer* b, int32_t target)
{
    for (const auto& [handler, end] : b->finallyEnds)
        if (handler == target)
            return end;
    char error[160];
    StackCheckState* checked = Checked(b, error, sizeof error);
    const int32_t end = checked ? StackCheck_FinallyEnd(checked, target) : -1;
    b->finallyEnds.emplace_back(target, end);
    return end;
}

bool VMBuffer_Drops(const VMBuffer* b, int32_t offset)
{
    for (int32_t at : b->drops)
        if (at == offset)
            return true;
    return false;
}

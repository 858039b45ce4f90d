// Running code: the stack chunks, VM_ExecCode, the plain run loop and growing the stack.
#include "vm/run/interpreter.h"

#include <cstddef>
#include <cstring>

#include "core/system/call_hooks.h"
#include "core/system/console.h"
#include "core/system/native_stack.h"
#include "core/memory/memory.h"
#include "core/memory/memory_bucket.h"
#include "core/system/profiler.h"
#include "script/object_base.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/bytecode.h"
#include "vm/calls/call_frame.h"
#include "vm/calls/catch_landing.h"
#include "vm/calls/open_blocks.h"
#include "vm/calls/try_records.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/code/local_slots.h"
#include "vm/run/running_event.h"
#include "vm/links/runtime_link.h"
#include "vm/run/stack.h"
#include "script/variable_names.h"
#include "vm/debug/vm_debug.h"
#include "vm/debug/vm_error.h"

VMSwitches g_VMSwitches = {true, false, false, false, false};
VMExecContext* g_CurrentContext = nullptr;
uint8_t* g_CurrentArgs = nullptr;
int32_t g_CurrentArgCount = 0;
int32_t g_VMLocalsSlotCount = 0;
int32_t Current_Event_Object = -1;
int32_t Current_Event_Type = -1;
int32_t Current_Event_Number = -1;
int32_t Event_Depth = 0;
bool Argument_Relative = false;

void VM_SetCallTrace(bool on)
{
    g_VMSwitches.callTrace = on;
    CallHooks_Set(kCallHookTrace, on);
}

namespace {

// Stack chunks of 32 KB, 31 to a block of 1 MB; a run's stack is the lower 16 KB of one, the
// upper half is slack above the top.
CBucket<32768u, 1048576u, false> s_stackPool;
constexpr int32_t kChunkBytes = 32768;
constexpr int32_t kInitialStack = 16384;
constexpr int32_t kGrowStep = 16384;
// The most a run's stack grows to, doubling each time (a script call takes a hundred bytes or so
// of it): malformed code that pushes in a loop ends there with a runtime error, quickly, instead
// of taking the memory 16 KB and one copy of the whole stack at a time.
constexpr int32_t kMaxStack = 64 << 20;

bool s_initialised = false;

void ReportValueError(const char* message)
{
    RuntimeError("%s", message);
}

// One pool chunk kept out of the pool between runs: the next run (every event's, one after
// the other) takes it back while its top lines are still in cache, without a pool round trip.
// Not counted as in use.
uint8_t* s_keptChunk = nullptr;

// The context of outermost plain runs (events, room and initialisation code run while no other
// run is in progress), kept between runs: its pool chunk, stack fields and empty outermost
// frame stay set, so that a run sets only what differs (self, other, the code and its view, pc)
// and resets what a run may have left (an error's stop, open with-blocks or calls, the frame).
// Runs started while it is busy (from inside a run, or from a release at its end) take a
// context of their own.
enum OuterState : uint8_t { kOuterNone, kOuterFree, kOuterBusy };
VMExecContext s_outer;
OuterState s_outerState = kOuterNone;
uint8_t* s_outerFrame = nullptr;   // its empty outermost frame

void SetStack(VMExecContext* ctx, uint8_t* base, int32_t size, bool fromPool)
{
    ctx->stackBase = base;
    ctx->stackSize = size;
    ctx->stackLimit = base + kStackMargin;
    ctx->stackSpan = uintptr_t(size - kStackMargin);
    ctx->stackFromPool = fromPool;
}

inline __attribute__((always_inline)) void FreeStack(uint8_t* base, bool fromPool)
{
    if (!fromPool)
        MemoryManager::Free(base);
    else if (!s_keptChunk)
        s_keptChunk = base;
    else
        s_stackPool.FreeCell(base);
}

// A stack buffer of more than the first 16 KB of a chunk.
bool TakeLargeStack(VMExecContext* ctx, int64_t bytes)
{
    int64_t size = (bytes + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (size > 0x40000000)
        return false;
    auto* buffer = static_cast<uint8_t*>(
        MemoryManager::AllocOrEnd(size_t(size + kStackSlack), "Files/Code/VM_Exec", __LINE__, true));
    SetStack(ctx, buffer, int32_t(size), false);
    return true;
}

// A stack buffer of at least bytes; a pool chunk when the first 16 KB suffice.
inline bool TakeStack(VMExecContext* ctx, int64_t bytes)
{
    if (bytes > kInitialStack)
        return TakeLargeStack(ctx, bytes);
    uint8_t* chunk = s_keptChunk;
    if (chunk)
        s_keptChunk = nullptr;
    else
        chunk = static_cast<uint8_t*>(s_stackPool.AllocCell(false));
    if (!chunk)
        MemoryManager::OnRefused();
    SetStack(ctx, chunk, kInitialStack, true);
    return true;
}

// One field of a call frame on the stack, whose entries are only 4-byte aligned.
template <typename T>
inline void PutFrameField(uint8_t* at, size_t offset, T value)
{
    std::memcpy(at + offset, &value, sizeof value);
}

// Stops a run whose stack pointer left its buffer, or grows the stack when it came near the
// bottom. Returns the stack pointer to go on with, or null to stop.
uint8_t* CheckStack(VMExecContext* ctx, uint8_t* sp)
{
    if (sp > VM_StackTop(ctx)) {
        VM_Error(ctx, "Stack underflow at offset %d of %s", VM_CurrentOffset(ctx),
                 ctx->unit->name ? ctx->unit->name : "");
        return nullptr;
    }
    uint8_t* grown = VM_GrowStack(ctx, sp);
    if (!grown)
        VM_Error(ctx, "Out of memory for the stack of %s", ctx->unit->name ? ctx->unit->name : "");
    return grown;
}

// The dispatch loop: one prepared handler per instruction, until pc reaches the end. pc and the
// handler index run in registers; the context gets only the next pc before every handler (the
// offset of the running instruction follows from it), and a handler that moved pc or switched
// code (a branch, call or return) sets the context's next handler index too and is taken up
// from the context (the rest of the code's view only when the code changed).
// Returns the stack pointer; *left is set when the run must end early (an exception for another
// context, a broken stack).
__attribute__((hot, always_inline)) inline uint8_t* Dispatch(VMExecContext* ctx, uint8_t* sp, bool* left)
{
    const uint8_t* code = ctx->code;
    VMHandler* handlers = ctx->handlers;
    const int32_t* offsets = ctx->offsets;
    int32_t length = ctx->length;
    int32_t pc = ctx->pc;
    int32_t index = ctx->nextIndex;
    ctx->offsetPinned = false;
    while (pc < length) {
        const uint8_t* at = code + pc;
        const int32_t next = offsets[index + 1];
        ctx->pc = next;
        sp = handlers[index](bc::word_at(at), sp, at + 4, ctx);
        // Every prepared buffer has handlers of its own: the same handlers, the same code.
        if (__builtin_expect(ctx->pc != next || ctx->handlers != handlers, 0)) {
            if (ctx->handlers != handlers) {
                code = ctx->code;
                handlers = ctx->handlers;
                offsets = ctx->offsets;
                length = ctx->length;
            }
            pc = ctx->pc;
            index = ctx->nextIndex;
            ctx->offsetPinned = false;
        } else {
            pc = next;
            ++index;
        }
        if (__builtin_expect(Exception_Pending, 0)) {
            sp = VM_TakeException(ctx);
            if (!sp) {
                *left = true;
                return nullptr;
            }
            code = ctx->code;
            handlers = ctx->handlers;
            offsets = ctx->offsets;
            length = ctx->length;
            pc = ctx->pc;
            index = ctx->nextIndex;
            ctx->offsetPinned = false;
        }
        if (__builtin_expect(uintptr_t(sp - ctx->stackLimit) > ctx->stackSpan, 0)) {
            sp = CheckStack(ctx, sp);
            if (!sp) {
                *left = true;
                return nullptr;
            }
        }
    }
    return sp;
}

} // namespace

void VM_Init()
{
    if (s_initialised)
        return;
    s_initialised = true;
    if (!g_ValueErrorHandler)
        g_ValueErrorHandler = ReportValueError;
    if (!g_VariableNames.findBuiltIn)
        g_VariableNames.findBuiltIn = Variable_FindBuiltIn;
    if (!g_VariableNames.builtInName)
        g_VariableNames.builtInName = Variable_GetBuiltInName;
}

int32_t VM_StackChunksInUse()
{
    return s_stackPool.m_inUse - (s_keptChunk ? 1 : 0) - (s_outerState == kOuterFree ? 1 : 0);
}

QNObjectBase* CreateLocalsObject(int32_t slotCount)
{
    QNObjectBase* locals = QNObjectBase::Alloc(uint32_t(slotCount > 0 ? slotCount : 0), VALUE_UNSET, false);
    if (locals)
        locals->className = "Locals";
    return locals;
}

void VM_SetArgumentsSlot(QNObjectBase* locals, QNObjectBase* argumentsObject)
{
    if (!g_VariableNames.objectGlobals || !locals || locals->slotCount == 0)
        return;
    VM_PushWriteTarget(locals);
    ScriptValue* slot0 = locals->GetSlotOrEnd(0);
    ReleaseValue(*slot0);
    slot0->obj = argumentsObject;
    slot0->flags = 5;
    slot0->kind = VALUE_OBJECT;
    VM_PopWriteTarget();
}

void VM_PushWriteTargetHook(QNObjectBase* object)
{
    if (g_PushWriteTarget)
        g_PushWriteTarget(object);
}

void VM_PopWriteTargetHook()
{
    if (g_PopWriteTarget)
        g_PopWriteTarget();
}

int32_t Code_OperandSize(int32_t type)
{
    return (type < 0 || type > 15) ? 0 : int32_t(bc::kOldOperandSize[type]);
}

uint8_t* VM_GrowStack(VMExecContext* ctx, uint8_t* sp)
{
    if (ctx->stackSize >= kMaxStack)
        return nullptr;
    const int32_t size = ctx->stackSize * 2 > kGrowStep ? ctx->stackSize * 2 : kGrowStep;
    auto* base = static_cast<uint8_t*>(
        MemoryManager::AllocOrEnd(size_t(size) + kStackSlack, "Files/Code/VM_Exec", __LINE__, true));
    uint8_t* oldBase = ctx->stackBase;
    uint8_t* oldTop = VM_StackTop(ctx);
    uint8_t* newTop = base + size;
    if (sp < oldBase)
        sp = oldBase;
    std::memcpy(newTop - (oldTop - sp), sp, size_t(oldTop - sp));
    const ptrdiff_t delta = newTop - oldTop;
    auto inside = [&](const uint8_t* p) { return p && p >= oldBase && p <= oldTop; };
    if (inside(ctx->frame))
        ctx->frame += delta;
    if (ctx == g_CurrentContext && inside(g_CurrentArgs))
        g_CurrentArgs += delta;
    FreeStack(oldBase, ctx->stackFromPool);
    SetStack(ctx, base, size, false);
    return sp + delta;
}

uint8_t* VM_EnsureStack(VMExecContext* ctx, uint8_t* sp, int64_t bytes)
{
    while (sp - ctx->stackBase < bytes + kStackMargin) {
        sp = VM_GrowStack(ctx, sp);
        if (!sp)
            return nullptr;
    }
    return sp;
}

namespace {

// Prepares a code object's buffer on its first run; a malformed one is reported and not run.
__attribute__((noinline)) bool PrepareOrReport(CCode* code, VMBuffer* buffer)
{
    char error[160];
    if (VMBuffer_PrepareHandlers(buffer, code->startOffset, error, sizeof error))
        return true;
    VM_Error(nullptr, "Malformed code %s: %s", code->name ? code->name : "", error);
    return false;
}

// Readies a code object's buffer to run ("-trace" names it): false when its bytecode is
// malformed (reported).
inline bool ReadyToRun(CCode* code, VMBuffer* buffer)
{
    if (g_VMSwitches.callTrace)
        DebugConsole->Output("script = %s\n", code->name ? code->name : "");
    return buffer->handlers || PrepareOrReport(code, buffer);
}

// Writes the outermost frame of a run at frame, below its argCount arguments: no code to return
// to (which ends every walk over the frames), no caller, no try records and no open
// with-blocks; the run's self, other and locals are the run's to write.
inline void WriteOuterFrame(uint8_t* frame, int32_t argCount)
{
    PutFrameField<int32_t>(frame, offsetof(VMCallFrame, argCount), argCount);
    PutFrameField<CCode*>(frame, offsetof(VMCallFrame, unit), nullptr);
    PutFrameField<int64_t>(frame, offsetof(VMCallFrame, frameDistance), -1);
    PutFrameField<TryRecord*>(frame, offsetof(VMCallFrame, tryTop), nullptr);
    PutFrameField<int32_t>(frame, offsetof(VMCallFrame, withDepth), 0);
}

// Starts a run's locals: none for code that takes no cells (true); otherwise, above a mark of
// the cells' top (cells of calls an exception or a broken stack left behind go back with the
// run), the locals object given or the code's own. In object-globals games the arguments
// object goes into the locals.
inline __attribute__((always_inline)) bool BeginRunLocals(VMExecContext* ctx, const VMBuffer* buffer,
                                                          QNObjectBase* locals, QNObjectBase* argumentsObject,
                                                          ScriptValue** mark)
{
    const bool noCells = !locals && VM_StartLocalsWithoutCells(ctx, buffer, g_VMLocalsSlotCount);
    if (!noCells) {
        *mark = LocalSlots_Top();
        if (locals) {
            VM_SetFrameLocals(ctx, locals, 1, nullptr, 0);
        } else {
            VM_StartLocals(ctx, buffer, g_VMLocalsSlotCount);
        }
    }
    if (g_VariableNames.objectGlobals)
        VM_SetArgumentsSlot(VM_Locals(ctx), argumentsObject);
    return noCells;
}

// Ends a run's locals: the "Locals" object a selector made for code that took no cells (nothing
// without a call can hand such a run one), or the run's locals and every cell above the mark.
inline __attribute__((always_inline)) void EndRunLocals(VMExecContext* ctx, bool noCells, ScriptValue* mark)
{
    if (noCells) {
        if (QNObjectBase* locals = VM_Locals(ctx)) {
            QNObjectBase::Free(locals);
            VM_SetLocals(ctx, nullptr);
        }
        return;
    }
    VM_EndLocals(ctx);
    LocalSlots_ReleaseTo(mark);
}

// What a run leaves in its outermost frame and among the open with-blocks goes with it: frames
// an error or an uncaught exception did not take down, the frame's try records (a return or exit
// inside a try block, a finally block running), and the with-blocks still open (their arrays).
__attribute__((noinline, cold)) void EndRunLeftovers(VMExecContext* ctx)
{
    while (ctx->callDepth > 0)
        VM_TakeDownCall(ctx);
    VM_EndTryRecords(ctx->frame);
    OpenBlocks_CloseRun(ctx);
    VM_SetWithDepth(ctx, 0);
}

inline __attribute__((always_inline)) void EndRun(VMExecContext* ctx)
{
    if (__builtin_expect(ctx->callDepth > 0 || VM_FrameField<TryRecord*>(ctx->frame, offsetof(VMCallFrame, tryTop)) ||
                             g_OpenBlocks.count > ctx->withBase,
                         0))
        EndRunLeftovers(ctx);
}

// The plain loop: dispatch until the outermost code ends, a called script that runs off its
// end returning real 0; then the result. The context is made current unless the caller does it
// itself (kCallerSets).
template <bool kCallerSets = false>
inline __attribute__((always_inline)) void RunLoop(VMExecContext* ctx, ScriptValue* result)
{
    if (!kCallerSets)
        g_CurrentContext = ctx;
    uint8_t* sp = ctx->frame;
    bool left = false;
    for (;;) {
        if (ctx->pc >= 0 && ctx->pc < ctx->length) {
            ctx->nextIndex = ctx->offsetMap[ctx->pc >> 2];
            sp = Dispatch(ctx, sp, &left);
            if (left)
                break;
        }
        if (ctx->callDepth <= 0)
            break;
        // A called script ran off its end: it returns real 0.
        sp = VM_ReturnZero(ctx);
    }
    if (!left && !ctx->stopped)
        Stack_TakeResult(ctx, sp, result);
}

// Opens the run's marker; returns the open-marker count to close back to after the run (which
// also closes what a run stopped by an error left open).
__attribute__((noinline, cold)) int32_t ProfileRun(const CCode* code)
{
    const int32_t depth = Profiler::Depth();
    Profiler::Begin(kProfileCode, code->codeIndex);
    return depth;
}

// Exec gives a new context's fields their start values one by one, without clearing it first: a
// field added to the context must get its start value there too.
static_assert(sizeof(VMExecContext) == 128, "a new context field needs its start value in Exec");

// A run of a code object in a context of its own, on a stack of its own. (Outermost plain runs
// take the kept context instead, with the run loop inline.)
inline __attribute__((always_inline)) void Exec(CCode* code, QNObjectBase* self, QNObjectBase* other,
                                                ScriptValue* result, QNObjectBase* locals, int32_t argc,
                                                ScriptValue* args, QNObjectBase* argumentsObject)
{
    VM_Init();
    VMBuffer* buffer = code ? code->bytecode : nullptr;
    if (!buffer || !ReadyToRun(code, buffer))
        return;

    // Each run nested in another through a native call (a constructor, Function.prototype.call,
    // a getter, an event performed from code) takes native stack: one the stack has no room for
    // is refused with an error the game can catch, thrown from the call that asked for it.
    if (__builtin_expect(NativeStack_Low(), 0)) {
        g_ScriptRuntime.throwRangeError(kNativeStackExhausted);
        return;
    }
    if (argc < 0 || !args)
        argc = 0;
    const int64_t argBytes = int64_t(argc) * 16;
    // Every field is written before the run reads it: those here, the stack's by TakeStack, the
    // code's view by VM_ViewCode (which keeps a view of the same buffer: none yet), the frame,
    // arguments, chain and locals below.
    VMExecContext ctx;
    ctx.buffer = nullptr;
    ctx.next = nullptr;
    ctx.callDepth = 0;
    ctx.nextIndex = 0;
    ctx.currentOffset = 0;
    ctx.stopped = false;
    ctx.offsetPinned = true;
    ctx.withBase = g_OpenBlocks.count;
    if (!TakeStack(&ctx, argBytes + 16 + int64_t(sizeof(VMCallFrame)) + kStackMargin + 1024)) {
        VM_Error(nullptr, "Out of memory for the stack of %s", code->name ? code->name : "");
        return;
    }

    // The arguments, copied for the run, end 16 bytes below the top; the empty outermost
    // frame lies directly below them.
    uint8_t* argsAt = VM_StackTop(&ctx) - 16 - argBytes;
    for (int32_t i = 0; i < argc; ++i)
        Stack_StoreCopy(argsAt + 16 * size_t(i), args[i]);
    uint8_t* savedArgs = g_CurrentArgs;
    const int32_t savedArgc = g_CurrentArgCount;
    g_CurrentArgs = argsAt;
    g_CurrentArgCount = argc;

    uint8_t* frame = argsAt - sizeof(VMCallFrame);
    WriteOuterFrame(frame, argc);

    ctx.frame = frame;
    VM_SetSelf(&ctx, self);
    VM_SetOther(&ctx, other);
    VM_ViewCode(&ctx, code, buffer);
    ctx.pc = code->startOffset;

    ctx.previous = g_CurrentContext;
    if (g_CurrentContext)
        g_CurrentContext->next = &ctx;
    g_CurrentContext = &ctx;

    ScriptValue* localsMark = nullptr;
    const bool noCells = BeginRunLocals(&ctx, buffer, locals, argumentsObject, &localsMark);

    const int32_t profiled = g_bProfilerActive ? ProfileRun(code) : -1;
    if (g_VMDebug.serverExists)
        VM_RunDebug(&ctx, result, false);
    else
        VM_Run(&ctx, result);
    if (__builtin_expect(profiled >= 0, 0))
        Profiler::EndTo(profiled);
    EndRun(&ctx);

    g_CurrentContext = ctx.previous;
    if (g_CurrentContext)
        g_CurrentContext->next = nullptr;
    argsAt = VM_StackTop(&ctx) - 16 - argBytes;
    for (int32_t i = 0; i < argc; ++i)
        Stack_ReleaseValue(argsAt + 16 * size_t(i));
    // The run this one started in goes on with the arguments of the frame it is in now: an
    // exception that passed through this run may have taken down the frame it started from.
    if (ctx.previous) {
        VM_UseFrameArguments(ctx.previous);
    } else {
        g_CurrentArgs = savedArgs;
        g_CurrentArgCount = savedArgc;
    }
    // The locals are in the frame's record, on the stack: they go first.
    EndRunLocals(&ctx, noCells, localsMark);
    FreeStack(ctx.stackBase, ctx.stackFromPool);
}

// Gives the kept context its chunk and empty outermost frame; false when out of memory.
__attribute__((noinline)) bool ReadyOuter()
{
    VM_Init();
    VMExecContext* ctx = &s_outer;
    if (!TakeStack(ctx, 16 + int64_t(sizeof(VMCallFrame)) + kStackMargin + 1024))
        return false;
    uint8_t* frame = VM_StackTop(ctx) - 16 - sizeof(VMCallFrame);
    WriteOuterFrame(frame, 0);
    s_outerFrame = frame;
    ctx->next = nullptr;
    ctx->previous = nullptr;
    ctx->withBase = 0;
    ctx->buffer = nullptr;
    ctx->nextIndex = 0;
    s_outerState = kOuterFree;
    return true;
}

// An outermost plain run in the kept context: the same steps as Exec's for no locals given and
// no arguments.
inline __attribute__((always_inline)) void ExecOuter(CCode* code, QNObjectBase* self, QNObjectBase* other,
                                                     ScriptValue* result)
{
    VMBuffer* buffer = code->bytecode;
    if (!ReadyToRun(code, buffer))
        return;

    VMExecContext* ctx = &s_outer;
    s_outerState = kOuterBusy;
    ctx->callDepth = 0;
    ctx->currentOffset = 0;
    ctx->stopped = false;
    ctx->offsetPinned = true;
    // The frame holds no try record and no open with-block: every run takes its own with it.
    uint8_t* frame = s_outerFrame;
    uint8_t* argsAt = frame + sizeof(VMCallFrame);
    ctx->frame = frame;
    uint8_t* savedArgs = g_CurrentArgs;
    const int32_t savedArgc = g_CurrentArgCount;
    g_CurrentArgs = argsAt;
    g_CurrentArgCount = 0;
    VM_SetSelf(ctx, self);
    VM_SetOther(ctx, other);
    VM_ViewCode(ctx, code, buffer);
    ctx->pc = code->startOffset;
    g_CurrentContext = ctx;

    ScriptValue* localsMark = nullptr;
    const bool noCells = BeginRunLocals(ctx, buffer, nullptr, nullptr, &localsMark);

    const int32_t profiled = g_bProfilerActive ? ProfileRun(code) : -1;
    if (g_VMDebug.serverExists)
        VM_RunDebug(ctx, result, false);
    else
        RunLoop<true>(ctx, result);
    if (__builtin_expect(profiled >= 0, 0))
        Profiler::EndTo(profiled);
    EndRun(ctx);

    g_CurrentContext = nullptr;
    g_CurrentArgs = savedArgs;
    g_CurrentArgCount = savedArgc;
    // The locals are in the frame's record, on the stack: they go first.
    EndRunLocals(ctx, noCells, localsMark);
    // A stack grown past the chunk gave the chunk back: the next run takes one again.
    OuterState after = kOuterFree;
    if (!ctx->stackFromPool) {
        FreeStack(ctx->stackBase, false);
        after = kOuterNone;
    }
    s_outerState = after;
}

} // namespace

void VM_ForgetBuffer(const VMBuffer* buffer)
{
    if (s_outer.buffer == buffer)
        s_outer.buffer = nullptr;
}

void VM_Run(VMExecContext* ctx, ScriptValue* result)
{
    RunLoop(ctx, result);
}

void VM_ExecCode(CCode* code, QNObjectBase* self, QNObjectBase* other, ScriptValue* result,
                 QNObjectBase* locals, int32_t argc, ScriptValue* args, int32_t extra,
                 QNObjectBase* argumentsObject)
{
    (void)extra;
    Exec(code, self, other, result, locals, argc, args, argumentsObject);
}

// VM_ExecPlain's run: in the kept context when no run is in progress, else in a context of its
// own.
inline __attribute__((always_inline)) void ExecPlain(CCode* code, QNObjectBase* self, QNObjectBase* other,
                                                     ScriptValue* result)
{
    if (__builtin_expect(g_CurrentContext != nullptr || s_outerState != kOuterFree, 0)) {
        if (g_CurrentContext || s_outerState == kOuterBusy || !ReadyOuter())
            return VM_ExecCode(code, self, other, result, nullptr, 0, nullptr, 0, nullptr);
    }
    ExecOuter(code, self, other, result);
}

void VM_ExecPlain(CCode* code, QNObjectBase* self, QNObjectBase* other, ScriptValue* result)
{
    ExecPlain(code, self, other, result);
}

// The handler's bookkeeping and its run in one frame, the plain run inline: an event's road from
// its lookup to the dispatch loop takes one call.
void VM_RunEvent(CCode* code, QNObjectBase* self, QNObjectBase* other, int32_t object, int32_t type,
                 int32_t number)
{
    const int32_t depth = Event_Depth++;
    if (depth >= kMaxEventDepth) {
        ReportScriptError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                          true);
        --Event_Depth;
        return;
    }
    if (code) {
        const CurrentEventScope event(object, type, number);
        const bool relative = Argument_Relative;
        Argument_Relative = false;
        if (Code_StartsRun(code))
            ExecPlain(code, self, other, nullptr);
        Argument_Relative = relative;
    }
    --Event_Depth;
}

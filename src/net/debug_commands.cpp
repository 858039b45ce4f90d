// The debugger's data commands: status, memory and paused state, breakpoints, buffer pages,
// and the version word inside a batch. Every reference a request names is looked up first.
#include "net/debug_server.h"

#include <malloc.h>

#include <cstring>

#include "core/console.h"
#include "core/profiler.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "net/debug_wire.h"
#include "net/profiler_report.h"
#include "net/socket.h"
#include "vm/bytecode.h"
#include "vm/code.h"
#include "vm/interpreter.h"
#include "vm/vm_debug.h"
#include "world/main_loop.h"

namespace {

constexpr int32_t kPageSize = 1024;
constexpr int32_t kServerReceiveBuffer = 65536;
constexpr int32_t kOutputBuffer = 32768;

uint32_t ReadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The address as an instruction start inside a code unit's bytecode, or null.
uint8_t* InstructionAt(uint64_t reference)
{
    for (CCode* c = g_CodeList; c; c = c->next) {
        const VMBuffer* b = c->bytecode;
        if (!b || !b->bytecode || b->length <= 0)
            continue;
        const uint64_t start = reinterpret_cast<uintptr_t>(b->bytecode);
        if (reference < start || reference >= start + uint64_t(b->length))
            continue;
        const int64_t target = int64_t(reference - start);
        for (int64_t o = 0; o + 4 <= b->length;) {
            if (o == target)
                return const_cast<uint8_t*>(b->bytecode) + o;
            if (o > target)
                break;
            o += 4 + int64_t(bc::operand_size(ReadWord(b->bytecode + o)));
        }
        return nullptr;
    }
    return nullptr;
}

void ClearBreakpoint(uint8_t* address)
{
    int index = 0;
    if (Breakpoint* b = Debug_FindBreakpoint(address, &index)) {
        std::memcpy(b->address, &b->replacedWord, 4);
        delete[] b->condition;
        *b = Breakpoint{};
    }
}

void SetBreakpoint(uint8_t* address, const uint8_t* condition, int32_t length)
{
    Breakpoint* b = Debug_FindBreakpoint(address, nullptr);
    if (!b) {
        for (int i = 0; i < kBreakpointCount - 1 && !b; ++i)
            if (!g_Breakpoints[i].address)
                b = &g_Breakpoints[i];
        if (!b) {
            DebugConsole->Output("Debugger: breakpoint table full\n");
            return;
        }
        b->address = address;
        std::memcpy(&b->replacedWord, address, 4);
    }
    delete[] b->condition;
    b->condition = nullptr;
    b->conditionLength = 0;
    if (condition && length > 0) {
        b->condition = new uint8_t[size_t(length)];
        std::memcpy(b->condition, condition, size_t(length));
        b->conditionLength = length;
    }
}

bool SetBreakpoints(DebugRequest& r)
{
    DebugServerState& s = g_DebugServer;
    const int32_t n = r.Count(12);
    if (r.bad)
        return false;
    s.breakpointsReceived = true;
    // The game's words are in place while requests are read (the tick took the breaks out).
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t reference = r.U64();
        const uint32_t enable = r.U32();
        const uint8_t* condition = nullptr;
        int32_t length = 0;
        if (s.version2) {
            length = int32_t(r.U32());
            condition = r.Bytes(uint32_t(length));
        }
        if (r.bad)
            return false;
        uint8_t* address = InstructionAt(reference);
        if (!address) {
            DebugConsole->Output("Debugger: no instruction at breakpoint 0x%llx, ignored\n",
                                 static_cast<unsigned long long>(reference));
            continue;
        }
        if (enable)
            SetBreakpoint(address, condition, length);
        else
            ClearBreakpoint(address);
    }
    return true;
}

void WriteStatus(IBuffer* reply, DebugRequest& r)
{
    DebugServerState& s = g_DebugServer;
    const uint32_t echo = r.U32();
    const int32_t flags = r.S32();
    if (r.bad)
        return;
    DebugReply_U32(reply, g_RunPaused ? 1 : 0);
    DebugReply_U32(reply, echo);
    if (s.version2) {
        DebugReply_U32(reply, uint32_t(s.samples.size()));
        for (float f : s.samples)
            DebugReply_F32(reply, f);
        DebugReply_U32(reply, uint32_t(g_RunTiming.fps));
        s.samples.clear();
    } else {
        DebugReply_U32(reply, uint32_t(s.sampleCount > 0 ? int32_t(s.sampleSum / float(s.sampleCount)) : 0));
        s.sampleSum = 0;
        s.sampleCount = 0;
    }
    uint64_t freeBytes = 0;
    DebugReply_U32(reply, Debug_MemoryInUse(&freeBytes));
    DebugReply_U64(reply, freeBytes);
    if (s.version2) {
        DebugReply_U16(reply, uint16_t(s.tags.size()));
        for (const DebugTag& t : s.tags) {
            DebugReply_U16(reply, uint16_t(t.category));
            DebugReply_String(reply, t.text.c_str());
        }
        s.tags.clear();
        s.tagWarned = false;
    }
    DebugReply_String(reply, s.output.c_str());
    s.output.clear();
    Profiler::SetCapture(flags & 1);
    g_RunTiming.waitEnabled = !(flags & 2);
    Profiler::WriteProfile(reply);
}

void WriteMemory(IBuffer* reply, DebugRequest& r)
{
    r.S32();
    if (r.bad)
        return;
    DebugReply_U32(reply, g_RunPaused ? 1 : 0);
    if (!g_RunPaused)
        return;
    uint64_t freeBytes = 0;
    DebugReply_U32(reply, Debug_MemoryInUse(&freeBytes));
    DebugReply_U64(reply, freeBytes);
    const VMExecContext* ctx = g_CurrentContext;
    if (ctx && ctx->unit && ctx->unit->bytecode) {
        DebugReply_U64(reply, reinterpret_cast<uintptr_t>(ctx->unit->bytecode->bytecode));
        DebugReply_U32(reply, uint32_t(VM_CurrentOffset(ctx)));
    } else {
        DebugReply_U64(reply, ~uint64_t(0));
    }
    // The runtime error that paused the game, handed over once.
    DebugServerState& s = g_DebugServer;
    DebugReply_String(reply, s.pendingError.c_str());
    s.pendingError.clear();
}

void WriteBufferPages(IBuffer* reply, DebugRequest& r)
{
    const int32_t n = r.Count(8);
    if (r.bad)
        return;
    DebugReply_U32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = r.S32();
        const uint32_t page = r.U32();
        if (r.bad)
            return;
        DebugReply_U32(reply, uint32_t(index));
        IBuffer* b = Buffer_Get(index);
        if (!b || b == reply) {
            DebugReply_U32(reply, 0xFFFFFFFFu);
            continue;
        }
        int64_t offset = int64_t(page) * kPageSize;
        if (offset >= b->size)
            offset = b->size > 0 ? int64_t((b->size - 1) / kPageSize) * kPageSize : 0;
        int64_t count = b->size - offset;
        count = count < 0 ? 0 : count > kPageSize ? kPageSize : count;
        DebugReply_U32(reply, uint32_t(b->size));
        DebugReply_U32(reply, uint32_t(b->type));
        DebugReply_U32(reply, uint32_t(b->alignment));
        DebugReply_U32(reply, uint32_t(b->position));
        DebugReply_U32(reply, uint32_t(offset));
        DebugReply_U32(reply, uint32_t(count));
        if (count > 0)
            DebugReply_Bytes(reply, b->data + offset, int32_t(count));
    }
}

constexpr int32_t kWindow = 50;
constexpr int32_t kKindList = 0;
constexpr int32_t kKindMap = 1;

// A value record: the kind word, then the payload of its kind.
void WriteValue(IBuffer* reply, const ScriptValue& v)
{
    DebugReply_U32(reply, v.kind);
    switch (ValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: DebugReply_F64(reply, v.real); break;
    case VALUE_STRING: DebugReply_String(reply, v.str ? v.str->text : nullptr); break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT: DebugReply_U64(reply, reinterpret_cast<uintptr_t>(v.ptr)); break;
    case VALUE_INT32: DebugReply_U32(reply, uint32_t(v.i32)); break;
    case VALUE_INT64: DebugReply_U64(reply, uint64_t(v.i64)); break;
    default: break;
    }
}

// Size and count of a window from a start position: at most 50 from a start at or above 0;
// from a negative start all of them when there are at most 50, else none.
int32_t WindowCount(int32_t size, int32_t& start)
{
    if (start < 0) {
        start = 0;
        return size <= kWindow ? size : 0;
    }
    const int32_t left = size - start;
    return left < kWindow ? left : kWindow;
}

// The map entry at a position of the iteration order, or null (under "DsMutex").
CDS_MapEntry* MapEntryAt(CDS_Map* map, int32_t position)
{
    CDS_MapEntry* e = map->FindFirst();
    for (int32_t i = 0; e && i < position; ++i)
        e = map->FindNext(e->key);
    return e;
}

void WriteDataStructures(IBuffer* reply, DebugRequest& r)
{
    const int32_t n = r.Count(12);
    if (r.bad)
        return;
    DebugReply_U32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t kind = r.S32();
        const int32_t index = r.S32();
        int32_t start = r.S32();
        if (r.bad)
            return;
        DebugReply_U32(reply, uint32_t(kind));
        DebugReply_U32(reply, uint32_t(index));
        DebugReply_U32(reply, uint32_t(start < 0 ? 0 : start));
        if (kind == kKindList) {
            CDS_List* list = DsList_Get(index);
            if (!list) {
                DebugReply_U32(reply, 0xFFFFFFFFu);
                continue;
            }
            const int32_t size = list->Size();
            const int32_t count = WindowCount(size, start);
            DebugReply_U32(reply, uint32_t(size));
            DebugReply_U32(reply, uint32_t(count));
            for (int32_t k = 0; k < count; ++k)
                WriteValue(reply, *list->GetValue(start + k));
        } else if (kind == kKindMap) {
            DsMutex_Lock();
            CDS_Map* map = DsMap_Get(index);
            if (!map) {
                DsMutex_Unlock();
                DebugReply_U32(reply, 0xFFFFFFFFu);
                continue;
            }
            const int32_t size = map->Size();
            const int32_t count = WindowCount(size, start);
            DebugReply_U32(reply, uint32_t(size));
            DebugReply_U32(reply, uint32_t(count));
            CDS_MapEntry* e = MapEntryAt(map, start);
            for (int32_t k = 0; k < count; ++k) {
                if (!e) {
                    DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
                    break;
                }
                WriteValue(reply, e->key);
                WriteValue(reply, e->value);
                e = map->FindNext(e->key);
            }
            DsMutex_Unlock();
        } else {
            // Stacks, queues, priority queues and grids have no window here yet.
            DebugReply_U32(reply, 0xFFFFFFFFu);
        }
    }
}

void SetDataStructureValue(IBuffer* reply, DebugRequest& r)
{
    const int32_t kind = r.S32();
    const int32_t index = r.S32();
    const int32_t first = r.S32();
    r.S32();
    const uint32_t type = r.U32();
    ScriptValue value;
    if (type == 1) {
        const std::string text = r.String();
        InitValueString(&value, text.c_str());
    } else {
        SetReal(value, r.F64());
    }
    if (r.bad) {
        ReleaseValue(value);
        return;
    }
    bool stored = false;
    if (kind == kKindList) {
        CDS_List* list = DsList_Get(index);
        if (list && first >= 0 && first < list->Size()) {
            list->Replace(first, value);
            stored = true;
        }
    } else if (kind == kKindMap) {
        DsMutex_Lock();
        CDS_Map* map = DsMap_Get(index);
        CDS_MapEntry* e = map && first >= 0 ? MapEntryAt(map, first) : nullptr;
        if (e) {
            Ds_CopyInto(e->value, value);
            stored = true;
        }
        DsMutex_Unlock();
    }
    ReleaseValue(value);
    DebugReply_U32(reply, stored ? 1 : 0);
}

}  // namespace

uint32_t Debug_MemoryInUse(uint64_t* freeBytes)
{
    const struct mallinfo2 m = mallinfo2();
    const DebugServerState& s = g_DebugServer;
    int64_t used = int64_t(m.hblkhd) + int64_t(m.uordblks);
    if (s.client && s.client->replyBuffer)
        used -= s.client->replyBuffer->size;
    used -= kServerReceiveBuffer;
    if (s.outputMade)
        used -= kOutputBuffer;
    if (freeBytes)
        *freeBytes = uint64_t(m.fordblks);
    return used < 0 ? 0 : used > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(used);
}

bool Debug_ReadCommand(int32_t command, IBuffer* reply, DebugRequest& r)
{
    switch (command) {
    case 1: WriteStatus(reply, r); break;
    case 9: return SetBreakpoints(r);
    case 11: WriteMemory(reply, r); break;
    case 15: DebugReply_U32(reply, 0xFFFFFFFFu); break;
    case 13: WriteDataStructures(reply, r); break;
    case 16: WriteBufferPages(reply, r); break;
    case 17: SetDataStructureValue(reply, r); break;
    default: DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", command); break;
    }
    return !r.bad;
}

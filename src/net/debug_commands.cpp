// The debugger's data commands: status, instances, objects, memory and paused state,
// breakpoints, buffer pages, images, and the version word inside a batch. Every reference a
// request names is looked up first.
#include "net/debug_server.h"

#include <malloc.h>

#include <cstring>

#include "core/system/console.h"
#include "core/system/profiler.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/debug_code_block.h"
#include "net/debug_values.h"
#include "net/debug_windows.h"
#include "net/debug_wire.h"
#include "net/profiler_report.h"
#include "net/socket.h"
#include "render/backend/device.h"
#include "render/draw/surface_pixels.h"
#include "render/draw/surfaces.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_debug.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"

namespace {

// Buffers are sent in pages of this many bytes; WriteBufferPages turns a page number into a byte
// offset with it.
constexpr int32_t kPageSize = 1024;
// Debug_MemoryInUse takes this size and the next one off its figure.
constexpr int32_t kServerReceiveBuffer = 65536;
constexpr int32_t kOutputBuffer = 32768;

// The copy through memcpy works at any alignment, which a cast to a word pointer would not.
uint32_t ReadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The address as an instruction start inside a code unit's bytecode, or null.
uint8_t* InstructionAt(uint64_t reference)
{
    // Finds the unit whose bytecode range holds the reference, with the end exclusive, and only
    // then looks at instructions. The reference is compared as a number and is not read through.
    for (CCode* c = g_CodeList; c; c = c->next) {
        const VMBuffer* b = c->bytecode;
        if (!b || !b->bytecode || b->length <= 0)
            continue;
        const uint64_t start = reinterpret_cast<uintptr_t>(b->bytecode);
        if (reference < start || reference >= start + uint64_t(b->length))
            continue;
        const int64_t target = int64_t(reference - start);
        // Instructions vary in length, so starts can only be found by walking from the first one:
        // a 4-byte word plus its operand bytes. If the first instruction has 8 operand bytes, the
        // next start is 12; a target of 4 is passed over when o reaches 12, and the answer is
        // null. Without this check a break could overwrite an operand.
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

// Puts the saved instruction word back before the table entry is freed, since the entry holds the
// copy. An address without a breakpoint is left alone.
void ClearBreakpoint(uint8_t* address)
{
    if (Breakpoint* b = Debug_FindBreakpoint(address, nullptr)) {
        std::memcpy(b->address, &b->replacedWord, 4);
        Debug_FreeBreakpoint(b);
    }
}

// Fills a table entry for an address that InstructionAt has accepted. The condition bytes belong
// to the request, so the entry keeps its own copy, which it owns through new[].
void SetBreakpoint(uint8_t* address, const uint8_t* condition, int32_t length)
{
    Breakpoint* b = Debug_TakeBreakpoint(address);
    if (!b) {
        DebugConsole->Output("Debugger: breakpoint table full\n");
        return;
    }
    // A condition still held by the entry is released first, so a request without one leaves a
    // null pointer and length 0 instead of the old test.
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
    // 12 bytes is the smallest entry: an 8-byte reference and a 4-byte enable word. Version 2 adds
    // a length word and that many condition bytes.
    const int32_t n = r.Count(12);
    if (r.bad)
        return false;
    // Set before the entries are read, so an empty list counts too; HoldScriptsForDebugger waits
    // for this flag.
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
        // Entries handled before the malformed one stay in effect.
        if (r.bad)
            return false;
        uint8_t* address = InstructionAt(reference);
        // The entry has been read in full by now, so skipping it leaves the reader at the start of
        // the next one.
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

// Answers command 1 and empties what Debug_Tick, Debug_AppendOutput and Debug_AddTag have gathered
// since the last status. Both request words are read before anything is written or cleared, so a
// short request loses no gathered data.
void WriteStatus(IBuffer* reply, DebugRequest& r)
{
    DebugServerState& s = g_DebugServer;
    const uint32_t echo = r.U32();
    const int32_t flags = r.S32();
    if (r.bad)
        return;
    DebugReply_U32(reply, g_RunPaused ? 1 : 0);
    DebugReply_U32(reply, echo);
    // Version 2 gets each sample and the current rate. Clearing the list also makes room again,
    // because Debug_Tick stops adding at kDebugSamples.
    if (s.version2) {
        DebugReply_U32(reply, uint32_t(s.samples.size()));
        for (float f : s.samples)
            DebugReply_F32(reply, f);
        DebugReply_U32(reply, uint32_t(g_RunTiming.fps));
        s.samples.clear();
    } else {
        // The other version gets one mean, cut to a whole number: a sum of 179 over 3 samples
        // gives 59. With no samples it is 0, which avoids the division.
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
        // Lets Debug_AddTag warn again the next time the list fills up.
        s.tagWarned = false;
    }
    DebugReply_String(reply, s.output.c_str());
    s.output.clear();
    // Bit 0 of the flags turns profiler capture on and bit 1 turns the frame wait off, so 3 does
    // both. They are set anew by each status request, and SetConnected restores the defaults when
    // the debugger leaves.
    Profiler::SetCapture(flags & 1);
    g_RunTiming.waitEnabled = !(flags & 2);
    Profiler::WriteProfile(reply);
}

void WriteMemory(IBuffer* reply, DebugRequest& r)
{
    const int32_t flags = r.S32();
    if (r.bad)
        return;
    DebugReply_U32(reply, g_RunPaused ? 1 : 0);
    // The first word tells the debugger which of two layouts follows: global state while the game
    // runs, or memory figures and VM state while it is paused.
    if (!g_RunPaused) {
        Debug_WriteGlobalState(reply, flags);
        return;
    }
    uint64_t freeBytes = 0;
    DebugReply_U32(reply, Debug_MemoryInUse(&freeBytes));
    DebugReply_U64(reply, freeBytes);
    Debug_WriteVMState(reply, flags);
}

void WriteBufferPages(IBuffer* reply, DebugRequest& r)
{
    // An entry is 8 bytes: a buffer index and a page number.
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
        // The reply is refused as a source as well, because its size and storage change while it
        // is being written. A refused buffer takes one word of ones in place of the page fields.
        if (!b || b == reply) {
            DebugReply_U32(reply, 0xFFFFFFFFu);
            continue;
        }
        // A page past the end is moved back to the last one. With 2500 bytes, page 9 would start
        // at 9216, so the offset becomes 2499 / 1024 * 1024 = 2048 and the count 452. An empty
        // buffer gives offset 0 and count 0. The offset sent is the corrected one, and 64-bit
        // arithmetic keeps large page numbers from overflowing.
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

constexpr uint32_t kNone = 0xFFFFFFFFu;

void WriteInstances(IBuffer* reply, DebugRequest& r)
{
    const int32_t n = r.Count(4);
    if (r.bad)
        return;
    DebugReply_U32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = r.S32();
        if (r.bad)
            return;
        DebugReply_U32(reply, uint32_t(id));
        // Negative ids are not looked up and are answered as not found. The id is echoed first, so
        // each answer can be matched to its request.
        CInstance* in = id >= 0 ? Instance_Find(id) : nullptr;
        DebugReply_U32(reply, in ? 1 : 0);
        if (in)
            Debug_WriteInstance(reply, in);
    }
}

void WriteObjects(IBuffer* reply, DebugRequest& r)
{
    const int32_t n = r.Count(8);
    if (r.bad)
        return;
    DebugReply_U32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t reference = r.U64();
        if (r.bad)
            return;
        DebugReply_U64(reply, reference);
        // The reference is a number from the request; only the object that the lookup returns is
        // used. A 0 word with no members after it means there was none.
        QNObjectBase* o = Debug_FindObject(reference);
        DebugReply_U32(reply, o ? 1 : 0);
        if (o)
            Debug_WriteObjectMembers(reply, o, true);
    }
}

// One image: a texture slot's or a surface's pixels, or s32 -1.
void WriteImage(IBuffer* reply, int32_t id, bool texture)
{
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    // Without a device, or when the request is served by the poll thread, nothing is grabbed and
    // the answer is kNone.
    if (g_Device.present && !g_DebugServer.onPollThread) {
        if (texture) {
            PlatformTexture* t = GR_Texture_Exists(id) ? GR_Texture_GetPlatformTexture(id) : nullptr;
            if (t) {
                Graphics_Flush();
                width = int32_t(GR_Texture_GetWidth(id));
                height = int32_t(GR_Texture_GetHeight(id));
                pixels = Graphics_GrabTexturePixels(t, 0, 0, width, height);
            }
        } else if (GR_Surface_Get(id)) {
            width = GR_Surface_GetWidth(id);
            height = GR_Surface_GetHeight(id);
            pixels = GR_Surface_GrabPixels(id, 0, 0, width, height);
        }
    }
    // The product is taken in 64 bits, so the 32-bit products below cannot overflow. The limit is
    // 1073741823 bytes: a 16384 by 16384 image needs 1073741824 and is refused.
    if (!pixels || width <= 0 || height <= 0 || int64_t(width) * height * 4 > int64_t(INT32_MAX) / 2) {
        delete[] pixels;
        DebugReply_U32(reply, kNone);
        return;
    }
    // A surface is answered with its texture and its own id; a texture slot has -1 in the surface
    // field.
    DebugReply_U32(reply, uint32_t(texture ? id : (GR_Surface_Get(id) ? GR_Surface_Get(id)->texture : -1)));
    DebugReply_U32(reply, uint32_t(texture ? -1 : id));
    DebugReply_U32(reply, uint32_t(width));
    DebugReply_U32(reply, uint32_t(height));
    DebugReply_U32(reply, uint32_t(width * height * 4));
    DebugReply_Bytes(reply, pixels, width * height * 4);
    // The grabbed pixels are an array owned by this function, so both exits release it.
    delete[] pixels;
}

void WriteImages(IBuffer* reply, DebugRequest& r)
{
    const int32_t n = r.Count(8);
    if (r.bad)
        return;
    DebugReply_U32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = r.S32();
        const uint32_t texture = r.U32();
        if (r.bad)
            return;
        WriteImage(reply, id, texture != 0);
    }
}

}  // namespace

uint32_t Debug_MemoryInUse(uint64_t* freeBytes)
{
    // In glibc's figures hblkhd counts bytes in mapped blocks, uordblks bytes in use in the arena
    // and fordblks its free bytes.
    const struct mallinfo2 m = mallinfo2();
    const DebugServerState& s = g_DebugServer;
    // Signed 64-bit arithmetic lets the deductions go below zero before the clamp. A remainder of
    // -500 is reported as 0, and 5 GiB as 4294967295.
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

// Runs one command, either alone or as a member of a batch. The writers that return nothing just
// stop on a short request; the check of r.bad at the end turns that into false, after which the
// reply is dropped and the connection closed.
bool Debug_ReadCommand(int32_t command, IBuffer* reply, DebugRequest& r)
{
    switch (command) {
    case 1: WriteStatus(reply, r); break;
    case 9: return SetBreakpoints(r);
    case 7: WriteInstances(reply, r); break;
    case 8: WriteObjects(reply, r); break;
    case 10: return Debug_EvaluateWatches(reply, r) && !r.bad;
    case 11: WriteMemory(reply, r); break;
    case 12: return Debug_SendArrays(reply, r);
    case 13: return Debug_SendDataStructures(reply, r);
    case 15: DebugReply_U32(reply, 0xFFFFFFFFu); break;
    case 16: WriteBufferPages(reply, r); break;
    case 17: return Debug_SetDSValue(reply, r);
    case 18: WriteImages(reply, r); break;
    default: DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", command); break;
    }
    return !r.bad;
}

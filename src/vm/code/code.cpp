// Code objects made from the game data's code entries, the code table, the string constants
// and the entry through which the rest of the system runs code.
#include "vm/code/code.h"

#include <cstring>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "vm/run/interpreter.h"
#include "vm/code/local_slots.h"
#include "vm/debug/vm_error.h"

// Turns entries of the loaded game image into CCode objects and hands out shared string constants.
// g_GameCode has to be filled first, since the constructor finds entries through it and
// Code_AddEntry tests its chunk flag. Bytecode and names are pointed to inside the image rather
// than copied, so the image must outlive the code objects. An object with a non-negative entry
// number links itself into g_CodeList; one made by Code_AddEntry is also held, and later deleted,
// by g_CodeTable.
GameCodeSource g_GameCode = {nullptr, 0, false, 0, nullptr, 0, nullptr};
CodeTable g_CodeTable = {nullptr, 0, 0};
CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
const char* (*g_DebugBlockString)(int32_t index) = nullptr;

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    // Copied bytewise because an offset in the file need not be aligned for a direct 32-bit load.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool InImage(uint64_t offset, uint64_t bytes)
{
    // Subtracting after the first test avoids the sum offset + bytes, which could wrap and let a
    // huge offset pass.
    return offset <= g_GameCode.imageSize && bytes <= g_GameCode.imageSize - offset;
}

// A NUL-terminated text at a file offset, or null when the offset is 0 or outside the file.
const char* TextAt(uint32_t offset)
{
    if (offset == 0 || offset >= g_GameCode.imageSize)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(g_GameCode.image + offset);
    // The search for the terminator stops at the image's end, so a text cut off by the end of the
    // file is refused instead of being read past it.
    if (!std::memchr(text, 0, g_GameCode.imageSize - offset))
        return nullptr;
    return text;
}

// The string constants: texts inside the game file and a holder per constant made on first
// use, which push.s shares.
struct StringConstants {
    const char** texts;
    // The table keeps one reference of its own to each holder made; a null slot means the constant
    // has not been asked for yet.
    RefCountedString** holders;
    int32_t count;
};
StringConstants s_strings = {nullptr, nullptr, 0};

} // namespace

// ---- VMBuffer ----

VMBuffer::VMBuffer(const uint8_t* code, int32_t bytes, uint16_t localCount, uint16_t args,
                   bool owns)
    : length(bytes), locals(localCount), argWord(args), bytecode(code), handlers(nullptr),
      offsetMap(nullptr), offsets(nullptr), fused(nullptr), checkedStart(0), instructionCount(0),
      localCells(0), takesNoCells(false), ownsBytecode(owns)
{
}

VMBuffer::~VMBuffer()
{
    // Comes first, while the buffer and its arrays still exist for the interpreter to let go of.
    VM_ForgetBuffer(this);
    MemoryManager::Free(handlers);
    MemoryManager::Free(offsetMap);
    MemoryManager::Free(offsets);
    MemoryManager::Free(fused);
    StackCheck_Free(checked);
    // Bytecode inside the game image belongs to the image, so only a buffer made with its own copy
    // frees it.
    if (ownsBytecode)
        MemoryManager::Free(const_cast<uint8_t*>(bytecode));
}

// ---- CCode ----

CCode::CCode(int32_t entryNumber)
    : next(nullptr), kind(1), word(1), source(""), bytecode(nullptr), lineTable(nullptr),
      sourceAgain(""), name(""), codeIndex(entryNumber), startOffset(0), localsCount(0),
      argCount(0), flags(0)
{
    const GameCodeSource& g = g_GameCode;
    if (g.image && entryNumber >= 0 && entryNumber < g.entryCount) {
        uint32_t at = ReadU32(g.entryOffsets + 4 * size_t(entryNumber));
        bool longLayout = g.bytecodeVersion > 14;
        // The entry's fixed part must fit in the image before any field is read: 20 bytes in the
        // long layout, 8 in the short one, where the bytecode follows directly.
        if (InImage(at, longLayout ? 20 : 8)) {
            const uint8_t* e = g.image + at;
            const char* entryName = TextAt(ReadU32(e));
            uint32_t bytes = ReadU32(e + 4);
            uint64_t codeAt = uint64_t(at) + 8;
            uint16_t locals = 0, argWord = 0;
            if (longLayout) {
                locals = ReadU16(e + 8);
                argWord = ReadU16(e + 10);
                int32_t relative = int32_t(ReadU32(e + 12));
                // The stored distance is signed and counts from its own field at byte 12. An entry
                // at 1000 with distance -500 has its code at 512. A result below zero wraps to a
                // huge unsigned value, which InImage then refuses.
                codeAt = uint64_t(int64_t(at) + 12 + relative);
                startOffset = int32_t(ReadU32(e + 16));
            }
            name = entryName ? entryName : "";
            // The upper limit keeps the length positive once it is cast to int32_t.
            if (InImage(codeAt, bytes) && bytes <= 0x7FFFFFF0u) {
                localsCount = locals;
                // One word packs two values: the low 13 bits are the argument count, the top 3 the
                // flags. 0x4002 gives 2 arguments and flags 2.
                argCount = argWord & 0x1FFF;
                flags = argWord >> 13;
                bytecode = new VMBuffer(g.image + codeAt, int32_t(bytes), locals, argWord, false);
            } else {
                DebugConsole->Output("Code entry %d (%s): its bytecode lies outside the game file\n",
                                     entryNumber, name);
                // The long layout has already stored a start offset, which means nothing without
                // bytecode.
                startOffset = 0;
            }
        }
        // Asked even when the bytecode was refused, so such an object can still carry its source
        // and line table.
        if (g.debugInfo) {
            const char* text = nullptr;
            const uint8_t* lines = nullptr;
            int32_t lineBytes = 0;
            if (g.debugInfo(entryNumber, &text, &lines, &lineBytes)) {
                if (text)
                    source = sourceAgain = text;
                if (lines && lineBytes > 0)
                    lineTable = new VMBuffer(lines, lineBytes, 0, 0, false);
            }
        }
    }
    if (entryNumber >= 0) {
        next = g_CodeList;
        g_CodeList = this;
        ++g_CodeListCount;
    }
}

CCode::~CCode()
{
    // Walks the links rather than the nodes, so removing the head needs no special case. An object
    // with a negative entry number was never linked; the walk then ends without changing the list
    // or its count.
    for (CCode** link = &g_CodeList; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            --g_CodeListCount;
            break;
        }
    }
    delete bytecode;
    delete lineTable;
}

// ---- code table ----

int32_t Code_AddEntry(int32_t entryNumber)
{
    CodeTable& t = g_CodeTable;
    if (t.count == t.capacity) {
        // Grows by half, rounded up so that a capacity of 1 still becomes 2; 16 goes to 24, then
        // 36. The first allocation is sized for the whole chunk when its entry count is known.
        int32_t capacity = t.capacity ? (t.capacity * 3 + 1) / 2
                                      : (g_GameCode.entryCount > 0 ? g_GameCode.entryCount : 16);
        void* grown = MemoryManager::Realloc(t.items, sizeof(CCode*) * capacity, __FILE__, __LINE__);
        // On failure the old array and capacity stay in place, so the table remains usable.
        if (!grown)
            return -1;
        t.items = static_cast<CCode**>(grown);
        t.capacity = capacity;
    }
    CCode* code = nullptr;
    if (g_GameCode.hasCodeChunk && entryNumber != -1)
        code = new CCode(entryNumber);
    // An empty slot is stored as well, so later entries keep their expected indices.
    t.items[t.count] = code;
    return t.count++;
}

CCode* Code_GetEntry(int32_t index)
{
    if (index < 0 || index >= g_CodeTable.count)
        return nullptr;
    return g_CodeTable.items[index];
}

void Code_FreeTable()
{
    for (int32_t i = 0; i < g_CodeTable.count; ++i)
        delete g_CodeTable.items[i];
    MemoryManager::Free(g_CodeTable.items);
    g_CodeTable = {nullptr, 0, 0};
}

void Code_FreeAll()
{
    // The table goes first: its objects unlink themselves as they are deleted, leaving the list
    // with only those the table did not hold. The other order would leave the table with dangling
    // pointers to delete again.
    Code_FreeTable();
    // Each delete moves g_CodeList on through the destructor, which is what ends this loop.
    while (g_CodeList)
        delete g_CodeList;
    LocalSlots_Free();
}

// ---- string constants ----

bool Code_SetStringTable(const char* const* texts, int32_t count)
{
    Code_FreeStringTable();
    if (count <= 0)
        return true;
    s_strings.texts = static_cast<const char**>(
        MemoryManager::Alloc(sizeof(char*) * size_t(count), __FILE__, __LINE__, true));
    s_strings.holders = static_cast<RefCountedString**>(
        MemoryManager::Alloc(sizeof(RefCountedString*) * size_t(count), __FILE__, __LINE__, true));
    if (!s_strings.texts || !s_strings.holders) {
        // The count is still 0 here, so the cleanup frees the arrays without looking at any
        // holder.
        Code_FreeStringTable();
        return false;
    }
    // Only the pointers are copied; the texts must stay valid as long as the table does.
    std::memcpy(s_strings.texts, texts, sizeof(char*) * size_t(count));
    s_strings.count = count;
    return true;
}

void Code_FreeStringTable()
{
    for (int32_t i = 0; i < s_strings.count; ++i)
        if (s_strings.holders[i])
            ReleaseString(s_strings.holders[i]);
    MemoryManager::Free(s_strings.texts);
    MemoryManager::Free(s_strings.holders);
    s_strings = {nullptr, nullptr, 0};
}

int32_t Code_StringCount()
{
    return s_strings.count;
}

const char* Code_StringText(int32_t index)
{
    return index >= 0 && index < s_strings.count ? s_strings.texts[index] : nullptr;
}

RefCountedString* Code_StringConstant(int32_t index)
{
    if (index < 0 || index >= s_strings.count)
        return nullptr;
    RefCountedString*& h = s_strings.holders[index];
    // Made on first use; a refused copy ends the run (a constant cached as "" would change what
    // the code does for the rest of it).
    if (!h)
        h = NewRefCountedString(s_strings.texts[index]);
    // This reference is the caller's, on top of the one the table keeps until
    // Code_FreeStringTable.
    if (h)
        ++h->refCount;
    return h;
}

// ---- allocation ----

void* Code_Alloc(size_t size)
{
    return MemoryManager::Alloc(size, "Files/Code/Code_Main", __LINE__, true);
}

void* Code_Realloc(void* block, size_t size)
{
    return MemoryManager::Realloc(block, size, "Files/Code/Code_Main", __LINE__);
}

void Code_Free(void* block)
{
    MemoryManager::Free(block);
}

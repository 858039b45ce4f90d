// CODE, STRG, VARI and FUNC: the code entries, the string constants and the reference
// chains that tie the bytecode to variable ids and function indices.
#include "world/gamefile/chunk_link.h"

#include <cstring>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"

// Checks the bytecode and string tables of a loaded game file and patches the bytecode in place,
// so that its operands hold variable ids and function indices instead of links to the next
// reference. CODE_Check has to succeed first: it records the chunk and entry table in g_GameData,
// which the chain walks of VARI_Load and FUNC_Load and the loop of CODE_Rewrite depend on. Both
// chain loaders and the opcode rewrite share one bitmap of written bytes. Flags in g_GameData keep
// a repeated call from patching the same words twice, and Link_Reset drops the bitmap and the
// variable counts.
int32_t InstanceVariableCount = 0;

namespace {

// One bit per byte of the CODE payload: set where a reference chain or the opcode rewrite
// has written. A second write to the same bytes means a chain loops, two chains share an
// operand, or two entries share old-layout bytecode; the file is refused.
uint8_t* s_written;
// The CODE length the bitmap was made for; a different length makes MarkWritten allocate a new
// one.
uint32_t s_writtenBytes;

// Takes a file offset and claims the four bytes there. False when no CODE chunk is recorded, the
// word lies outside it, any of its bytes is already claimed, or memory runs out.
bool MarkWritten(uint64_t offset)
{
    const GameChunk* code = g_GameData.code;
    if (!code || !GameChunk_Has(*code, offset, 4))
        return false;
    if (!s_written || s_writtenBytes != code->length) {
        MEMORY_FREE(s_written);
        // The extra byte covers a length that is not a multiple of 8: 12 code bytes need 12 bits,
        // and 12 / 8 + 1 gives 2 bytes.
        s_written = static_cast<uint8_t*>(MEMORY_ALLOC(code->length / 8 + 1));
        s_writtenBytes = code->length;
        if (!s_written)
            return false;
    }
    // Bits count from the start of the payload, so payload byte 10 is bit 2 of s_written[1]. All
    // four bits are tested before any is set, which leaves the bitmap unchanged when a word is
    // refused.
    const uint64_t first = offset - code->offset;
    for (uint64_t b = first; b < first + 4; ++b)
        if (s_written[b / 8] & (1u << (b % 8)))
            return false;
    for (uint64_t b = first; b < first + 4; ++b)
        s_written[b / 8] |= uint8_t(1u << (b % 8));
    return true;
}

// Walks a chain of count references from the instruction at `first`: the operand word after
// each instruction is handed to patch, which answers the distance to the next instruction
// and rewrites the word. False when a reference leaves the CODE data or meets a word that
// was already written.
template <typename Patch>
bool WalkChain(uint32_t first, uint32_t count, Patch patch)
{
    // Signed and 64 bits wide, so a negative distance can be added and tested without wrapping.
    int64_t at = first;
    for (uint32_t r = 0; r < count; ++r) {
        // With an instruction at 1000 the operand is at 1004; a distance of 24 then leads to the
        // instruction at 1024, because distances count from the instruction and not from the
        // operand.
        const int64_t operand = at + 4;
        if (operand < 0 || !MarkWritten(uint64_t(operand)))
            return false;
        uint8_t* word = g_GameData.base + operand;
        // The last reference's distance is added too but never followed, since the count ends the
        // walk.
        at += patch(word);
    }
    return true;
}

bool LinkVariable(const char* name, int32_t id, uint32_t first, uint32_t count, bool oldLayout)
{
    if (id < 0)
        return GameFile_FailLink("Unable to find variable %s", name);
    if (uint32_t(id) > bc::kVarIdMask)
        return GameFile_Fail("variable %s has the id %d, which does not fit a variable reference", name, id);
    // Once linked, the words hold ids where the distances were, so walking the chain again would
    // jump to wrong places. The id checks above still run on a repeated load.
    if (g_GameData.variablesLinked)
        return true;
    bool ok = WalkChain(first, count, [&](uint8_t* word) {
        // The link must come from this copy, because the next line overwrites the word in the file
        // data.
        const uint32_t w = ReadU32(word);
        WriteU32(word, bc::var_patch(w, id));
        return int64_t(oldLayout ? bc::old_var_link(w) : bc::var_link(w));
    });
    if (!ok)
        return GameFile_Fail("the references of variable %s leave the code or meet another reference", name);
    return true;
}

// Most slots a variable count may announce: every variable has a name and a reference in
// the file, so no count reaches a quarter of its size.
bool CheckCount(uint32_t count, const char* what)
{
    // A file of 4000 bytes may announce at most 1000 variables of each sort. This runs before the
    // counts size any table.
    if (count <= g_GameData.size / 4)
        return true;
    return GameFile_Fail("the VARI chunk counts %u %s variables, more than the game file could name", count, what);
}

void SetCounts(int32_t globals, int32_t instances, int32_t locals)
{
    g_GlobalVariableCount = globals;
    InstanceVariableCount = instances;
    g_VMLocalsSlotCount = locals;
}

// The payload starts with the global, instance and local counts, followed by 20-byte entries:
// name, kind, slot, reference count and first reference. The caller guarantees at least 32 bytes,
// room for the counts and one entry.
bool LoadNewVariables(const GameChunk& c)
{
    const uint32_t globals = ReadU32(c.payload), locals = ReadU32(c.payload + 8);
    uint32_t instances = ReadU32(c.payload + 4);
    if (instances == 0)
        instances = 2;
    if (!CheckCount(globals, "global") || !CheckCount(instances, "instance") || !CheckCount(locals, "local"))
        return false;
    SetCounts(int32_t(globals), int32_t(instances), int32_t(locals));
    Variable_InitNameTables(int32_t(globals), int32_t(instances));
    LoaderConsole->Output("got %d global variables\n", int32_t(globals));
    LoaderConsole->Output("got %d instance variables\n", int32_t(instances));
    LoaderConsole->Output("got %d local variables\n", int32_t(locals));
    // Defined ahead of the entries, so the name has its fixed slot even if no entry mentions it.
    Variable_DefineName("arguments", VARIABLE_KIND_INSTANCE, VARIABLE_ARGUMENTS_SLOT);
    // The remaining length is compared rather than at + 20. As at advances only over a complete
    // entry, the unsigned subtraction cannot wrap: a length of 60 reads entries at 12 and 32 and
    // stops at 52.
    for (uint32_t at = 12; c.length - at >= 20; at += 20) {
        const uint8_t* e = c.payload + at;
        // A zero name offset ends the list early.
        if (ReadU32(e) == 0)
            break;
        const char* name;
        if (!GameFile_RequireText(ReadU32(e), &name, "a VARI entry's name"))
            return false;
        const int32_t kind = ReadS32(e + 4), slot = ReadS32(e + 8);
        int32_t id;
        // VARIABLE_KIND_EXISTING in the slot field is a marker and not a position, so it is
        // handled before the range check. An ordinary slot must still fit under kVarIdMask once
        // VARIABLE_ID_USER_BASE is added to it.
        if (slot == VARIABLE_KIND_EXISTING && std::strcmp(name, "arguments") == 0)
            id = Variable_DefineName(name, VARIABLE_KIND_INSTANCE, VARIABLE_ARGUMENTS_SLOT);
        else if (slot == VARIABLE_KIND_EXISTING)
            id = Variable_DefineName(name, VARIABLE_KIND_EXISTING, VARIABLE_KIND_EXISTING);
        else if (slot < 0 || slot > int32_t(bc::kVarIdMask) - VARIABLE_ID_USER_BASE)
            return GameFile_Fail("variable %s has the slot %d, which no variable reference can hold", name, slot);
        else
            id = Variable_DefineName(name, kind, slot);
        if (!LinkVariable(name, id, ReadU32(e + 16), ReadU32(e + 12), false))
            return false;
    }
    return true;
}

// Older files name every user variable once in one combined list; its position gives the id.
bool LoadOldVariables(const GameChunk& c)
{
    Variable_InitNameTables(0, 0);
    // One more than the highest user position seen: ids at base + 0 and base + 4 give 5. Ids below
    // the base do not count.
    int32_t users = 0;
    // Entries here are 12 bytes with no counts in front: name, reference count and first
    // reference.
    for (uint32_t at = 0; c.length - at >= 12; at += 12) {
        const uint8_t* e = c.payload + at;
        const char* name;
        if (!GameFile_RequireText(ReadU32(e), &name, "a VARI entry's name"))
            return false;
        const int32_t id = Variable_FindOrAdd(name);
        if (id >= VARIABLE_ID_USER_BASE && id - VARIABLE_ID_USER_BASE + 1 > users)
            users = id - VARIABLE_ID_USER_BASE + 1;
        if (!LinkVariable(name, id, ReadU32(e + 8), ReadU32(e + 4), true))
            return false;
    }
    // Every user variable may live in the globals, an instance or a script's locals.
    SetCounts(users, users, users);
    return true;
}

// Where an entry's bytecode lies; false when it does not lie inside the CODE chunk.
bool EntryBytecode(const GameChunk& c, uint32_t at, bool newLayout, uint64_t* start, uint32_t* length)
{
    if (!GameChunk_Has(c, at, newLayout ? 20 : 8))
        return false;
    // The new layout stores a signed distance at +12, counted from that field itself: an entry at
    // 1000 with -200 has its bytecode at 812. In the old layout the bytecode follows the 8-byte
    // header, here at 1008.
    const uint8_t* e = g_GameData.base + at;
    *length = ReadU32(e + 4);
    *start = newLayout ? uint64_t(int64_t(at) + 12 + ReadS32(e + 12)) : uint64_t(at) + 8;
    // The sign test catches a distance that leads to before the start of the file, which the
    // unsigned start would show as a huge offset.
    return *length <= 0x7FFFFFF0u && int64_t(*start) >= 0 && GameChunk_Has(c, *start, *length);
}

uint32_t EntryOffset(int32_t i) { return ReadU32(g_GameData.codeEntries + 4 * size_t(i)); }

// Old-layout instructions into the current format, in place.
bool RewriteOld(uint64_t start, uint32_t length, int32_t entry)
{
    for (uint32_t pos = 0; pos < length;) {
        // Only the instruction word is claimed, not its operand, so operands already patched
        // through a reference chain do not count as a clash.
        if (length - pos < 4 || !MarkWritten(start + pos))
            return GameFile_Fail("code entry %d: its bytecode ends inside an instruction or is shared with another entry",
                                 entry);
        uint8_t* p = g_GameData.base + start + pos;
        const uint32_t w = ReadU32(p);
        const uint32_t o = w >> 24;
        const uint32_t r = bc::kOldOpcodeRemap[o & 0x1F];
        // The low five bits of the opcode byte are replaced from the table; its top three bits and
        // the lower 24 bits of the word are kept.
        uint32_t neww = (w & 0xE0FFFFFFu) | (r << 24);
        // Several old opcodes can share this new one, so the old opcode less 16 is kept in bits 8
        // to 15.
        if (r == bc::slot_id::Set)
            neww = (neww & 0xFFFF00FFu) | (((o - 16) & 0xFFu) << 8);
        WriteU32(p, neww);
        // The size is worked out from w, the word as read, not from the rewritten one.
        const uint32_t size = 4 + (bc::has_operand(w) ? uint32_t(Code_OperandSize(int32_t(bc::t1(w)))) : 0);
        // Keeps pos from passing length, so the subtraction in the loop's first test cannot wrap.
        if (size > length - pos)
            return GameFile_Fail("code entry %d: the instruction at offset %u runs past the end of its bytecode",
                                 entry, pos);
        pos += size;
    }
    return true;
}

} // namespace

// g_GameData is filled only after every entry has passed. It keeps the address of the chunk
// itself, so c must outlive the linking.
bool CODE_Check(const GameChunk& c)
{
    uint32_t count;
    if (!GameChunk_CountedTable(c, 1, &count))
        return false;
    const bool newLayout = g_GameHeader.newLayout;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(c.payload + 4 + 4 * i);
        uint64_t start;
        uint32_t length;
        if (!EntryBytecode(c, at, newLayout, &start, &length))
            return GameFile_Fail("code entry %u at offset %u, or its bytecode, lies outside the CODE chunk", i, at);
        const char* name;
        // The entry's first word is its name offset; EntryBytecode has already shown that the
        // entry lies inside the chunk.
        if (!GameFile_Text(ReadU32(g_GameData.base + at), &name))
            return GameFile_Fail("code entry %u's name lies outside the game file", i);
    }
    g_GameData.hasCode = true;
    g_GameData.code = &c;
    g_GameData.codeCount = int32_t(count);
    g_GameData.codeEntries = c.payload + 4;
    return true;
}

bool STRG_Load(const GameChunk& c)
{
    uint32_t count;
    if (!GameChunk_CountedTable(c, 1, &count))
        return false;
    // Room for at least one pointer, so an empty table does not ask for zero bytes and a null
    // result still means memory ran out.
    const char** texts = static_cast<const char**>(MEMORY_ALLOC(sizeof(char*) * (count ? count : 1)));
    if (!texts)
        return GameFile_Fail("out of memory reading the strings");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(c.payload + 4 + 4 * i);
        // Each offset points to a 4-byte field with the text right after it, hence at + 4. The
        // temporary array is freed on this path as well.
        if (at == 0 || !GameFile_Has(at, 4) || !GameFile_Text(at + 4, &texts[i]) || !texts[i]) {
            MEMORY_FREE(texts);
            return GameFile_Fail("string %u at offset %u lies outside the game file", i, at);
        }
    }
    g_GameData.stringCount = int32_t(count);
    g_GameData.stringEntries = c.payload + 4;
    // Without the table every string constant would read as "".
    const bool tabled = Code_SetStringTable(texts, int32_t(count));
    MEMORY_FREE(texts);
    return tabled || GameFile_Fail("out of memory reading the strings");
}

bool VARI_Load(const GameChunk& c)
{
    g_GameData.vari = c.payload;
    g_GameData.variWords = c.length / 4;
    // Cleared first, so a new-layout chunk that returns early for being too short leaves no counts
    // from before.
    SetCounts(0, 0, 0);
    bool ok = true;
    if (g_GameHeader.newLayout) {
        // A payload too short for one entry carries nothing.
        if (c.length < 32)
            return true;
        ok = LoadNewVariables(c);
    } else {
        ok = LoadOldVariables(c);
    }
    if (ok)
        g_GameData.variablesLinked = true;
    return ok;
}

// The old layout fills the chunk with 12-byte entries; the new one puts a count in front and the
// local variable names behind. In both, an entry is the name, the reference count and the first
// reference.
bool FUNC_Load(const GameChunk& c)
{
    const bool newLayout = g_GameHeader.newLayout;
    uint32_t count = c.length / 12;
    uint32_t at = 0;
    if (newLayout) {
        if (!GameChunk_CountedTable(c, 3, &count))
            return false;
        at = 4;
    }
    for (uint32_t i = 0; i < count; ++i, at += 12) {
        const uint8_t* e = c.payload + at;
        const char* name;
        if (!GameFile_RequireText(ReadU32(e), &name, "a FUNC entry's name"))
            return false;
        int32_t index = -1;
        if (!Function_Find(name, &index) || index < 0)
            return GameFile_FailLink("Unable to find function %s", name);
        // The operands already hold indices instead of distances. The name has still been looked
        // up, so a function that cannot be found fails a repeated load too.
        if (g_GameData.functionsLinked)
            continue;
        bool linked = WalkChain(ReadU32(e + 8), ReadU32(e + 4), [&](uint8_t* word) {
            // Read before the index replaces it, since the same word holds the way to the next
            // reference.
            const int32_t distance = ReadS32(word);
            WriteU32(word, uint32_t(index));
            return int64_t(distance);
        });
        if (!linked)
            return GameFile_Fail("the references of function %s leave the code or meet another reference", name);
    }
    // After the loop at lies just past the last entry, at 4 + 12 x count, or 124 for ten
    // functions; the local names run from there to the end of the chunk.
    if (newLayout && !Variable_LoadLocalNames(g_GameData.base, g_GameData.size, c.offset + at, c.offset + c.length))
        return GameFile_Fail("the local variable names of the FUNC chunk lie outside it");
    g_GameData.functionsLinked = true;
    return true;
}

// Each entry's bounds are checked again on every call, even when there is nothing left to rewrite.
bool CODE_Rewrite(const GameChunk& c)
{
    const bool newLayout = g_GameHeader.newLayout;
    for (int32_t i = 0; i < g_GameData.codeCount; ++i) {
        const uint32_t at = EntryOffset(i);
        uint64_t start;
        uint32_t length;
        if (!EntryBytecode(c, at, newLayout, &start, &length))
            return GameFile_Fail("code entry %d lies outside the CODE chunk", i);
        // Remapping is not repeatable: a second pass would look up opcodes that are already in the
        // current format.
        if (!newLayout && !g_GameData.codeRewritten && length > 0 && !RewriteOld(start, length, i))
            return false;
    }
    g_GameData.codeRewritten = true;
    return true;
}

void Link_Reset()
{
    SetCounts(0, 0, 0);
    // Without this, marks from one file would still be there for a next file with the same CODE
    // length, and its first references could be refused as already written.
    MEMORY_FREE(s_written);
    s_written = nullptr;
    s_writtenBytes = 0;
}

// The game-structure answer (command 2): the code units with their bytecode, the objects and
// their event handlers, the scripts, the names the bytecode uses, creation code and timelines.
#include "net/debug_structure.h"

#include <cstring>

#include "assets/game_file.h"
#include "core/system/console.h"
#include "data/buffer.h"
#include "net/debug_values.h"
#include "net/debug_wire.h"
#include "script/variable_names.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/code.h"
#include "vm/code/script.h"
#include "world/gamefile/debug_info.h"
#include "world/gamefile/header.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"
#include "world/events/timeline.h"

namespace {

// Debug_WriteGameStructure writes one of these words ahead of each section. Sections carry no byte
// length, so a reader finds the next tag only by parsing the current section to its end.
constexpr uint32_t kTagVersion = 0x5645525F;   // VER_
constexpr uint32_t kTagCode = 0x434F4445;      // CODE
constexpr uint32_t kTagObjects = 0x4F424A5F;   // OBJ_
constexpr uint32_t kTagScripts = 0x53435254;   // SCRT
constexpr uint32_t kTagNames = 0x46554E43;     // FUNC
constexpr uint32_t kTagCreation = 0x43434F44;  // CCOD
constexpr uint32_t kTagTimelines = 0x544D4C4E; // TMLN
constexpr uint32_t kFormatVersion = 9;
constexpr uint32_t kOsLinux = 6;
// Written where a code index would go when there is no code. In the script and creation-code
// records it also means that the address words are left out, so a reader must test it before
// reading on.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kLocalIdBase = 200000;
// WriteNamedSlots compares names with this text, so it has to match character for character what
// Variable_GetName returns for an unknown slot; otherwise the placeholder goes out as a real name.
const char kUnknownVariable[] = "<unknown variable>";

// Gives the start of the unit's bytecode buffer, without startOffset, or 0 when there is no code
// or buffer. CodeAddress in debug_values.cpp computes the same value, so addresses in a call stack
// can be matched with those sent here.
uint64_t Address(const CCode* code)
{
    return code && code->bytecode ? reinterpret_cast<uintptr_t>(code->bytecode->bytecode) : 0;
}

// The list is walked twice: once for the count that precedes the records, once for the records.
// Units without bytecode stay in the second walk too, so both walks agree.
void WriteCode(IBuffer* r)
{
    int32_t count = 0;
    for (CCode* c = g_CodeList; c; c = c->next)
        ++count;
    DebugReply_U32(r, uint32_t(count));
    for (CCode* c = g_CodeList; c; c = c->next) {
        DebugReply_U32(r, uint32_t(c->codeIndex));
        DebugReply_String(r, c->name);
        const VMBuffer* b = c->bytecode;
        // A unit that starts inside its buffer (startOffset other than 0) gets length 0, as does
        // one with no bytecode. Its index and name still go out, which keeps the record count
        // true.
        if (!b || !b->bytecode || c->startOffset != 0 || b->length <= 0) {
            DebugReply_U32(r, 0);
            continue;
        }
        DebugReply_U32(r, uint32_t(b->length));
        DebugReply_Bytes(r, b->bytecode, b->length);
        static const uint8_t kZeros[4] = {};
        // Pads the bytecode to a multiple of four: a length of 10 leaves remainder 2 and adds 2
        // zero bytes, while a length of 12 adds none. The length word sent before is the unpadded
        // one.
        if (b->length % 4)
            DebugReply_Bytes(r, kZeros, 4 - b->length % 4);
    }
    DebugConsole->Output("%d code buffers added (%d)\n", count, r->position);
}

void WriteObjects(IBuffer* r)
{
    // Object slots may be empty, so the count is known only after the loop. The position of the
    // zero word is kept and the word is patched at the end.
    const int32_t countAt = r->position;
    DebugReply_U32(r, 0);
    uint32_t count = 0;
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        const CObjectDef* o = Object_Exists(i) ? Object_Data(i) : nullptr;
        if (!o)
            continue;
        ++count;
        DebugReply_U32(r, uint32_t(o->index));
        // Just these three flag bits go out; other bits set in o->flags are masked off.
        const uint32_t flags = o->flags & (kObjectSolid | kObjectVisible | kObjectPersistent);
        DebugReply_U32(r, flags);
        DebugReply_U32(r, uint32_t(o->spriteIndex));
        DebugReply_U32(r, uint32_t(o->maskIndex));
        DebugReply_U32(r, uint32_t(o->depth));
        DebugReply_U32(r, uint32_t(o->parentIndex));
        DebugReply_String(r, o->name);
        // The event types are not labelled: a reader knows the type by its position, so a type
        // without handlers still writes its zero count.
        for (int32_t type = 0; type < kEventTypeCount; ++type) {
            const ObjectEventTable& t = o->events[type];
            uint32_t handlers = 0;
            // This test must select the same entries as the loop below, or the count would not
            // match the records. With t.count 6 and code in slots 0 and 5, it gives 2, followed by
            // records for k = 0 and k = 5.
            for (int32_t k = 0; k < t.count; ++k)
                handlers += t.events && t.events[k] && t.events[k]->code ? 1 : 0;
            DebugReply_U32(r, handlers);
            for (int32_t k = 0; k < t.count; ++k) {
                const CEvent* e = t.events ? t.events[k] : nullptr;
                if (!e || !e->code)
                    continue;
                DebugReply_U32(r, uint32_t(k));
                DebugReply_U32(r, uint32_t(e->code->codeIndex));
                DebugReply_U64(r, Address(e->code));
                DebugReply_String(r, e->code->name);
            }
        }
    }
    DebugReply_PatchU32(r, countAt, count);
}

// Records carry no script index; their order supplies it, so an empty slot still writes a record.
// That record is shorter: kNone and the name, with no addresses.
void WriteScripts(IBuffer* r)
{
    const int32_t n = Script_Count();
    DebugReply_U32(r, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const CScript* s = Script_Get(i);
        const CCode* code = s ? s->code : nullptr;
        if (!code || !code->bytecode) {
            DebugReply_U32(r, kNone);
        } else {
            DebugReply_U32(r, uint32_t(code->codeIndex));
            DebugReply_U64(r, Address(code));
            // The script's own entry point, next to the start of the buffer that holds it. A
            // buffer at 0x1000 with startOffset 0x40 gives 0x1000 and then 0x1040.
            DebugReply_U64(r, Address(code) + uint64_t(code->startOffset));
        }
        DebugReply_String(r, Script_GetName(i));
    }
}

// Names of one variable scope that hold a name: slot (plus a base) and name; each slot listed is
// handed to listed, when there is one.
void WriteNamedSlots(IBuffer* r, int32_t count, int32_t scope, int32_t base, bool (*listed)(int32_t slot))
{
    const int32_t countAt = r->position;
    DebugReply_U32(r, 0);
    uint32_t written = 0;
    for (int32_t slot = 0; slot < count; ++slot) {
        // Variable_GetName takes ids that start at VARIABLE_ID_USER_BASE, so slot 3 is asked for
        // as that base plus 3.
        const char* name = Variable_GetName(nullptr, scope, VARIABLE_ID_USER_BASE + slot);
        if (!name || std::strcmp(name, kUnknownVariable) == 0)
            continue;
        // The ids must equal those sent with live values. Globals use base 0, like e.key in
        // Debug_WriteGlobals; instance variables use VARIABLE_ID_USER_BASE, the idBase that
        // Debug_WriteInstance passes.
        DebugReply_U32(r, uint32_t(base + slot));
        DebugReply_String(r, name);
        if (listed)
            listed(slot);
        ++written;
    }
    DebugReply_PatchU32(r, countAt, written);
}

// The code units with local-variable names: unit name, then each local's 200,000 + slot and name.
void WriteLocalNames(IBuffer* r)
{
    const int32_t countAt = r->position;
    DebugReply_U32(r, 0);
    uint32_t units = 0;
    LocalNameRecord record;
    // The walk ends when Variable_LocalRecord returns false. Records without locals are skipped,
    // so units is counted apart from i.
    for (int32_t i = 0; Variable_LocalRecord(i, &record); ++i) {
        if (record.count <= 0)
            continue;
        DebugReply_String(r, record.codeName);
        DebugReply_U32(r, uint32_t(record.count));
        for (int32_t slot = 0; slot < record.count; ++slot) {
            DebugReply_U32(r, uint32_t(kLocalIdBase + slot));
            DebugReply_String(r, record.names[slot]);
        }
        ++units;
    }
    DebugReply_PatchU32(r, countAt, units);
}

// The names the bytecode uses. Version-1 games list the built-in variables and the string
// constants too. Every global listed counts as sent: the globals lists send its name no more.
void WriteNames(IBuffer* r)
{
    const bool version1 = !g_GameHeader.version2;
    DebugReply_U32(r, uint32_t(g_BuiltinCount));
    for (int32_t i = 0; i < g_BuiltinCount; ++i)
        DebugReply_String(r, g_BuiltinFunctions[i].name);
    if (version1) {
        int32_t named = 0;
        for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
            named += g_BuiltinVariables[i].name ? 1 : 0;
        DebugReply_U32(r, uint32_t(named));
        for (int32_t i = 0; i < named; ++i)
            DebugReply_String(r, g_BuiltinVariables[i].name);
    }
    // The marks must exist before the global names are written, because Debug_MarkSent marks
    // nothing until they do. Making them anew also drops the marks of an earlier names section.
    Debug_MakeSentNames(Variable_GlobalNameCount());
    WriteNamedSlots(r, Variable_GlobalNameCount(), -5, 0, Debug_MarkSent);
    WriteNamedSlots(r, Variable_InstanceNameCount(), -1, VARIABLE_ID_USER_BASE, nullptr);
    WriteLocalNames(r);
    if (version1) {
        DebugReply_U64(r, reinterpret_cast<uintptr_t>(g_GameData.stringEntries));
        DebugReply_U32(r, uint32_t(Code_StringCount()));
        for (int32_t i = 0; i < Code_StringCount(); ++i)
            DebugReply_String(r, Code_StringText(i));
    }
}

void WriteCreationCode(IBuffer* r)
{
    const int32_t rooms = Room_Number();
    DebugReply_U32(r, uint32_t(rooms));
    // Advances only when an instance record is written, and is not reset between rooms: if room 0
    // writes two records and room 1 three, they take names 0 and 1, then 2, 3 and 4.
    uint32_t named = 0;   // the debug-information file's instance names, in order over all rooms
    for (int32_t i = 0; i < rooms; ++i) {
        const CRoom* room = Room_Exists(i) ? Room_Data(i) : nullptr;
        if (!room) {
            // A deleted slot: an empty record.
            DebugReply_String(r, nullptr);
            DebugReply_U32(r, kNone);
            DebugReply_U32(r, 0);
            continue;
        }
        DebugReply_String(r, room->name);
        if (room->creationCode) {
            DebugReply_U32(r, uint32_t(room->creationCode->codeIndex));
            DebugReply_U64(r, Address(room->creationCode));
        } else {
            DebugReply_U32(r, kNone);
        }
        const int32_t countAt = r->position;
        DebugReply_U32(r, 0);
        uint32_t count = 0;
        if (room->instanceDefs) {
            for (int32_t k = 0; k < room->instanceDefs->count; ++k) {
                const CRoomInstanceDef* d = room->instanceDefs->entries[k];
                // Entries with a negative id or without creation code are passed over before the
                // code lookup and do not use up a name.
                if (!d || d->id < 0 || d->creationCode < 0)
                    continue;
                const CCode* code = Code_GetEntry(d->creationCode);
                if (!code || code->codeIndex == -1)
                    continue;
                DebugReply_U32(r, uint32_t(code->codeIndex));
                DebugReply_U64(r, Address(code));
                DebugReply_String(r, DebugInfo_InstanceName(named++));
                DebugReply_U32(r, uint32_t(d->id));
                ++count;
            }
        }
        DebugReply_PatchU32(r, countAt, count);
    }
}

void WriteTimelines(IBuffer* r)
{
    const int32_t n = TimeLine_Number();
    DebugReply_U32(r, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const CTimeLine* t = TimeLine_Exists(i) ? TimeLine_Data(i) : nullptr;
        if (!t) {
            DebugReply_String(r, nullptr);
            DebugReply_U32(r, 0);
            continue;
        }
        DebugReply_String(r, TimeLine_Name(i));
        DebugReply_U32(r, uint32_t(t->GetCount()));
        for (int32_t m = 0; m < t->GetCount(); ++m) {
            // An entry is a tagged word. A nonzero even value is a CEvent pointer; an odd value
            // holds a script index above its lowest bit, so 7 means script 3. Zero means no action
            // and leaves code null.
            const TimeLineEntry e = t->GetEvent(m);
            const CCode* code = nullptr;
            if (e != 0 && (e & 1) == 0)
                code = reinterpret_cast<const CEvent*>(e)->code;
            else if (e & 1)
                if (const CScript* s = Script_Get(int32_t(e >> 1)))
                    code = s->code;
            DebugReply_U32(r, uint32_t(t->GetTime(m)));
            DebugReply_U32(r, code ? uint32_t(code->codeIndex) : kNone);
            // Unlike the script records, a moment without code still writes its address word, as
            // 0, so moment records have a fixed size.
            DebugReply_U64(r, Address(code));
        }
    }
}

}  // namespace

void Debug_WriteDebugInformation(IBuffer* r)
{
    // The size is checked as size_t before it is narrowed to int32_t. A file that is too large is
    // answered like a missing one, with a zero word.
    if (g_DebugInfo.data && g_DebugInfo.size > 0 && g_DebugInfo.size < size_t(INT32_MAX) - 64)
        DebugReply_Bytes(r, g_DebugInfo.data, int32_t(g_DebugInfo.size));
    else
        DebugReply_U32(r, 0);
}

// The sections have a fixed order and each writer appends at the buffer's current position.
// Writing the structure also changes state: WriteNames renews the sent-name marks that
// Debug_WriteGlobals consults later.
void Debug_WriteGameStructure(IBuffer* r)
{
    DebugReply_U32(r, kTagVersion);
    DebugReply_U32(r, kFormatVersion);
    DebugReply_U32(r, kOsLinux);
    DebugReply_U32(r, kTagCode);
    WriteCode(r);
    DebugReply_U32(r, kTagObjects);
    WriteObjects(r);
    DebugReply_U32(r, kTagScripts);
    WriteScripts(r);
    DebugReply_U32(r, kTagNames);
    WriteNames(r);
    DebugReply_U32(r, kTagCreation);
    WriteCreationCode(r);
    DebugReply_U32(r, kTagTimelines);
    WriteTimelines(r);
}

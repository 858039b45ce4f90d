#include "net/debug_values.h"

#include <cstring>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "core/system/console.h"
#include "data/buffer.h"
#include "data/ds_tables.h"
#include "net/debug_server.h"
#include "net/debug_wire.h"
#include "objects/js_runtime.h"
#include "render/draw/primitives.h"
#include "render/state/render_state.h"
#include "render/draw/surfaces.h"
#include "render/draw/texture_slots.h"
#include "script/object_base.h"
#include "script/value.h"
#include "script/variable_names.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/code/code.h"
#include "vm/run/exec_context.h"
#include "vm/run/interpreter.h"
#include "vm/variables/variables.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"

namespace {

// Limits the frames walked in each run of the interpreter, not in the whole call stack, so nested
// runs can together give more than 100 records.
constexpr int32_t kMaxFrames = 100;
// The 35 words from RenderStateManager plus draw colour, draw alpha and a closing zero: 35 + 3 =
// 38. Change it together with the states array in Debug_WriteVMState.
constexpr uint32_t kRenderStateWords = 38;

// One mark per global name slot, made by a names section; none before the first (the names
// have not gone out, so each is sent, unmarked).
std::vector<bool> s_sentNames;
// Kept apart from the vector because an empty vector is ambiguous: Debug_MakeSentNames(0) leaves
// it empty with marking switched on, Debug_ForgetSentNames leaves it empty with marking off.
bool s_sentNamesMade = false;

// A counted list: a placeholder now, the count patched by Close.
struct CountedList {
    IBuffer* reply;
    int32_t at;
    uint32_t count = 0;
    // The position is taken before the zero word is written, so it points at the word that Close
    // patches. There is no destructor doing this: a path that skips Close leaves the count at 0
    // with records behind it.
    explicit CountedList(IBuffer* r) : reply(r), at(r->position) { DebugReply_U32(r, 0); }
    void Close() { DebugReply_PatchU32(reply, at, count); }
};

// The arguments lie back to back as raw ScriptValue records, so argument 2 starts at 2 *
// sizeof(ScriptValue). A null args pointer is fine only with count 0, when the loop does not run.
void WriteArgs(IBuffer* reply, const uint8_t* args, int32_t count)
{
    DebugReply_U32(reply, uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        ScriptValue v;
        // Copied bytewise out of the stack memory and not released here: the copy is only a view,
        // and the frame keeps its hold on whatever the value refers to.
        std::memcpy(static_cast<void*>(&v), args + size_t(i) * sizeof(ScriptValue), sizeof v);
        Debug_WriteValue(reply, v);
    }
}

// Gives 0 both for null and for an object that is not an instance; the kind check has to precede
// the downcast to CInstance.
uint32_t IdOf(QNObjectBase* o)
{
    return o && o->objectKind == OBJECT_INSTANCE ? uint32_t(static_cast<CInstance*>(o)->i_id) : 0;
}

uint64_t CodeAddress(const CCode* unit)
{
    return unit && unit->bytecode ? reinterpret_cast<uintptr_t>(unit->bytecode->bytecode) : 0;
}

// The frame-resident locals of a run and its "Locals" object, as one list.
void WriteRunLocals(IBuffer* reply, QNObjectBase* locals, const ScriptValue* slots, int32_t count)
{
    CountedList list(reply);
    for (int32_t i = 0; slots && i < count; ++i) {
        DebugReply_U32(reply, uint32_t(i));
        Debug_WriteValue(reply, slots[i]);
        ++list.count;
    }
    const PropertyMap* map = locals ? locals->propertyMap() : nullptr;
    for (int32_t i = 0; map && i < map->Capacity(); ++i) {
        const PropertyMap::Entry& e = map->EntryAt(i);
        // The loop runs over the map's capacity, not its number of entries, so unused places come
        // up and are recognised by a zero hash or a missing value.
        if (e.hash == 0 || !e.value)
            continue;
        DebugReply_U32(reply, uint32_t(e.key));
        Debug_WriteValue(reply, *e.value);
        ++list.count;
    }
    list.Close();
}

// The physics block: 18 entries read as the phy_ variables read them, words or singles; 0 for
// an entry without a number (no body, or a room without a physics world).
void WritePhysics(IBuffer* reply, CInstance* in)
{
    // The order of this table is the order on the wire, and the flag fixes how a reader must
    // interpret each four-byte entry; reordering or changing either alters the reply format.
    static const struct {
        PhysicsVariable variable;
        bool word;
    } kEntries[] = {
        {PHY_ACTIVE, true},        {PHY_FIXED_ROTATION, true},     {PHY_ROTATION, false},
        {PHY_LINEAR_VELOCITY_X, false}, {PHY_LINEAR_VELOCITY_Y, false}, {PHY_SPEED_X, false},
        {PHY_SPEED_Y, false},      {PHY_POSITION_X, false},        {PHY_POSITION_Y, false},
        {PHY_ANGULAR_VELOCITY, false}, {PHY_BULLET, true},         {PHY_COM_X, false},
        {PHY_COM_Y, false},        {PHY_DYNAMIC, true},            {PHY_KINEMATIC, true},
        {PHY_INERTIA, false},      {PHY_MASS, false},              {PHY_SLEEPING, true},
    };
    for (const auto& e : kEntries) {
        ScriptValue v;
        // Gives v a defined value first, since ReleaseValue below runs even when the getter was
        // not called.
        SetReal(v, 0.0);
        double number = 0.0;
        if (in->i_physicsobject && g_BuiltinVarLink.physicsGet &&
            g_BuiltinVarLink.physicsGet(e.variable, in, ARRAY_INDEX_NONE, &v) && ValueKind(v) == VALUE_REAL)
            number = v.real;
        ReleaseValue(v);
        if (e.word)
            DebugReply_U32(reply, uint32_t(number));
        else
            DebugReply_F32(reply, float(number));
    }
}

}  // namespace

// The payload size depends on the kind: 8 bytes for reals, bools, int64 and references, 4 for
// int32, text for strings. Other kinds, such as unset, send the kind word alone.
void Debug_WriteValue(IBuffer* reply, const ScriptValue& v)
{
    DebugReply_U32(reply, v.kind);
    switch (ValueKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: DebugReply_F64(reply, v.real); break;
    case VALUE_STRING: DebugReply_String(reply, v.str ? v.str->text : nullptr); break;
    // These go out as bare addresses, not contents. For an object, Debug_FindObject can turn the
    // address back into a pointer when a later request names it.
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT: DebugReply_U64(reply, reinterpret_cast<uintptr_t>(v.ptr)); break;
    case VALUE_INT32: DebugReply_U32(reply, uint32_t(v.i32)); break;
    case VALUE_INT64: DebugReply_U64(reply, uint64_t(v.i64)); break;
    default: break;
    }
}

void Debug_WriteLocals(IBuffer* reply, QNObjectBase* object, bool flag)
{
    WriteRunLocals(reply, flag ? object : nullptr, nullptr, 0);
}

void Debug_WriteObjectVariables(IBuffer* reply, QNObjectBase* object, bool flag, int32_t idBase)
{
    CountedList list(reply);
    // Has to run before propertyMap() is fetched, so that the map read below is the one the object
    // has afterwards.
    if (flag && object)
        object->MakeDeferred();
    const PropertyMap* map = flag && object ? object->propertyMap() : nullptr;
    for (int32_t i = 0; map && i < map->Capacity(); ++i) {
        const PropertyMap::Entry& e = map->EntryAt(i);
        if (e.hash == 0 || !e.value || ValueKind(*e.value) == VALUE_UNSET)
            continue;
        DebugReply_U32(reply, uint32_t(idBase + e.key));
        Debug_WriteValue(reply, *e.value);
        ++list.count;
    }
    list.Close();
}

// Walks the members by name through the property iterator instead of reading the map directly. The
// iterator is created and freed here, and a null iterator simply gives an empty list.
void Debug_WriteObjectMembers(IBuffer* reply, QNObjectBase* object, bool flag)
{
    CountedList list(reply);
    if (flag && object) {
        CPropertyIterator* it = JS_NewPropertyIterator(object, 0, false, true, nullptr);
        ScriptValue name;
        SetReal(name, 0.0);
        while (it && JS_PropertyIteratorNext(it, &name)) {
            // text points into the string held by name, so name may be released only after both
            // the write and the property lookup.
            const char* text = ValueKind(name) == VALUE_STRING && name.str ? name.str->text : nullptr;
            DebugReply_String(reply, text);
            ScriptValue value;
            SetReal(value, 0.0);
            // Without a name there is nothing to look up, and value keeps its initial real 0.0. A
            // value is written either way, so each record stays a pair.
            if (text)
                JS_GetOwnProperty(object, &value, text);
            Debug_WriteValue(reply, value);
            ReleaseValue(value);
            ReleaseValue(name);
            // Resets name after the release, so that the next step, or the final ReleaseValue
            // after the loop, does not release the same string twice.
            SetReal(name, 0.0);
            ++list.count;
        }
        ReleaseValue(name);
        if (it)
            JS_FreePropertyIterator(it);
    }
    list.Close();
}

bool Debug_MarkSent(int32_t index)
{
    // Indexes outside 0 to 99999 are never stored, so their names go out each time. The upper
    // bound also limits how far the resize below can grow the vector.
    if (index < 0 || index > 99999 || !s_sentNamesMade)
        return true;
    // Covers slots beyond the count given to Debug_MakeSentNames. The 64 spare places avoid a
    // resize for each new slot: index 100 in a vector of 50 makes it 164 long.
    if (size_t(index) >= s_sentNames.size())
        s_sentNames.resize(size_t(index) + 64, false);
    if (s_sentNames[size_t(index)])
        return false;
    s_sentNames[size_t(index)] = true;
    return true;
}

void Debug_ForgetSentNames()
{
    s_sentNames.clear();
    s_sentNamesMade = false;
}

void Debug_MakeSentNames(int32_t count)
{
    s_sentNames.assign(size_t(count > 0 ? count : 0), false);
    s_sentNamesMade = true;
}

// In version-2 games each record has a name field between slot and value; in other games it is
// absent. The field holds the name the first time and a zero word once the slot is marked.
void Debug_WriteGlobals(IBuffer* reply, bool flag)
{
    CountedList list(reply);
    QNObjectBase* globals = Variable_GlobalObject();
    const PropertyMap* map = flag && globals ? globals->propertyMap() : nullptr;
    const bool version2 = g_DebugServer.version2;
    for (int32_t i = 0; map && i < map->Capacity(); ++i) {
        const PropertyMap::Entry& e = map->EntryAt(i);
        if (e.hash == 0 || !e.value || ValueKind(*e.value) == VALUE_UNSET)
            continue;
        DebugReply_U32(reply, uint32_t(e.key));
        if (version2) {
            // The call both asks and marks, so it must run exactly once for each record written. A
            // second call for the same slot would return false and the name would be lost.
            if (Debug_MarkSent(e.key)) {
                // Slots at or beyond the name count have no name to ask for and send a null string
                // instead.
                const char* name = e.key < Variable_GlobalNameCount()
                                       ? Variable_GetName(nullptr, VARIABLE_KIND_GLOBAL, e.key + VARIABLE_ID_USER_BASE)
                                       : nullptr;
                DebugReply_String(reply, name);
                DebugConsole->Output("Sending global name: varind:%d name:%s\n", e.key, name ? name : "<null>");
            } else {
                DebugReply_U32(reply, 0);
            }
        }
        Debug_WriteValue(reply, *e.value);
        ++list.count;
    }
    list.Close();
}

// Writes a fixed sequence of unlabelled words, so the order of the calls is the format. Only the
// layer word depends on the game version, and the counted list of the instance's own variables
// closes the record.
void Debug_WriteInstance(IBuffer* reply, CInstance* in)
{
    DebugReply_U32(reply, uint32_t(in->i_id));
    DebugReply_U32(reply, uint32_t(in->i_objindex));
    for (float f : {in->i_x, in->i_y, in->i_direction, in->i_friction, in->i_gravity, in->i_gravitydir, in->i_hspeed,
                    in->i_vspeed, in->i_speed, in->i_xprevious, in->i_yprevious})
        DebugReply_F32(reply, f);
    DebugReply_U32(reply, uint32_t(in->i_spriteindex));
    DebugReply_F32(reply, in->i_imagealpha);
    DebugReply_F32(reply, in->i_imageangle);
    DebugReply_U32(reply, uint32_t(in->i_imageblend));
    DebugReply_F32(reply, in->i_imageindex);
    DebugReply_U32(reply, uint32_t(in->GetImageNumber()));
    DebugReply_F32(reply, in->i_imagespeed);
    DebugReply_F32(reply, in->i_imagescalex);
    DebugReply_F32(reply, in->i_imagescaley);
    for (int32_t a = 0; a < kInstanceAlarmCount; ++a)
        DebugReply_U32(reply, uint32_t(in->GetAlarm(a)));
    DebugReply_U32(reply, uint32_t(in->i_pathindex));
    DebugReply_F32(reply, in->i_pathposition);
    DebugReply_F32(reply, in->i_pathpositionprevious);
    DebugReply_U32(reply, uint32_t(in->i_pathend));
    DebugReply_F32(reply, in->i_pathscale);
    DebugReply_F32(reply, in->i_pathspeed);
    DebugReply_F32(reply, in->i_pathorientation);
    DebugReply_F32(reply, in->i_xstart);
    DebugReply_F32(reply, in->i_ystart);
    DebugReply_U32(reply, in->i_persistent ? 1 : 0);
    DebugReply_F32(reply, in->i_depth);
    DebugReply_U32(reply, in->i_visible ? 1 : 0);
    DebugReply_U32(reply, uint32_t(in->i_maskindex));
    DebugReply_U32(reply, in->i_solid ? 1 : 0);
    // The stored box may be out of date after a change to the instance, so it is recomputed before
    // its four edges are read. Viewing an instance can therefore update its cached box.
    if (in->i_bboxdirty)
        in->Compute_BoundingBox(true);
    DebugReply_U32(reply, uint32_t(in->i_bbox.top));
    DebugReply_U32(reply, uint32_t(in->i_bbox.bottom));
    DebugReply_U32(reply, uint32_t(in->i_bbox.left));
    DebugReply_U32(reply, uint32_t(in->i_bbox.right));
    const CSprite* sprite = Sprite_Data(in->i_spriteindex);
    if (sprite) {
        // Size and origin are given as scaled: a sprite 32 wide with an x scale of 2 gives 64, and
        // a negative scale gives a negative width. Without a sprite, four zeros hold the same
        // place.
        DebugReply_F32(reply, float(sprite->width) * in->i_imagescalex);
        DebugReply_F32(reply, float(sprite->height) * in->i_imagescaley);
        DebugReply_F32(reply, float(sprite->xOrigin) * in->i_imagescalex);
        DebugReply_F32(reply, float(sprite->yOrigin) * in->i_imagescaley);
    } else {
        for (int k = 0; k < 4; ++k)
            DebugReply_F32(reply, 0.0f);
    }
    WritePhysics(reply, in);
    DebugReply_U32(reply, uint32_t(in->i_timelineindex));
    DebugReply_U32(reply, in->i_timelinerunning ? 1 : 0);
    DebugReply_F32(reply, in->i_timelinespeed);
    DebugReply_F32(reply, in->i_timelineposition);
    DebugReply_U32(reply, in->i_timelineloop ? 1 : 0);
    if (g_DebugServer.version2)
        DebugReply_F32(reply, float(in->i_layerid));
    Debug_WriteObjectVariables(reply, in, true, VARIABLE_ID_USER_BASE);
}

void Debug_WriteDSCounts(IBuffer* reply)
{
    DebugReply_U32(reply, uint32_t(g_DsLists.count));
    DebugReply_U32(reply, uint32_t(g_DsStacks.count));
    DebugReply_U32(reply, uint32_t(g_DsMaps.count));
    DebugReply_U32(reply, uint32_t(g_DsQueues.count));
    DebugReply_U32(reply, uint32_t(g_DsPriorities.count));
    DebugReply_U32(reply, uint32_t(g_DsGrids.count));
}

void Debug_WriteInstanceList(IBuffer* reply, bool flag)
{
    CountedList list(reply);
    // The flag and the room are tested together, so a missing room gives an empty list just as a
    // cleared flag does.
    for (CInstance* in = flag && g_CurrentRoom ? g_CurrentRoom->activeHead : nullptr; in; in = in->i_next) {
        DebugReply_U32(reply, uint32_t(in->i_id));
        DebugReply_U32(reply, uint32_t(in->i_objindex));
        ++list.count;
    }
    list.Close();
}

// Uses the same bit numbers as Debug_WriteVMState, so bits 0 and 3 mean the same in both. The
// data-structure counts do not depend on a flag.
void Debug_WriteGlobalState(IBuffer* reply, int32_t flags)
{
    Debug_WriteGlobals(reply, flags & 8);
    Debug_WriteDSCounts(reply);
    Debug_WriteInstanceList(reply, flags & 1);
}

// Lists callers from the innermost outward, then goes on into earlier interpreter runs through
// previous. The current function has no record, only its arguments at the front;
// Debug_WriteVMState has already sent its position, self and locals. If the current run is two
// calls deep, the frame walk gives two records, for the caller and for the caller's caller.
void Debug_WriteCallStack(IBuffer* reply, VMExecContext* ctx, bool flag)
{
    if (!flag) {
        DebugReply_U32(reply, 0xFFFFFFFFu);
        return;
    }
    WriteArgs(reply, g_CurrentArgs, g_CurrentArgs ? g_CurrentArgCount : 0);
    CountedList list(reply);
    for (VMExecContext *c = ctx, *inner = nullptr; c; inner = c, c = c->previous) {
        // inner is null on the first pass, which leaves out the run that ctx itself describes.
        // Each later pass first writes where that earlier run stands and then walks its frames.
        if (inner) {
            // An earlier run: its own record, with the arguments of the frame it is in.
            DebugReply_U64(reply, CodeAddress(c->unit));
            DebugReply_U32(reply, uint32_t(VM_CurrentOffset(c)));
            DebugReply_U32(reply, IdOf(VM_Self(c)));
            DebugReply_U32(reply, IdOf(VM_Other(c)));
            WriteArgs(reply, VM_FrameArgs(c->frame), VM_FrameArgCount(c->frame));
            WriteRunLocals(reply, VM_Locals(c), VM_LocalSlots(c), VM_LocalCount(c));
            ++list.count;
        }
        const int32_t limit = c->callDepth < kMaxFrames ? c->callDepth : kMaxFrames;
        const uint8_t* frame = c->frame;
        for (int32_t k = 0; k < limit && frame; ++k) {
            VMCallFrame f;
            // The frame is read through a local copy because it lies in raw stack bytes, where a
            // direct access would assume type and alignment.
            std::memcpy(static_cast<void*>(&f), frame, sizeof f);
            if (!f.unit)
                break;
            // A frame with a unit to return to has a caller's frame, which holds the caller's
            // own state; the caller's arguments lie directly above it.
            const uint8_t* caller = VM_CallerFrame(frame, f.frameDistance);
            if (!caller)
                break;
            VMCallFrame up;
            std::memcpy(static_cast<void*>(&up), caller, sizeof up);
            // One record joins two frames: the return unit and position come from the called
            // function's frame, while self, other, arguments and locals come from the caller's
            // frame.
            DebugReply_U64(reply, CodeAddress(f.unit));
            DebugReply_U32(reply, uint32_t(f.pc));
            DebugReply_U32(reply, IdOf(up.self));
            DebugReply_U32(reply, IdOf(up.other));
            WriteArgs(reply, caller + sizeof(VMCallFrame), up.argCount > 0 ? up.argCount : 0);
            WriteRunLocals(reply, up.locals, up.localSlots, up.localCount);
            ++list.count;
            // The caller's frame becomes the called one for the next step, so each frame serves
            // first as up and then as f.
            frame = caller;
        }
    }
    list.Close();
}

void Debug_WriteSurfaceList(IBuffer* reply, bool flag)
{
    if (!flag) {
        DebugReply_U32(reply, 0);
        return;
    }
    const int32_t slots = GR_Texture_SlotCount();
    DebugReply_U32(reply, uint32_t(slots));
    // With no texture slots the reply ends after the slot count; the application surface and the
    // id list follow only when that count is at least 1.
    if (slots < 1)
        return;
    DebugReply_U32(reply, uint32_t(GR_Surface_ApplicationId()));
    CountedList list(reply);
    for (int32_t id = 0; id < GR_Surface_Count(); ++id) {
        if (!GR_Surface_Get(id))
            continue;
        DebugReply_U32(reply, uint32_t(id));
        ++list.count;
    }
    list.Close();
}

// Flag bits: 1 instances, 2 render state, 4 surfaces, 8 globals, 16 locals, 32 self's full record,
// 64 call stack. The parts governed by 16, 32 and 64 exist only when a context with a unit is
// current.
void Debug_WriteVMState(IBuffer* reply, int32_t flags)
{
    VMExecContext* ctx = g_CurrentContext;
    if (ctx && ctx->unit) {
        DebugReply_U64(reply, CodeAddress(ctx->unit));
        DebugReply_U32(reply, uint32_t(VM_CurrentOffset(ctx)));
        // The form of self and other depends on this setting: whole values with kind word and
        // address, or plain instance ids, where 0 means that there is no instance.
        if (g_VariableNames.objectGlobals) {
            ScriptValue v;
            v.kind = VALUE_OBJECT;
            v.ptr = VM_Self(ctx);
            Debug_WriteValue(reply, v);
            v.ptr = VM_Other(ctx);
            Debug_WriteValue(reply, v);
        } else {
            DebugReply_U32(reply, IdOf(VM_Self(ctx)));
            DebugReply_U32(reply, IdOf(VM_Other(ctx)));
        }
        if (flags & 16)
            WriteRunLocals(reply, VM_Locals(ctx), VM_LocalSlots(ctx), VM_LocalCount(ctx));
        else
            Debug_WriteLocals(reply, nullptr, false);
        if ((flags & 32) && VM_Self(ctx) && VM_Self(ctx)->objectKind == OBJECT_INSTANCE) {
            DebugReply_U32(reply, 1);
            Debug_WriteInstance(reply, static_cast<CInstance*>(VM_Self(ctx)));
        } else {
            DebugReply_U32(reply, 0);
        }
        Debug_WriteCallStack(reply, ctx, flags & 64);
    } else {
        // All bits set takes the place of the code address and tells the reader that position,
        // self, locals and call stack are absent. The globals follow directly.
        DebugReply_U64(reply, ~uint64_t(0));
    }
    Debug_WriteGlobals(reply, flags & 8);
    DebugServerState& s = g_DebugServer;
    DebugReply_String(reply, s.output.c_str());
    // Cleared once copied into the reply, so the same output text is not sent again with the next
    // state. The pending error at the end is handled the same way.
    s.output.clear();
    Debug_WriteDSCounts(reply);
    Debug_WriteInstanceList(reply, flags & 1);
    if (flags & 2) {
        uint32_t states[35] = {};
        RenderStateManager::WriteStates(states);
        DebugReply_U32(reply, kRenderStateWords);
        for (uint32_t w : states)
            DebugReply_U32(reply, w);
        DebugReply_U32(reply, GR_GetDrawColour());
        const float alpha = GR_GetDrawAlpha();
        uint32_t alphaWord;
        // Sends the bit pattern of the float rather than a converted number: an alpha of 1.0 goes
        // out as 0x3F800000, not as 1.
        std::memcpy(&alphaWord, &alpha, 4);
        DebugReply_U32(reply, alphaWord);
        DebugReply_U32(reply, 0);
    } else {
        DebugReply_U32(reply, 0);
    }
    Debug_WriteSurfaceList(reply, flags & 4);
    DebugReply_String(reply, s.pendingError.c_str());
    s.pendingError.clear();
}

// The reference is only compared with the addresses in the object table and never read through, so
// a stale or invented number gives null. The scan is linear over the table's capacity, and empty
// places are skipped.
QNObjectBase* Debug_FindObject(uint64_t reference)
{
    if (reference == 0)
        return nullptr;
    for (int32_t i = 0; i < g_ObjectTable.capacity; ++i)
        if (g_ObjectTable.items[i] && reinterpret_cast<uintptr_t>(g_ObjectTable.items[i]) == reference)
            return g_ObjectTable.items[i];
    return nullptr;
}

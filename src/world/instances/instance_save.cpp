// An instance's save record (fields in a fixed order, then its variables in the value save
// format) and its text dump for diagnostics.
#include "world/instances/instance.h"

#include "core/system/console.h"
#include "vm/values/value_save.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "world/gamefile/chunk_link.h"

#include <initializer_list>

namespace {

// Added to a slot number to get the variable id that Dump looks names up by: slot 3 is asked for
// as 100003.
constexpr int32_t kUserVariableBase = 100000;

// A run of f32 fields in their saved order.
void WriteFloats(IValueBuffer* b, std::initializer_list<float> values)
{
    // The list is walked from left to right, so the order inside the braces at each call is the
    // order in the save.
    for (float v : values) WriteF32(b, v);
}

const char* SpriteName(int32_t index)
{
    const char* name = g_SpriteLink.name ? g_SpriteLink.name(index) : nullptr;
    return name ? name : "<undefined>";
}

}  // namespace

// Deserialise finds each field by its position alone. A field added, dropped, moved or changed in
// type here needs the same change there, or everything after it is misread.
void CInstance::Serialise(IValueBuffer* b)
{
    // The box is saved as it stands further down, so one marked dirty has to be computed before it
    // is written.
    if (i_bboxdirty) Compute_BoundingBox(true);
    WriteS32(b, i_id);
    WriteS32(b, i_deactivated);
    WriteS32(b, i_objindex);
    WriteS32(b, i_spriteindex);
    WriteFloats(b, {i_imageindex, i_imagespeed, i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha});
    WriteU32(b, uint32_t(i_imageblend));
    WriteS32(b, i_maskindex);
    WriteF32(b, i_depth);
    WriteS32(b, i_precise);
    WriteFloats(b, {i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious, i_direction, i_speed, i_friction,
                    i_gravitydir, i_gravity, i_hspeed, i_vspeed});
    // The box goes left, right, top, bottom.
    for (int32_t edge : {i_bbox.left, i_bbox.right, i_bbox.top, i_bbox.bottom}) WriteS32(b, edge);
    WriteS32(b, i_visible);
    WriteS32(b, i_solid);
    WriteS32(b, i_persistent);
    // The number of alarms is not written, so the length of i_timer is itself part of the record's
    // layout.
    for (int32_t timer : i_timer) WriteS32(b, timer);
    WriteS32(b, i_marked);
    WriteS32(b, i_pathindex);
    WriteFloats(b, {i_pathposition, i_pathpositionprevious, i_pathspeed, i_pathscale, i_pathorientation});
    WriteS32(b, i_pathend);
    WriteFloats(b, {i_pathxstart, i_pathystart});
    WriteS32(b, i_timelineindex);
    WriteFloats(b, {i_timelinepositionprevious, i_timelineposition, i_timelinespeed});
    WriteS32(b, i_timelinerunning);
    WriteS32(b, i_timelineloop);
    WriteS32(b, i_outsideroom);
    WriteS32(b, i_layerid);
    // Without slots the record ends here, with not even a count. Deserialise makes the same test
    // on the instance it fills, so both instances must agree on whether they have slots.
    if (slotCount == 0) return;
    WriteS32(b, InstanceVariableCount);
    // A built-in's accessor not made yet is saved as the made one would be, an object value that
    // names no instance (its kind alone), without making it.
    ScriptValue unmadeAccessor;
    unmadeAccessor.obj = nullptr;
    unmadeAccessor.flags = 0;
    unmadeAccessor.kind = VALUE_OBJECT;
    // Slots are written in ascending order without their numbers, so a value is matched to its
    // variable by position only. Even a deferred accessor must therefore write something, or the
    // later values would shift down by one slot.
    for (int32_t slot = 0; slot < InstanceVariableCount; ++slot)
        WriteValueToBuffer(DefersAccessorAt(slot) ? &unmadeAccessor : Variable_Cell(this, slot), b);
}

// Fills an existing instance from a record made by Serialise, reading in the same order. Fields
// are assigned straight rather than through the setters, so nothing here marks the box dirty or
// resets the image index as SetSpriteIndex would.
void CInstance::Deserialise(IValueBuffer* b, bool bindToObjectLists)
{
    i_id = ReadS32(b);
    i_deactivated = ReadS32AsBool(b);
    // The deactivated flag is read first because it decides the binding: a deactivated instance is
    // not bound to the object lists, even when the caller asks for it. Since the remaining fields
    // are read after this call, the saved values replace anything it sets in them.
    SetObject(ReadS32(b), bindToObjectLists && !i_deactivated);
    i_spriteindex = ReadS32(b);
    for (float* f : {&i_imageindex, &i_imagespeed, &i_imagescalex, &i_imagescaley, &i_imageangle, &i_imagealpha})
        *f = ReadF32(b);
    // The blend passes through unsigned on both sides, which keeps its bits when the value is
    // negative.
    i_imageblend = int32_t(ReadU32(b));
    i_maskindex = ReadS32(b);
    i_depth = ReadF32(b);
    i_precise = ReadS32AsBool(b);
    for (float* f : {&i_x, &i_y, &i_xstart, &i_ystart, &i_xprevious, &i_yprevious, &i_direction, &i_speed,
                     &i_friction, &i_gravitydir, &i_gravity, &i_hspeed, &i_vspeed})
        *f = ReadF32(b);
    for (int32_t* edge : {&i_bbox.left, &i_bbox.right, &i_bbox.top, &i_bbox.bottom}) *edge = ReadS32(b);
    i_visible = ReadS32AsBool(b);
    i_solid = ReadS32AsBool(b);
    i_persistent = ReadS32AsBool(b);
    for (int32_t& timer : i_timer) timer = ReadS32(b);
    i_marked = ReadS32AsBool(b);
    i_pathindex = ReadS32(b);
    for (float* f : {&i_pathposition, &i_pathpositionprevious, &i_pathspeed, &i_pathscale, &i_pathorientation})
        *f = ReadF32(b);
    i_pathend = ReadS32(b);
    i_pathxstart = ReadF32(b);
    i_pathystart = ReadF32(b);
    i_timelineindex = ReadS32(b);
    for (float* f : {&i_timelinepositionprevious, &i_timelineposition, &i_timelinespeed}) *f = ReadF32(b);
    i_timelinerunning = ReadS32AsBool(b);
    i_timelineloop = ReadS32AsBool(b);
    i_outsideroom = ReadS32AsBool(b);
    i_layerid = ReadS32(b);
    if (slotCount == 0) return;
    // A different count only brings a warning, and loading goes on. If 12 values were saved and
    // the game has 10 slots, slots 0 to 9 are filled and two values are skipped; if 8 were saved,
    // slots 8 and 9 keep what they held. A negative count reads nothing.
    const int32_t count = ReadS32(b);
    if (count != InstanceVariableCount)
        DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
    // Values beyond the game's own slots are read and dropped, so the rest of the save stays
    // in step; a count the buffer cannot hold stops at its end. A built-in's accessor not made
    // yet takes its value as the made one would, keeping itself (the value read and dropped),
    // and stays unmade.
    for (int32_t slot = 0; slot < count && b->BytesLeft() > 0; ++slot) {
        // The range test comes first, so that neither DefersAccessorAt nor Variable_Cell is asked
        // about a slot the game does not have.
        if (slot < InstanceVariableCount && !DefersAccessorAt(slot))
            Variable_ReadIntoCell(Variable_Cell(this, slot), b);
        else
            SkipValueInBuffer(b);
    }
}

// The fields come in another order than in the save record, and the text is for reading only. The
// call also changes the instance, since it makes the deferred accessors on the way.
void CInstance::Dump(tagIConsole* c)
{
    c->Output("i_id                   = %d\n", i_id);
    c->Output("i_spriteindex          = %d(%s)\n", i_spriteindex, SpriteName(i_spriteindex));
    c->Output("i_imageindex           = %f\n", i_imageindex);
    c->Output("i_imagespeed           = %f\n", i_imagespeed);
    c->Output("i_imagescalex          = %f\n", i_imagescalex);
    c->Output("i_imagescaley          = %f\n", i_imagescaley);
    c->Output("i_imageangle           = %f\n", i_imageangle);
    c->Output("i_imagealpha           = %f\n", i_imagealpha);
    c->Output("i_imageblend           = %d\n", i_imageblend);
    c->Output("i_maskindex            = %d\n", i_maskindex);
    c->Output("i_depth                = %f\n", i_depth);
    c->Output("i_precise              = %d\n", i_precise);
    // The names are padded to 22 columns when printed, which puts their equals signs under those
    // of the lines above: "i_x" gets 19 spaces of padding.
    const struct {
        const char* name;
        float value;
    } motion[] = {{"i_x", i_x},
                  {"i_y", i_y},
                  {"i_xstart", i_xstart},
                  {"i_ystart", i_ystart},
                  {"i_xprevious", i_xprevious},
                  {"i_yprevious", i_yprevious},
                  {"i_direction", i_direction},
                  {"i_speed", i_speed},
                  {"i_friction", i_friction},
                  {"i_gravitydir", i_gravitydir},
                  {"i_gravity", i_gravity},
                  {"i_hspeed", i_hspeed},
                  {"i_vspeed", i_vspeed}};
    for (const auto& line : motion) c->Output("%-22s = %f\n", line.name, line.value);
    c->Output("i_bbox.left            = %d\n", i_bbox.left);
    c->Output("i_bbox.right           = %d\n", i_bbox.right);
    c->Output("i_bbox.top             = %d\n", i_bbox.top);
    c->Output("i_bbox.bottom          = %d\n", i_bbox.bottom);
    c->Output("i_visible              = %d\n", i_visible);
    c->Output("i_solid                = %d\n", i_solid);
    c->Output("i_persistent           = %d\n", i_persistent);
    c->Output("i_objindex             = %d\n", i_objindex);
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i) c->Output("i_timer[%d]           = %d\n", i, i_timer[i]);
    c->Output("i_marked               = %d\n", i_marked);
    c->Output("i_deactivated          = %d\n", i_deactivated);
    c->Output("%-22s = %d\n", "i_pathindex", i_pathindex);
    c->Output("%-22s = %f\n", "i_pathposition", i_pathposition);
    c->Output("%-22s = %f\n", "i_pathpositionprevious", i_pathpositionprevious);
    c->Output("%-22s = %f\n", "i_pathspeed", i_pathspeed);
    c->Output("%-22s = %f\n", "i_pathscale", i_pathscale);
    c->Output("%-22s = %f\n", "i_pathorientation", i_pathorientation);
    c->Output("%-22s = %d\n", "i_pathend", i_pathend);
    c->Output("%-22s = %f\n", "i_pathxstart", i_pathxstart);
    c->Output("%-22s = %f\n", "i_pathystart", i_pathystart);
    c->Output("i_timelineindex        = %d\n", i_timelineindex);
    c->Output("i_timelineposition     = %f\n", i_timelineposition);
    c->Output("i_timelinespeed        = %f\n", i_timelinespeed);
    c->Output("i_timelinerunning\t     = %d\n", i_timelinerunning);
    c->Output("i_timelineloop         = %d\n", i_timelineloop);
    // Shared by the slots and the property map. A missing or unset cell prints nothing, not even
    // its name, so a variable absent from the dump is one without a value.
    auto dumpCell = [c](int32_t slot, const ScriptValue* cell) {
        if (!cell || ValueKind(*cell) == VALUE_UNSET) return;
        c->Output("%s = ", Variable_GetName(nullptr, -1, slot + kUserVariableBase));
        PrintValue(c, cell);
        c->Output("\n");
    };
    // The dump prints each accessor's object: they are made first.
    MakeDeferred();
    // The pointer is tested in the loop condition, so an instance without a slot array prints no
    // slots whatever slotCount says.
    for (uint32_t slot = 0; slots && slot < slotCount; ++slot) dumpCell(int32_t(slot), &slots[slot]);
    // The map is walked by table position up to its capacity, because used entries may lie
    // anywhere in it. A hash of 0 marks an empty position. The key serves as the slot number, so
    // names are looked up as for the slots above.
    if (propertyMap())
        for (int i = 0; i < propertyMap()->Capacity(); ++i) {
            const auto& entry = propertyMap()->EntryAt(i);
            if (entry.hash != 0) dumpCell(entry.key, entry.value);
        }
}

// Room asset built-ins of the "Resource.." group: they edit the stored room of a room index
// (what the world copies when the room is next entered), never a running room. Each reads the
// room index first and does nothing for a missing room; background and view numbers outside
// 0 to 7 are ignored the same way.
#include <cstring>

#include "builtins/resources/resource_families.h"
#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/calls/result_arrays.h"
#include "world/gamefile/header.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"

namespace {

// Finds the stored room for argument 0, or null when there is none. The callers hold the pointer
// only for the length of one call.
CRoom* ArgRoom(ScriptValue* args) { return Room_Data(GetArgInt32(args, 0)); }

// Background and view slots share this range. It must pass before a number is used on either
// array, since the array accesses below make no check of their own.
bool SlotNumber(int32_t number) { return number >= 0 && number < kRoomSlots; }

// Replaces a text that the room owns. The old text is freed before the new one is copied, so
// `text` must not point into `field`. A null text is stored as a copy of the empty string.
void ReplaceText(char*& field, const char* text)
{
    MemoryManager::Free(field);
    field = DuplicateString(text != nullptr ? text : "");
}

void F_RoomGetName(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetValueString(result, Room_Name(GetArgInt32(args, 0)));
}

void F_RoomExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, Room_Exists(GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_SetWidth(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    // The value is read before the room is tested, here and in the other setters, so its
    // conversion happens for a missing room as well. The path setters skip it in that case.
    const int32_t width = GetArgInt32(args, 1);
    if (room != nullptr)
        room->width = width;
}

void F_SetHeight(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t height = GetArgInt32(args, 1);
    if (room != nullptr)
        room->height = height;
}

void F_SetCaption(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const char* caption = GetArgString(args, 1);
    // The argument's text is not kept: ReplaceText stores a copy of its own, so the room does not
    // depend on how long the script's string lives.
    if (room != nullptr)
        ReplaceText(room->caption, caption);
}

void F_SetPersistent(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const bool persistent = GetArgBool(args, 1);
    if (room != nullptr)
        room->persistent = persistent;
}

// The text is kept (and copied with the room); nothing compiles it, so it never runs.
void F_SetCode(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const char* code = GetArgString(args, 1);
    if (room != nullptr)
        ReplaceText(room->creationCodeText, code);
}

void F_SetBackgroundColour(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t colour = GetArgInt32(args, 1);
    const bool show = GetArgBool(args, 2);
    if (room == nullptr)
        return;
    room->colour = colour;
    room->showColour = show;
}

void F_SetBackground(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t number = GetArgInt32(args, 1);
    // The new background is put together in a local and stored in one assignment at the end. A bad
    // room or slot number then leaves nothing half changed.
    CRoomBackground b;
    b.visible = GetArgBool(args, 2);
    b.foreground = GetArgBool(args, 3);
    b.index = GetArgInt32(args, 4);
    b.x = GetArgFloat(args, 5);
    b.y = GetArgFloat(args, 6);
    b.tileH = GetArgBool(args, 7);
    b.tileV = GetArgBool(args, 8);
    b.hspeed = GetArgFloat(args, 9);
    b.vspeed = GetArgFloat(args, 10);
    b.alpha = GetArgFloat(args, 11);
    // The call has no scale arguments, so setting a background also puts its scale back to 1,
    // whatever the slot held before.
    b.xscale = b.yscale = 1.0f;
    if (room == nullptr || !SlotNumber(number))
        return;
    // The blend is not an argument either, but it has to survive. It is carried over before the
    // assignment below overwrites the whole slot, and after the number was checked, because
    // reading it already indexes the array.
    b.blend = room->backgrounds[number].blend;
    room->backgrounds[number] = b;
}

void F_SetView(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t number = GetArgInt32(args, 1);
    // Built in a local as in F_SetBackground. Arguments 2 to 15 cover fourteen fields; those the
    // call does not supply are taken from the old slot further down.
    CRoomView v;
    v.visible = GetArgBool(args, 2);
    v.viewX = GetArgFloat(args, 3);
    v.viewY = GetArgFloat(args, 4);
    v.viewW = GetArgFloat(args, 5);
    v.viewH = GetArgFloat(args, 6);
    v.portX = GetArgInt32(args, 7);
    v.portY = GetArgInt32(args, 8);
    v.portW = GetArgInt32(args, 9);
    v.portH = GetArgInt32(args, 10);
    v.hborder = GetArgInt32(args, 11);
    v.vborder = GetArgInt32(args, 12);
    v.hspeed = GetArgInt32(args, 13);
    v.vspeed = GetArgInt32(args, 14);
    v.follow = GetArgInt32(args, 15);
    if (room == nullptr || !SlotNumber(number))
        return;
    CRoomView& view = room->views[number];
    // Angle, camera and surface have no arguments in this call. Without these three copies the
    // assignment would replace them with whatever a fresh CRoomView holds.
    v.angle = view.angle;
    v.cameraId = view.cameraId;
    v.surfaceId = view.surfaceId;
    view = v;
}

void F_SetViewport(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t number = GetArgInt32(args, 1);
    const bool visible = GetArgBool(args, 2);
    const int32_t x = GetArgInt32(args, 3);
    const int32_t y = GetArgInt32(args, 4);
    const int32_t w = GetArgInt32(args, 5);
    const int32_t h = GetArgInt32(args, 6);
    if (room == nullptr || !SlotNumber(number))
        return;
    // Writes five fields in place, so the rest of the view, such as its camera and its view
    // rectangle, stays as it was. No carrying over is needed, unlike in F_SetView.
    CRoomView& view = room->views[number];
    view.visible = visible;
    view.portX = x;
    view.portY = y;
    view.portW = w;
    view.portH = h;
}

void F_GetViewport(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t number = GetArgInt32(args, 1);
    // Starts as zeros so that a missing room or a bad view number still answers an array of five,
    // which a script can index without testing its length.
    double values[5] = {0, 0, 0, 0, 0};
    if (room != nullptr && SlotNumber(number)) {
        const CRoomView& view = room->views[number];
        // The order is visible, x, y, width, height, the same as the arguments of
        // room_set_viewport after the view number, so values read here can be passed straight
        // back.
        values[0] = view.visible ? 1 : 0;
        values[1] = view.portX;
        values[2] = view.portY;
        values[3] = view.portW;
        values[4] = view.portH;
    }
    SetResultRealArray(result, 5, values);
}

void F_SetViewEnabled(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const bool enabled = GetArgBool(args, 1);
    if (room != nullptr)
        room->viewsEnabled = enabled;
}

void F_RoomAdd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, Room_Add());
}

void F_RoomDuplicate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, Room_Duplicate(GetArgInt32(args, 0)));
}

void F_RoomAssign(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t room = GetArgInt32(args, 0);
    const int32_t source = GetArgInt32(args, 1);
    // Argument 0 is the room that is overwritten and argument 1 the source. Only a failure leaves
    // a trace, in the report; the result is not written.
    if (!Room_Assign(room, source))
        ReportScriptError("Error assigning a room.", false);
}

void F_InstanceAdd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const float x = GetArgFloat(args, 1);
    const float y = GetArgFloat(args, 2);
    const int32_t object = GetArgInt32(args, 3);
    // The answer is what AddInstanceDef returns for the new definition, or -1 for a missing room,
    // which is not reported.
    SetReal(*result, room != nullptr ? room->AddInstanceDef(x, y, object) : -1);
}

// The room keeps its instance definitions.
void F_InstanceClear(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CRoom* room = ArgRoom(args))
        room->ClearInstanceDefs();
}

// A tile definition: the background is checked before the room.
void AddTile(ScriptValue* result, ScriptValue* args, float xscale, float yscale, uint32_t colour)
{
    // Holds arguments 1 to 8, with v[0] the background index: for i = 7 the loop reads argument 8
    // into v[7]. Argument 0, the room, is left to ArgRoom.
    int32_t v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = GetArgInt32(args, i + 1);
    // Set before the checks so that both early returns answer -1.
    SetReal(*result, -1);
    // The check goes through a function pointer, and while that is not set, no background counts
    // as existing. As it comes first, a bad background is reported even when the room is missing
    // too; a missing room alone stays silent.
    if (g_RoomBackgroundExists == nullptr || !g_RoomBackgroundExists(v[0])) {
        ReportScriptError("Background does not exist.", false);
        return;
    }
    CRoom* room = ArgRoom(args);
    if (room == nullptr)
        return;
    SetReal(*result, room->AddTile(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], xscale, yscale, colour));
}

void F_TileAdd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Unscaled and opaque white: the top byte of the colour is the alpha, as F_TileAddExt packs
    // it.
    AddTile(result, args, 1.0f, 1.0f, 0xFFFFFFFFu);
}

void F_TileAddExt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // AddTile reads only arguments 0 to 8, so the three extra ones are read here and handed over
    // as values.
    const float xscale = GetArgFloat(args, 9);
    const float yscale = GetArgFloat(args, 10);
    float alpha = GetArgFloat(args, 11);
    // Limits alpha to 0 to 1 so that the product below stays within one byte. The comparisons are
    // arranged so that NaN, which fails both of them, ends as 0.
    alpha = alpha > 1.0f ? 1.0f : (alpha > 0.0f ? alpha : 0.0f);
    // Alpha goes into the top byte over a white colour. An alpha of 0.5 gives 127.5, cut to 127 or
    // 0x7F, and so the colour 0x7FFFFFFF.
    const uint32_t colour = (uint32_t(alpha * 255.0f) << 24) | 0xFFFFFFu;
    AddTile(result, args, xscale, yscale, colour);
}

void F_TileClear(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CRoom* room = ArgRoom(args))
        room->ClearTileDefs();
}

// View cameras are only stored here.
void F_GetCamera(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t number = GetArgInt32(args, 1);
    // The && groups before the conditional, so the slot is read only when both the room and the
    // number are good; otherwise the answer is -1.
    SetReal(*result, room != nullptr && SlotNumber(number) ? room->views[number].cameraId : -1);
}

void F_SetCamera(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    const int32_t number = GetArgInt32(args, 1);
    const int32_t camera = GetArgInt32(args, 2);
    if (room != nullptr && SlotNumber(number))
        room->views[number].cameraId = camera;
}

}  // namespace

void ResourceFns_RegisterRooms()
{
    // The flag is read once, at registration, so the game header must be loaded before this runs.
    // It decides which names exist: room_set_view without version2, the viewport and camera
    // built-ins with it.
    const bool version2 = g_GameHeader.version2;
    Function_Add("room_name", F_RoomGetName, 1, 0);
    Function_Add("room_exists", F_RoomExists, 1, 0);
    Function_Add("room_get_name", F_RoomGetName, 1, 0);
    Function_Add("room_set_width", F_SetWidth, 2, 0);
    Function_Add("room_set_height", F_SetHeight, 2, 0);
    Function_Add("room_set_caption", F_SetCaption, 2, 0);
    Function_Add("room_set_persistent", F_SetPersistent, 2, 0);
    Function_Add("room_set_code", F_SetCode, 2, 0);
    Function_Add("room_set_background_color", F_SetBackgroundColour, 3, 0);
    Function_Add("room_set_background_colour", F_SetBackgroundColour, 3, 0);
    // Twelve arguments are the room, the slot number and the ten settings at 2 to 11. Moving an
    // argument in F_SetBackground means changing this count as well.
    Function_Add("room_set_background", F_SetBackground, 12, 0);
    if (!version2)
        Function_Add("room_set_view", F_SetView, 16, 0);
    if (version2) {
        Function_Add("room_set_viewport", F_SetViewport, 7, 0);
        Function_Add("room_get_viewport", F_GetViewport, 2, 0);
    }
    Function_Add("room_set_view_enabled", F_SetViewEnabled, 2, 0);
    Function_Add("room_add", F_RoomAdd, 0, 0);
    Function_Add("room_duplicate", F_RoomDuplicate, 1, 0);
    Function_Add("room_assign", F_RoomAssign, 2, 0);
    Function_Add("room_instance_add", F_InstanceAdd, 4, 0);
    Function_Add("room_instance_clear", F_InstanceClear, 1, 0);
    Function_Add("room_tile_add", F_TileAdd, 9, 0);
    Function_Add("room_tile_add_ext", F_TileAddExt, 12, 0);
    Function_Add("room_tile_clear", F_TileClear, 1, 0);
    if (version2) {
        Function_Add("room_get_camera", F_GetCamera, 2, 0);
        Function_Add("room_set_camera", F_SetCamera, 3, 0);
    }
}

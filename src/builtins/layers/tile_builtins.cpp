// Built-ins of the legacy tiles of the running room: single tiles read and changed by id, tiles
// added and deleted, and every tile of one depth hidden, shown, moved, found or deleted.
#include "builtins/graphics/graphics_families.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/calls/result_arrays.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"

#include <vector>

namespace {

// Gives each handler the same signature and the names result, argc and args. It expands to a plain
// function header, so a template line can stand before it, as F_Get and F_Layer do.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)

// The tile whose id is argument 0; otherwise the report and null (the result stays real 0).
CRoomTile* Tile(ScriptValue* args)
{
    // Without a running room the index becomes -1, so that case takes the same report as an
    // unknown id.
    CRoom* room = g_CurrentRoom;
    const int32_t index = room ? room->FindTile(GetArgInt32(args, 0)) : -1;
    if (index < 0) {
        ReportScriptError("Tile does not exist.", false);
        return nullptr;
    }
    // This points into the room's tile array, so use it at once and do not keep it across an
    // insert or delete.
    return &room->tiles[index];
}

// One body serves each plain field: the member pointer is a template argument, so every
// instantiation is an ordinary function that Function_Add can take. Both float and int32_t fields
// widen to double without loss.
template <typename T, T CRoomTile::*Field>
BUILTIN(F_Get)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args))
        SetReal(*result, double(t->*Field));
}

BUILTIN(F_GetVisible)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args))
        SetReal(*result, t->visible ? 1.0 : 0.0);
}

// Like the other setters here, this returns 0 whether the tile was found or not; only the report
// shows the difference.
BUILTIN(F_SetVisible)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args))
        t->visible = GetArgBool(args, 1);
}

// The new background index is stored without the existence check that F_Add makes.
BUILTIN(F_SetBackground)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args))
        t->background = GetArgInt32(args, 1);
}

// Arguments 1 to 4 are left, top, width and height, stored as given.
BUILTIN(F_SetRegion)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args)) {
        t->left = GetArgInt32(args, 1);
        t->top = GetArgInt32(args, 2);
        t->width = GetArgInt32(args, 3);
        t->height = GetArgInt32(args, 4);
    }
}

BUILTIN(F_SetPosition)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args)) {
        t->x = GetArgFloat(args, 1);
        t->y = GetArgFloat(args, 2);
    }
}

// The array is not re-sorted: drawing sorts it when it is out of order.
BUILTIN(F_SetDepth)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args))
        t->depth = GetArgFloat(args, 1);
}

BUILTIN(F_SetScale)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args)) {
        t->xscale = GetArgFloat(args, 1);
        t->yscale = GetArgFloat(args, 2);
    }
}

// The colour is read directly as a signed 32-bit integer, unlike a layer tile's blend, which
// passes through a float.
BUILTIN(F_SetBlend)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args))
        t->blend = GetArgInt32(args, 1);
}

BUILTIN(F_SetAlpha)
{
    SetReal(*result, 0.0);
    if (CRoomTile* t = Tile(args))
        t->alpha = GetArgFloat(args, 1);
}

// Reads as 0 without a running room, which lets callers use a range or zero test in place of a
// null check.
int32_t Count() { return g_CurrentRoom ? g_CurrentRoom->tileCount : 0; }

BUILTIN(F_GetCount) { SetReal(*result, double(Count())); }

BUILTIN(F_GetId)
{
    // The argument is a position in the tile array, not an id. With 3 tiles, 0 to 2 are valid,
    // while -1 and 3 give -1. Without a room the count is 0, so the room pointer is never
    // followed.
    const int32_t index = GetArgInt32(args, 0);
    SetReal(*result, index >= 0 && index < Count() ? double(g_CurrentRoom->tiles[index].id) : -1.0);
}

BUILTIN(F_GetIds)
{
    SetReal(*result, 0.0);
    const int32_t n = Count();
    // The empty case comes before the argument check, so a room without tiles gives plain 0 and no
    // report, even when arguments were passed.
    if (n == 0)
        return;
    if (argc != 0) {
        ReportScriptError("Incorrect argument count", false);
        return;
    }
    std::vector<double> ids(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        ids[size_t(i)] = double(g_CurrentRoom->tiles[i].id);
    SetResultRealArray(result, n, ids.data());
}

BUILTIN(F_GetIdsAtDepth)
{
    SetReal(*result, 0.0);
    const int32_t n = Count();
    if (n == 0)
        return;
    // The depth is narrowed to float before the exact comparison, so that a script value such as
    // 0.1 equals a tile depth that was narrowed the same way.
    const float depth = GetArgFloat(args, 0);
    std::vector<double> ids;
    for (int32_t i = 0; i < n; ++i)
        if (g_CurrentRoom->tiles[i].depth == depth)
            ids.push_back(double(g_CurrentRoom->tiles[i].id));
    // When there are tiles but none at this depth, the result is an array holding a single 0, not
    // an empty array. A room without tiles gives the plain number 0 instead.
    if (ids.empty())
        ids.push_back(0.0);
    SetResultRealArray(result, int32_t(ids.size()), ids.data());
}

// Arguments are background, left, top, width, height, x, y and depth. The result is the new tile's
// id, or -1 on failure.
BUILTIN(F_Add)
{
    SetReal(*result, -1.0);
    const int32_t background = GetArgInt32(args, 0);
    // The check goes through a function pointer, and an unset pointer counts as a missing
    // background. It runs before the room test, so a bad background is reported even without a
    // room.
    if (!g_RoomBackgroundExists || !g_RoomBackgroundExists(background)) {
        ReportScriptError("Background does not exist.", false);
        return;
    }
    if (!g_CurrentRoom)
        return;
    // The initializer follows the member order of CRoomTile, not the argument order, so position
    // comes first although it is read from arguments 5 and 6. Reordering the struct's members
    // would break this line.
    const CRoomTile tile{GetArgFloat(args, 5), GetArgFloat(args, 6), background, GetArgInt32(args, 1),
                        GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4), GetArgFloat(args, 7),
                        0, 1.0f, 1.0f, 16777215, 1.0f, true};
    const int32_t index = g_CurrentRoom->InsertTile(tile);
    // The id is read from the stored entry at the returned index, not from the local tile.
    SetReal(*result, double(g_CurrentRoom->tiles[index].id));
}

// Asks FindTile directly instead of calling Tile, because a missing tile is a normal answer here
// and must not raise a report.
BUILTIN(F_Exists)
{
    SetReal(*result, g_CurrentRoom && g_CurrentRoom->FindTile(GetArgInt32(args, 0)) >= 0 ? 1.0 : 0.0);
}

BUILTIN(F_Delete)
{
    SetReal(*result, 0.0);
    // Looks the index up itself because DeleteTile takes an array position, which Tile does not
    // hand out.
    const int32_t index = g_CurrentRoom ? g_CurrentRoom->FindTile(GetArgInt32(args, 0)) : -1;
    if (index < 0) {
        ReportScriptError("Tile does not exist.", false);
        return;
    }
    g_CurrentRoom->DeleteTile(index);
}

// The tile-layer built-ins: every tile whose depth equals argument 0 as a float.
template <void (CRoom::*Op)(float)>
BUILTIN(F_Layer)
{
    SetReal(*result, 0.0);
    // The operation is a CRoom member function fixed at compile time, so hiding, showing and
    // deleting share this body. Without a room it does nothing.
    if (g_CurrentRoom)
        (g_CurrentRoom->*Op)(GetArgFloat(args, 0));
}

BUILTIN(F_LayerShift)
{
    SetReal(*result, 0.0);
    if (g_CurrentRoom)
        g_CurrentRoom->ShiftTileLayer(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2));
}

// Takes a depth and a point, and returns the id of the tile found there, or -1 for no room or no
// match.
BUILTIN(F_LayerFind)
{
    SetReal(*result, -1.0);
    if (!g_CurrentRoom)
        return;
    const int32_t index = g_CurrentRoom->FindTileInLayer(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2));
    if (index >= 0) {
        // The cache holds the array index, while the script receives the id. It is left untouched
        // when nothing is found.
        g_CurrentRoom->cachedTile = index;
        SetReal(*result, double(g_CurrentRoom->tiles[index].id));
    }
}

// Takes the same three arguments as F_LayerFind, but returns 0 whether or not a tile was deleted.
BUILTIN(F_LayerDeleteAt)
{
    SetReal(*result, 0.0);
    if (g_CurrentRoom)
        g_CurrentRoom->DeleteTileInLayer(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2));
}

// Argument 0 selects the tiles by their present depth, and argument 1 is the depth they get.
BUILTIN(F_LayerDepth)
{
    SetReal(*result, 0.0);
    if (g_CurrentRoom)
        g_CurrentRoom->SetTileLayerDepth(GetArgFloat(args, 0), GetArgFloat(args, 1));
}

#undef BUILTIN

}  // namespace

// Apart from F_GetIds, the handlers do not look at argc, so each count here must cover the highest
// argument index its handler reads: tile_add reads 0 to 7 and is entered with 8.
void GraphicsFns_RegisterTiles()
{
    Function_Add("tile_get_x", F_Get<float, &CRoomTile::x>, 1, 0);
    Function_Add("tile_get_y", F_Get<float, &CRoomTile::y>, 1, 0);
    Function_Add("tile_get_left", F_Get<int32_t, &CRoomTile::left>, 1, 0);
    Function_Add("tile_get_top", F_Get<int32_t, &CRoomTile::top>, 1, 0);
    Function_Add("tile_get_width", F_Get<int32_t, &CRoomTile::width>, 1, 0);
    Function_Add("tile_get_height", F_Get<int32_t, &CRoomTile::height>, 1, 0);
    Function_Add("tile_get_depth", F_Get<float, &CRoomTile::depth>, 1, 0);
    Function_Add("tile_get_visible", F_GetVisible, 1, 0);
    Function_Add("tile_get_xscale", F_Get<float, &CRoomTile::xscale>, 1, 0);
    Function_Add("tile_get_yscale", F_Get<float, &CRoomTile::yscale>, 1, 0);
    Function_Add("tile_get_blend", F_Get<int32_t, &CRoomTile::blend>, 1, 0);
    Function_Add("tile_get_alpha", F_Get<float, &CRoomTile::alpha>, 1, 0);
    Function_Add("tile_get_background", F_Get<int32_t, &CRoomTile::background>, 1, 0);
    Function_Add("tile_set_visible", F_SetVisible, 2, 0);
    Function_Add("tile_set_background", F_SetBackground, 2, 0);
    Function_Add("tile_set_region", F_SetRegion, 5, 0);
    Function_Add("tile_set_position", F_SetPosition, 3, 0);
    Function_Add("tile_set_depth", F_SetDepth, 2, 0);
    Function_Add("tile_set_scale", F_SetScale, 3, 0);
    Function_Add("tile_set_blend", F_SetBlend, 2, 0);
    Function_Add("tile_set_alpha", F_SetAlpha, 2, 0);
    Function_Add("tile_get_count", F_GetCount, 0, 0);
    Function_Add("tile_get_id", F_GetId, 1, 0);
    Function_Add("tile_get_ids", F_GetIds, 0, 0);
    Function_Add("tile_get_ids_at_depth", F_GetIdsAtDepth, 1, 0);
    Function_Add("tile_add", F_Add, 8, 0);
    Function_Add("tile_exists", F_Exists, 1, 0);
    Function_Add("tile_delete", F_Delete, 1, 0);
    Function_Add("tile_layer_hide", F_Layer<&CRoom::HideTileLayer>, 1, 0);
    Function_Add("tile_layer_show", F_Layer<&CRoom::ShowTileLayer>, 1, 0);
    Function_Add("tile_layer_delete", F_Layer<&CRoom::DeleteTileLayer>, 1, 0);
    Function_Add("tile_layer_shift", F_LayerShift, 3, 0);
    Function_Add("tile_layer_find", F_LayerFind, 3, 0);
    Function_Add("tile_layer_delete_at", F_LayerDeleteAt, 3, 0);
    Function_Add("tile_layer_depth", F_LayerDepth, 2, 0);
}

// A running room's save record: settings, legacy backgrounds, views, runtime tiles, layers with
// their non-instance elements, then the active and deactivated instances. The record has no
// tags or lengths; it is read back exactly in the order it is written.
#include "world/rooms/room.h"

#include <initializer_list>

#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/debug/error_report.h"
#include "vm/values/value_save.h"
#include "world/instances/instance.h"
#include "world/layers/layer.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room_table.h"

namespace {

void WriteBackground(IValueBuffer* b, const CRoomBackground& g)
{
    WriteS32(b, g.visible);
    WriteS32(b, g.foreground);
    WriteS32(b, g.index);
    WriteF32(b, g.x);
    WriteF32(b, g.y);
    WriteS32(b, g.tileH);
    WriteS32(b, g.tileV);
    for (float f : {g.hspeed, g.vspeed, g.xscale, g.yscale}) WriteF32(b, f);
    WriteS32(b, g.blend);
    WriteF32(b, g.alpha);
}

void ReadBackground(IValueBuffer* b, CRoomBackground& g)
{
    g.visible = ReadS32AsBool(b);
    g.foreground = ReadS32AsBool(b);
    g.index = ReadS32(b);
    g.x = ReadF32(b);
    g.y = ReadF32(b);
    g.tileH = ReadS32AsBool(b);
    g.tileV = ReadS32AsBool(b);
    for (float* f : {&g.hspeed, &g.vspeed, &g.xscale, &g.yscale}) *f = ReadF32(b);
    g.blend = ReadS32(b);
    g.alpha = ReadF32(b);
}

// View position and size are saved as whole numbers (truncated toward zero).
void WriteView(IValueBuffer* b, const CRoomView& v)
{
    WriteS32(b, v.visible);
    for (float f : {v.viewX, v.viewY, v.viewW, v.viewH}) WriteS32(b, Room_Truncate(f));
    for (int32_t n : {v.portX, v.portY, v.portW, v.portH}) WriteS32(b, n);
    WriteF32(b, v.angle);
    for (int32_t n : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow, v.surfaceId, v.cameraId}) WriteS32(b, n);
}

void ReadView(IValueBuffer* b, CRoomView& v)
{
    v.visible = ReadS32AsBool(b);
    for (float* f : {&v.viewX, &v.viewY, &v.viewW, &v.viewH}) *f = float(ReadS32(b));
    for (int32_t* n : {&v.portX, &v.portY, &v.portW, &v.portH}) *n = ReadS32(b);
    v.angle = ReadF32(b);
    for (int32_t* n : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.follow, &v.surfaceId, &v.cameraId})
        *n = ReadS32(b);
}

void WriteTile(IValueBuffer* b, const CRoomTile& t)
{
    WriteF32(b, t.x);
    WriteF32(b, t.y);
    for (int32_t n : {t.background, t.left, t.top, t.width, t.height}) WriteS32(b, n);
    WriteF32(b, t.depth);
    WriteS32(b, t.id);
    WriteF32(b, t.xscale);
    WriteF32(b, t.yscale);
    WriteS32(b, t.blend);
    WriteF32(b, t.alpha);
    WriteS32(b, t.visible);
}

void ReadTile(IValueBuffer* b, CRoomTile& t)
{
    t.x = ReadF32(b);
    t.y = ReadF32(b);
    for (int32_t* n : {&t.background, &t.left, &t.top, &t.width, &t.height}) *n = ReadS32(b);
    t.depth = ReadF32(b);
    t.id = ReadS32(b);
    t.xscale = ReadF32(b);
    t.yscale = ReadF32(b);
    t.blend = ReadS32(b);
    t.alpha = ReadF32(b);
    t.visible = ReadS32AsBool(b);
}

void WriteInstances(IValueBuffer* b, CInstance* head, int32_t count)
{
    WriteS32(b, count);
    for (CInstance* inst = head; inst != nullptr; inst = inst->i_next) inst->Serialise(b);
}

}  // namespace

void CRoom::Serialise(IValueBuffer* b)
{
    if (physicsEnabled) ShowError("ERROR: game_save unavailable for rooms using physics", true);
    WriteText(b, caption);
    WriteS32(b, width);
    WriteS32(b, height);
    WriteS32(b, speed);
    WriteS32(b, persistent);
    WriteU32(b, uint32_t(colour));
    WriteS32(b, showColour);
    WriteText(b, creationCodeText);
    for (const CRoomBackground& g : backgrounds) WriteBackground(b, g);
    WriteS32(b, viewsEnabled);
    for (const CRoomView& v : views) WriteView(b, v);
    WriteS32(b, tileCount);
    for (int32_t i = 0; i < tileCount; ++i) WriteTile(b, tiles[i]);
    WriteS32(b, layerCount);
    for (CLayer* layer = layerHead; layer != nullptr; layer = layer->next) CLayerManager::WriteLayer(b, layer);
    WriteInstances(b, activeHead, activeCount);
    WriteInstances(b, deactivatedHead, deactivatedCount);
}

void CRoom::Deserialise(IValueBuffer* b, bool isCurrentRoom)
{
    MemoryManager::Free(caption);
    caption = ReadText(b);
    width = ReadS32(b);
    height = ReadS32(b);
    speed = ReadS32(b);
    persistent = ReadS32AsBool(b);
    colour = int32_t(ReadU32(b));
    showColour = ReadS32AsBool(b);
    MemoryManager::Free(creationCodeText);
    creationCodeText = ReadText(b);
    for (CRoomBackground& g : backgrounds) ReadBackground(b, g);
    viewsEnabled = ReadS32AsBool(b);
    for (CRoomView& v : views) ReadView(b, v);

    // Saved tiles keep their ids; the tile id counter ends where it was.
    const int32_t tiles = ReadS32(b);
    for (int32_t i = 0; i < tiles; ++i) {
        CRoomTile tile{};
        ReadTile(b, tile);
        const int32_t index = InsertTile(tile);
        this->tiles[index].id = tile.id;
        Room_SetLastTileID(g_RoomLastTileId - 1);
    }

    const int32_t layers = ReadS32(b);
    for (int32_t i = 0; i < layers; ++i) CLayerManager::ReadLayer(this, b);

    // Each instance goes to the list its flag names, bound to its object when active: a save
    // made while an activation or a deactivation was pending holds it in the list it was
    // leaving. As the activation pass would, the active-list ones that were being deactivated
    // follow the saved deactivated ones (chained through their links until then).
    CInstance* leavingHead = nullptr;
    CInstance* leavingTail = nullptr;
    for (int32_t list = 0; list < 2; ++list) {
        const int32_t count = ReadS32(b);
        for (int32_t i = 0; i < count; ++i) {
            auto* inst = new CInstance(0, 0, 0, -1, false);
            inst->Deserialise(b, isCurrentRoom);
            if (!inst->i_deactivated) {
                AddToActiveList(inst);
            } else if (list == 1) {
                AppendDeactivated(inst);
            } else {
                (leavingTail ? leavingTail->i_next : leavingHead) = inst;
                leavingTail = inst;
            }
            if (isCurrentRoom) {
                Instance_AddToIdMap(inst);
                CLayerManager::AddInstance(this, inst);
            }
        }
    }
    for (CInstance* inst = leavingHead; inst != nullptr;) {
        CInstance* next = inst->i_next;
        AppendDeactivated(inst);
        inst = next;
    }
}

// A version-2 room's content: its layers drawn deepest first, each with its shader and its
// begin and end scripts around its elements, and draw events run over the layers in drawing
// order (with the shortcut to a single instance's layer).
//
// Game code run by these walks may make layers and instances and move them at once: an
// instance whose depth changes goes to the first end of another layer, (de)activation moves an
// element to an end of its layer, layer_depth moves a layer. Each walk ends all the same and
// visits what it meets once (instance_walk.h): every layer and every instance present at its
// start once, one made during such a visit once when the walk reaches it, and nothing made
// during the visit of a made one.
#include "world/rooms/room_draw.h"

#include "render/threed/d3d_state.h"
#include "render/state/graphics_frame.h"
#include "world/layers/layer_draw.h"
#include "render/draw/screen_clear.h"
#include "render/shaders/shader_table.h"
#include "render/backend/vertex_batch.h"
#include "render/state/window_mapping.h"
#include "script/value.h"
#include "vm/code/script.h"
#include "vm/variables/variables.h"
#include "world/events/event_list.h"
#include "world/events/instance_walk.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/layers/layer_manager.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"

namespace {

void SelectShader(const CLayer* layer)
{
    if (layer->shader == -1 || !Shader_Exists(layer->shader))
        return;
    Shader_SetByIndex(layer->shader);
}

void ResetShader(const CLayer* layer)
{
    if (layer->shader == -1)
        return;
    Shader_Reset();
}

// Walks the room's layers deepest first; the walk survives game code that adds or removes
// layers (a layer that left the room meanwhile ends it).
template <typename Visit>
void EachVisibleLayer(CRoom* room, Visit visit)
{
    InstanceWalk walk;
    for (CLayer* layer = room->layerTail; layer != nullptr;) {
        CLayer* next = layer->prev;
        const int32_t nextId = next ? next->id : -1;
        const uint32_t stamp = g_Layers.structureStamp;
        if (layer->visible)
            walk.VisitOnce(layer->madeStamp, &layer->walkVisit, [&] { visit(layer); });
        layer = Layer_NextLayerAfterCode(room, next, nextId, stamp);
    }
}

// The instances of one walk over the layers, each met once.
template <typename Run>
void VisitInstance(InstanceWalk& walk, CInstance* instance, Run&& visit)
{
    walk.VisitOnce(instance->i_creationstamp, &instance->i_walkvisit, visit);
}

void DrawInstanceOnce(CInstance* instance, void* walk)
{
    VisitInstance(*static_cast<InstanceWalk*>(walk), instance, [&] { Room_DrawInstance(instance); });
}

struct EventWalk {
    int32_t type, subtype;
    bool clearFirst;
    bool cleared;
    InstanceWalk instances;
};

bool Performs(const CInstance* i, const EventWalk& w)
{
    return !i->i_marked && i->i_visible && i->i_object && i->i_object->HasInheritedEvent(w.type, w.subtype);
}

void Perform(CInstance* instance, EventWalk& w)
{
    if (w.clearFirst && !w.cleared) {
        GR_Draw_Clear(0xFF000000u | GR_Window_GetColour());
        w.cleared = true;
    }
    PerformEvent(instance, instance, instance->i_objindex, w.type, w.subtype);
}

// One layer for a draw event: shader, begin script, the event on its instances up to the
// first deactivated one, end script.
void EventOnLayer(CRoom* room, CLayer* layer, EventWalk& w, CInstance* only)
{
    SelectShader(layer);
    RunLayerScript(layer->id, layer->beginScript, w.type, w.subtype);
    if (only) {
        if (!only->i_deactivated && Performs(only, w))
            Perform(only, w);
    } else {
        for (CLayerElement* e = layer->first; e != nullptr;) {
            CLayerElement* next = e->next;
            const int32_t nextId = next ? next->id : -1;
            const uint32_t stamp = g_Layers.structureStamp;
            if (e->type == kLayerElementInstance) {
                CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
                if (instance && instance->i_deactivated)
                    break;
                if (instance && Performs(instance, w))
                    VisitInstance(w.instances, instance, [&] { Perform(instance, w); });
            }
            e = Layer_NextAfterCode(room, layer, next, nextId, stamp);
        }
    }
    RunLayerScript(layer->id, layer->endScript, w.type, w.subtype);
    ResetShader(layer);
}

}  // namespace

void RunLayerScript(int32_t layerId, int32_t script, int32_t type, int32_t subtype)
{
    if (script == -1)
        return;
    QNObjectBase* self = g_GameHeader.objectGlobals ? static_cast<QNObjectBase*>(Variable_GlobalObject())
                                                    : static_cast<QNObjectBase*>(CLayerManager::LayerScriptInstance());
    if (!self)
        return;
    const int32_t object = Current_Event_Object, savedType = Current_Event_Type, number = Current_Event_Number;
    Current_Event_Object = layerId;
    Current_Event_Type = type;
    Current_Event_Number = subtype;
    ScriptValue result;
    SetReal(result, 0);
    Script_Perform(script, self, self, 0, &result, nullptr);
    if (ValueNeedsFree(result))
        FreeValue(&result);
    Current_Event_Object = object;
    Current_Event_Type = savedType;
    Current_Event_Number = number;
}

void DrawLayers(CRoom* room, const CullRect& cull)
{
    InstanceWalk instances;
    const LayerInstanceDraw draw = {DrawInstanceOnce, &instances};
    EachVisibleLayer(room, [&](CLayer* layer) {
        GR_D3D_SetDepth(float(g_Layers.forceDepth ? g_Layers.forcedDepth : layer->depth));
        SelectShader(layer);
        RunLayerScript(layer->id, layer->beginScript, kEventDraw, kDrawNormal);
        LayerDraw_Elements(room, layer, cull, draw);
        RunLayerScript(layer->id, layer->endScript, kEventDraw, kDrawNormal);
        ResetShader(layer);
    });
    Graphics_Flush();
}

bool Room_PerformLayerDrawEvent(CRoom* room, int32_t type, int32_t subtype, bool clearFirst, bool shortcut)
{
    EventWalk w{type, subtype, clearFirst, false, {}};
    if (shortcut && !CLayerManager::LayerScriptInstance()) {
        const int32_t count = EventList_Count(type, subtype);
        const int32_t* objects = EventList_Objects(type, subtype);
        int32_t instances = 0;
        for (int32_t k = 0; k < count; ++k)
            if (CObjectDef* o = Object_Data(objects[k]))
                instances += o->directInstances.Count();
        if (instances == 0)
            return false;
        if (count == 1 && instances == 1) {
            CObjectDef* o = Object_Data(objects[0]);
            CInstance* only = o && o->directInstances.First() ? o->directInstances.First()->item : nullptr;
            CLayer* layer = only ? CLayerManager::GetLayerFromID(room, only->i_layerid) : nullptr;
            if (layer) {
                if (layer->visible)
                    EventOnLayer(room, layer, w, only);
                return w.cleared;
            }
        }
    }
    EachVisibleLayer(room, [&](CLayer* layer) { EventOnLayer(room, layer, w, nullptr); });
    return w.cleared;
}

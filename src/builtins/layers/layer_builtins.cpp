// The general layer built-ins (layers as a whole, the target room, elements by id, the forced
// draw depth) and the registrar of every layer family.
#include <vector>

#include "builtins/layers/layer_support.h"
#include "vm/calls/result_arrays.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/instances/object.h"
#include "world/run/run_commands.h"

namespace {

using Args = ScriptValue*;

// ---- finding ----

void F_GetId(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The result is set to the failure value first, so each early return below already leaves a
    // valid answer. Most built-ins here follow this pattern.
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_get_id() - wrong number of arguments"))
        return;
    // Looks up by name alone, where the other built-ins resolve their layer through LayerArg.
    CLayer* layer = CLayerManager::GetLayerFromName(CLayerManager::GetTargetRoom(), GetArgString(args, 0));
    if (layer != nullptr)
        SetReal(*r, layer->id);
}

void F_GetIdAtDepth(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The result is an array on every path, including a wrong argument count, a missing room and
    // no match, so a script can index it without testing its type. Two layers at depth 100 with
    // ids 3 and 7 give [3, 7], in the order of the room's layer list; no match gives [-1].
    std::vector<double> ids;
    if (argc == 1) {
        const int32_t depth = GetArgInt32(args, 0);
        // Dynamic layers are left out, as in layer_get_all, so a depth that only a dynamic layer
        // has counts as not found.
        if (CRoom* room = CLayerManager::GetTargetRoom())
            for (CLayer* l = room->layerHead; l != nullptr; l = l->next)
                if (!l->dynamic && l->depth == depth)
                    ids.push_back(l->id);
    } else {
        ShowError("layer_get_id_at_depth() - takes a single argument", false);
    }
    // Keeps the array from being empty: element 0 can always be read, and -1 there means no layer.
    if (ids.empty())
        ids.push_back(-1);
    SetResultRealArray(r, int32_t(ids.size()), ids.data());
}

// A getter of a layer field: (layer) -> value, -1 when missing (with the debug line, if any).
template <typename Get>
void LayerGetter(ScriptValue* r, int argc, Args args, const char* countMessage, const char* missing, Get get)
{
    // Covers both failures, the wrong count and the missing layer. A field that really holds -1
    // gives the same answer, so layer_exists is the way to tell the two apart.
    SetReal(*r, -1);
    if (!CountIs(argc, 1, countMessage))
        return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        // A null text means that this getter stays silent about a missing layer; the macro-made
        // getters pass null, layer_get_depth passes a line.
        if (missing != nullptr)
            Debug(missing);
        return;
    }
    // The layer is known to exist here, so the lambdas passed as get can read its fields without a
    // test of their own.
    SetReal(*r, get(layer));
}

// A setter: (layer, value) -> -1.
template <typename Set>
void LayerSetter(ScriptValue* r, int argc, Args args, const char* countMessage, const char* missing, Set set)
{
    // Nothing later overwrites this, so a setter returns -1 on success as well as on failure.
    SetReal(*r, -1);
    if (!CountIs(argc, 2, countMessage))
        return;
    // The layer is looked up before the new value is read; set then takes that value from args[1],
    // which the count check has shown to be there.
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        if (missing != nullptr)
            Debug(missing);
        return;
    }
    set(layer, args);
}

void F_GetDepth(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The depth is an int32, which a double holds exactly.
    LayerGetter(r, argc, args, "layer_get_depth() - wrong number of arguments",
                "layer_get_depth() - layer not found in current room\n", [](CLayer* l) { return double(l->depth); });
}

void F_Create(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    // Tests for a minimum instead of using CountIs, because the name is optional.
    if (argc < 1) {
        ShowError("layer_create() - must have at least 1 argument", false);
        return;
    }
    CRoom* room = CLayerManager::GetTargetRoom();
    if (room == nullptr)
        return;   // no room to hold the layer
    const int32_t depth = GetArgInt32(args, 0);
    // With one argument the name is passed on as null, not as an empty string, so CreateLayer can
    // tell that none was given.
    const char* name = argc > 1 ? GetArgString(args, 1) : nullptr;
    // If no layer could be made, the -1 from the top stands.
    if (CLayer* layer = CLayerManager::CreateLayer(room, depth, name))
        SetReal(*r, layer->id);
}

void F_Destroy(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The result stays -1 even when the layer was destroyed, so a script cannot read success from
    // it.
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_destroy() - wrong number of arguments"))
        return;
    // The room is fetched once and used for both the lookup and the removal, so the id is resolved
    // in the same room that found the layer.
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Debug("layer_destroy() - layer not found in current room\n");
        return;
    }
    CLayerManager::DestroyLayer(room, layer->id);
}

void F_DestroyInstances(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_destroy_instances() - takes one argument"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Debug("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // Destroy events may change the layer: the instance elements present now are removed by id.
    std::vector<int32_t> ids;
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->type == kLayerElementInstance)
            ids.push_back(e->id);
    // Works from the saved ids alone: neither the layer nor an element pointer is touched again
    // once removal has begun, since both may be gone by then. The elements of other types stay on
    // the layer.
    for (int32_t id : ids)
        CLayerManager::RemoveElement(room, id, false, true);
}

void F_AddInstance(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "layer_add_instance() - wrong number of arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        ShowError("layer_add_instance() - could not find specified layer in current room", false);
        return;
    }
    const int32_t id = GetArgInt32(args, 1);
    // In the current room the instances are live objects, so the move goes through the CInstance
    // and its layer fields. In another room there is just an element carrying an id, handled
    // further down.
    if (room == g_CurrentRoom) {
        CInstance* instance = Instance_Find(id);
        if (instance == nullptr) {
            ShowError("layer_add_instance() - could not find specified instance", false);
            return;
        }
        // The instance has to leave its old layer before it joins the new one, or two layers would
        // list it.
        if (instance->i_onlayer) {
            if (CLayer* old = CLayerManager::GetLayerFromID(room, instance->i_layerid)) {
                CLayerManager::RemoveInstanceFromLayer(room, old, instance);
            } else {
                // The instance says it is on a layer, but the room has no layer of that id. There
                // is nothing to remove it from, so the two fields are reset by hand to the state
                // of an instance without a layer.
                instance->i_onlayer = false;
                instance->i_layerid = -1;
            }
        }
        CLayerManager::AddInstanceToLayer(room, layer, instance);
        return;
    }
    // A stored room: only the id is placed.
    if (CLayerElement** held = room->instanceMap.Find(id)) {
        if (CLayer* old = (*held)->layer)
            CLayerManager::RemoveInstanceIdFromLayer(room, old, id);
    }
    // The id is filled in before linking, so the element already carries it when LinkNewElement
    // takes it over. Its instance pointer is not set here, which is why loops over instance
    // elements test that pointer for null.
    if (CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement()) {
        e->instanceId = id;
        CLayerManager::LinkNewElement(room, layer, e);
    }
}

void F_HasInstance(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // "No" is answered with -1 here, not with 0 as in layer_exists; only a found instance gives 1.
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "layer_has_instance() - wrong number of arguments"))
        return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        Debug("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t value = GetArgInt32(args, 1);
    // One argument serves for two kinds of number: above 99999 it is an instance id, otherwise an
    // object index. So 100000 asks for that one instance, while 99999 or 5 asks for any instance
    // of that object.
    if (value > 99999) {
        CInstance* instance = Instance_Find(value);
        if (instance == nullptr) {
            Debug("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // Both fields are needed: the layer id counts only while i_onlayer is set. This reads the
        // instance's own record, with no walk over the layer.
        if (instance->i_onlayer && instance->i_layerid == layer->id)
            SetReal(*r, 1);
        return;
    }
    // For an object index the layer's list is walked up to the first match.
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->type != kLayerElementInstance)
            continue;
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
        // Elements that hold just an id have no instance to take an object from, so they cannot
        // match.
        if (instance == nullptr)
            continue;
        CObjectDef* object = Object_Data(instance->i_objindex);
        // A child object counts as its parent: with 5 the parent of 8, asking for 5 finds an
        // instance of 8, but asking for 8 does not find an instance of 5. The null test lets an
        // exact index match still count when the object's data cannot be found.
        if (instance->i_objindex == value || (object != nullptr && object->IsDescendantOf(value))) {
            SetReal(*r, 1);
            return;
        }
    }
}

void F_SetVisible(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    LayerSetter(r, argc, args, "layer_set_visible() - wrong number of arguments",
                "layer_set_visible() - could not find specified layer in current room\n",
                [](CLayer* l, Args a) { l->visible = GetArgBool(a, 1); });
}

void F_GetVisible(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // Failure gives 0 here, not -1, so a missing layer reads as an invisible one. That is why this
    // built-in does not go through LayerGetter.
    SetReal(*r, 0);
    if (!CountIs(argc, 1, "layer_get_visible() - wrong number of arguments"))
        return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        Debug("layer_get_visible() - could not find specified layer in current room\n");
        return;
    }
    SetReal(*r, layer->visible ? 1 : 0);
}

void F_Exists(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, 0);
    if (!CountIs(argc, 1, "layer_exists() - wrong number of arguments"))
        return;
    // A missing layer is an ordinary answer to this question, so no debug line is written for it.
    SetReal(*r, LayerArg(CLayerManager::GetTargetRoom(), args, 0) != nullptr ? 1 : 0);
}

// Makes a whole built-in around LayerSetter. The body is a braced block that becomes the lambda's
// own body, so it has to use the names l and a. A comma in it must sit inside parentheses, since
// braces do not stop the preprocessor from splitting arguments there. The script name must be a
// string literal, because it is joined to the message text at compile time.
#define LAYER_SETTER(fn, script, body)                                                                               \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)                                           \
    {                                                                                                               \
        LayerSetter(r, argc, args, script "() - wrong number of arguments", nullptr, [](CLayer* l, Args a) body);   \
    }
// The field is pasted after l->, so a plain member name is expected. The cast gives every getter
// the same return type, whether the field is an integer or a float.
#define LAYER_GETTER(fn, script, field)                                                                              \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)                                           \
    {                                                                                                               \
        LayerGetter(r, argc, args, script "() - wrong number of arguments", nullptr,                               \
                    [](CLayer* l) { return double(l->field); });                                                   \
    }

// These built-ins pass no text for a missing layer, so they fail silently with -1. The two script
// setters do more than store: any number but -1 also calls EnsureLayerScriptInstance, while -1
// only stores the value.
LAYER_SETTER(F_X, "layer_x", { l->x = GetArgFloat(a, 1); })
LAYER_SETTER(F_Y, "layer_y", { l->y = GetArgFloat(a, 1); })
LAYER_GETTER(F_GetX, "layer_get_x", x)
LAYER_GETTER(F_GetY, "layer_get_y", y)
LAYER_SETTER(F_HSpeed, "layer_hspeed", { l->hspeed = GetArgFloat(a, 1); })
LAYER_SETTER(F_VSpeed, "layer_vspeed", { l->vspeed = GetArgFloat(a, 1); })
LAYER_GETTER(F_GetHSpeed, "layer_get_hspeed", hspeed)
LAYER_GETTER(F_GetVSpeed, "layer_get_vspeed", vspeed)
LAYER_SETTER(F_ScriptBegin, "layer_script_begin", {
    l->beginScript = GetArgInt32(a, 1);
    if (l->beginScript != -1)
        CLayerManager::EnsureLayerScriptInstance();
})
LAYER_SETTER(F_ScriptEnd, "layer_script_end", {
    l->endScript = GetArgInt32(a, 1);
    if (l->endScript != -1)
        CLayerManager::EnsureLayerScriptInstance();
})
LAYER_SETTER(F_Shader, "layer_shader", { l->shader = GetArgInt32(a, 1); })
LAYER_GETTER(F_GetScriptBegin, "layer_get_script_begin", beginScript)
LAYER_GETTER(F_GetScriptEnd, "layer_get_script_end", endScript)
LAYER_GETTER(F_GetShader, "layer_get_shader", shader)

// ---- target room ----

void F_SetTargetRoom(ScriptValue*, CInstance*, CInstance*, int argc, Args args)
{
    // The room number goes into shared state, not into one call's arguments: later layer calls are
    // affected too, until it is changed again. Without an argument the setting is left as it is.
    if (argc >= 1)
        g_Layers.targetRoom = GetArgInt32(args, 0);
}

void F_GetTargetRoom(ScriptValue* r, CInstance*, CInstance*, int, Args) { SetReal(*r, g_Layers.targetRoom); }

// -1 stands for no target chosen; layer_get_target_room reports it as it is.
void F_ResetTargetRoom(ScriptValue*, CInstance*, CInstance*, int, Args) { g_Layers.targetRoom = -1; }

// ---- lists, names, depth ----

void F_GetAll(ScriptValue* r, CInstance*, CInstance*, int argc, Args)
{
    // This -1 is for a call with arguments only. A missing room gives an empty array instead,
    // unlike layer_get_id_at_depth, which puts -1 into its array.
    SetReal(*r, -1);
    if (argc != 0) {
        ShowError("layer_get_all() - doesn't take any arguments", false);
        return;
    }
    std::vector<double> ids;
    if (CRoom* room = CLayerManager::GetTargetRoom())
        for (CLayer* l = room->layerHead; l != nullptr; l = l->next)
            if (!l->dynamic)
                ids.push_back(l->id);
    SetResultRealArray(r, int32_t(ids.size()), ids.data());
}

void F_GetAllElements(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_get_all_elements() - takes one argument"))
        return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        Debug("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    // Two limits apply, the end of the list and the layer's own count, and the walk stops at
    // whichever comes first. The array is therefore never longer than elementCount.
    for (CLayerElement* e = layer->first; e != nullptr && int32_t(ids.size()) < layer->elementCount; e = e->next)
        ids.push_back(e->id);
    SetResultRealArray(r, int32_t(ids.size()), ids.data());
}

void F_GetName(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_get_name() - takes a layer name or ID"))
        return;
    // A found layer without a name gives an empty string, so the number -1 is left to mean that
    // the layer was not found.
    if (CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0))
        SetValueString(r, layer->name != nullptr ? layer->name : "");
}

void F_Depth(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "layer_depth() - wrong number of parameters"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Debug("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = GetArgInt32(args, 1);
    // An unchanged depth ends here, which spares the relayering and keeps the instances out of the
    // list of depth changes.
    if (depth == layer->depth)
        return;
    // The layer moves first; its instances are then brought to the same depth, since each keeps a
    // depth of its own in i_depth.
    CLayerManager::SetLayerDepth(room, layer, depth);
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->type != kLayerElementInstance)
            continue;
        // Elements that hold an id only, as placed in a stored room, have no instance to update.
        if (CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance) {
            instance->i_depth = float(depth);
            // Writing i_depth is not enough: the instance is also entered in g_DepthChanges, and
            // AddUnique keeps repeated changes from entering it twice.
            g_DepthChanges.AddUnique(instance);
        }
    }
}

// ---- elements by id ----

// The element an id argument names, reporting the room or element missing (prefix names the
// built-in); null when either is.
CLayerElement* ElementOrReport(CRoom* room, Args args, const char* roomMissing, const char* elementMissing)
{
    // The room is tested before the lookup, so GetElementFromID gets a real room and the two
    // failures are reported by different lines.
    if (room == nullptr) {
        Debug(roomMissing);
        return nullptr;
    }
    CLayerElement* e = CLayerManager::GetElementFromID(room, GetArgInt32(args, 0));
    if (e == nullptr)
        Debug(elementMissing);
    return e;
}

void F_GetElementLayer(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_get_element_layer() - takes a single parameter"))
        return;
    CLayerElement* e = ElementOrReport(CLayerManager::GetTargetRoom(), args,
                                       "layer_get_element_layer() - room is invalid\n",
                                       "layer_get_element_layer() - can't find specified element\n");
    if (e == nullptr)
        return;
    // An element can be found by id and still have no layer; without this test the id read below
    // would go through a null pointer.
    if (e->layer == nullptr) {
        Debug("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    SetReal(*r, e->layer->id);
}

void F_GetElementType(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_get_element_type() - takes a single parameter"))
        return;
    // The script gets the element's type number directly, the same values as the kLayerElement
    // constants.
    if (CLayerElement* e = ElementOrReport(CLayerManager::GetTargetRoom(), args,
                                           "layer_get_element_type() - room is invalid\n",
                                           "layer_get_element_type() - can't find specified element\n"))
        SetReal(*r, e->type);
}

void F_ElementMove(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "layer_element_move() - takes two parameters"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayerElement* e = ElementOrReport(room, args, "layer_element_move() - room is invalid\n",
                                       "layer_element_move() - can't find specified element\n");
    if (e == nullptr)
        return;
    // The target is looked up by id only, so a layer name does not work as the second argument. It
    // is searched in the room that holds the element, so a move stays within one room.
    CLayer* target = CLayerManager::GetLayerFromID(room, GetArgInt32(args, 1));
    if (target == nullptr) {
        Debug("layer_element_move() - can't find target layer\n");
        return;
    }
    CLayerManager::MoveElement(room, e, target);
}

// ---- forced draw depth ----

void F_ForceDrawDepth(ScriptValue*, CInstance*, CInstance*, int argc, Args args)
{
    if (!CountIs(argc, 2, "layer_force_draw_depth() - takes two parameters"))
        return;
    // Both values are stored on each call, even when forcing is turned off. After a call with
    // (false, 50), layer_is_draw_depth_forced gives 0 while layer_get_forced_depth still gives 50.
    g_Layers.forceDepth = GetArgBool(args, 0);
    g_Layers.forcedDepth = GetArgInt32(args, 1);
}

void F_IsDrawDepthForced(ScriptValue* r, CInstance*, CInstance*, int, Args)
{
    SetReal(*r, g_Layers.forceDepth ? 1 : 0);
}

void F_GetForcedDepth(ScriptValue* r, CInstance*, CInstance*, int, Args) { SetReal(*r, g_Layers.forcedDepth); }

}  // namespace

// Ties each script name to its handler. A new general built-in needs its line here, or scripts
// cannot reach it by name.
void LayerFns_RegisterGeneral()
{
    Function_Add("layer_get_id", F_GetId, 1, 1);
    Function_Add("layer_get_id_at_depth", F_GetIdAtDepth, 1, 1);
    Function_Add("layer_get_depth", F_GetDepth, 1, 1);
    Function_Add("layer_create", F_Create, 2, 1);
    Function_Add("layer_destroy", F_Destroy, 1, 1);
    Function_Add("layer_destroy_instances", F_DestroyInstances, 1, 1);
    Function_Add("layer_add_instance", F_AddInstance, 2, 1);
    Function_Add("layer_has_instance", F_HasInstance, 2, 1);
    Function_Add("layer_set_visible", F_SetVisible, 2, 1);
    Function_Add("layer_get_visible", F_GetVisible, 1, 1);
    Function_Add("layer_exists", F_Exists, 1, 1);
    Function_Add("layer_x", F_X, 2, 1);
    Function_Add("layer_y", F_Y, 2, 1);
    Function_Add("layer_get_x", F_GetX, 1, 1);
    Function_Add("layer_get_y", F_GetY, 1, 1);
    Function_Add("layer_hspeed", F_HSpeed, 2, 1);
    Function_Add("layer_vspeed", F_VSpeed, 2, 1);
    Function_Add("layer_get_hspeed", F_GetHSpeed, 1, 1);
    Function_Add("layer_get_vspeed", F_GetVSpeed, 1, 1);
    Function_Add("layer_script_begin", F_ScriptBegin, 2, 1);
    Function_Add("layer_script_end", F_ScriptEnd, 2, 1);
    Function_Add("layer_shader", F_Shader, 2, 1);
    Function_Add("layer_get_script_begin", F_GetScriptBegin, 1, 1);
    Function_Add("layer_get_script_end", F_GetScriptEnd, 1, 1);
    Function_Add("layer_get_shader", F_GetShader, 1, 1);
    Function_Add("layer_set_target_room", F_SetTargetRoom, 1, 1);
    Function_Add("layer_get_target_room", F_GetTargetRoom, 0, 1);
    Function_Add("layer_reset_target_room", F_ResetTargetRoom, 0, 1);
    Function_Add("layer_get_all", F_GetAll, 0, 1);
    Function_Add("layer_get_all_elements", F_GetAllElements, 1, 1);
    Function_Add("layer_get_name", F_GetName, 1, 1);
    Function_Add("layer_depth", F_Depth, 2, 1);
    Function_Add("layer_get_element_layer", F_GetElementLayer, 1, 1);
    Function_Add("layer_get_element_type", F_GetElementType, 1, 1);
    Function_Add("layer_element_move", F_ElementMove, 2, 1);
    Function_Add("layer_force_draw_depth", F_ForceDrawDepth, 2, 1);
    Function_Add("layer_is_draw_depth_forced", F_IsDrawDepthForced, 0, 1);
    Function_Add("layer_get_forced_depth", F_GetForcedDepth, 0, 1);
}

// The single entry point for the layer built-ins: it runs the seven family registrars in turn. The
// background and sprite ones stand beside their handlers in layer_element_builtins.cpp.
void Function_Layer_Init()
{
    LayerFns_RegisterGeneral();
    LayerFns_RegisterBackgrounds();
    LayerFns_RegisterSprites();
    LayerFns_RegisterActivation();
    LayerFns_RegisterTilemaps();
    LayerFns_RegisterTileData();
    LayerFns_RegisterLegacyTiles();
}

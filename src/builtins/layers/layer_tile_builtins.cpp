// Legacy tile elements (layer_tile_*), the instance behind an instance element, and the
// activation of every instance of one layer.
#include <cmath>

#include "builtins/layers/layer_support.h"
#include "vm/calls/result_arrays.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"

namespace {

using Args = ScriptValue*;

// The type check in ElementArg makes the cast to CLayerTileElement valid: an id that belongs to a
// sprite or instance element yields null, just like an unknown id. Callers therefore need one null
// test only.
CLayerTileElement* Tile(Args args)
{
    return ElementArg<CLayerTileElement>(CLayerManager::GetTargetRoom(), args, 0, kLayerElementTile);
}

// With one argument, an element of any type counts as existing. With two, the id must name a tile
// element whose owner is the layer given first, so a tile on another layer gives 0.
void F_Exists(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, 0);
    CRoom* room = CLayerManager::GetTargetRoom();
    if (argc == 1) {
        SetReal(*r, CLayerManager::GetElementFromID(room, GetArgInt32(args, 0)) != nullptr ? 1 : 0);
        return;
    }
    if (argc != 2) {
        ShowError("layer_tile_exists() - takes one or two parameters", false);
        return;
    }
    // LayerArg may return null for an unknown name or id, and the test below needs both pointers
    // before it reads e->layer.
    CLayer* layer = LayerArg(room, args, 0);
    CLayerElement* e = CLayerManager::GetElementFromID(room, GetArgInt32(args, 1));
    SetReal(*r, layer != nullptr && e != nullptr && e->layer == layer && e->type == kLayerElementTile ? 1 : 0);
}

// Arguments are layer, x, y, sprite, left, top, width and height. The result is the value
// AddElement returns, or -1 when the count is wrong, the layer is not found or no element can be
// had.
void F_Create(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 8, "layer_tile_create() - wrong number of arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Debug("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // The element is taken only after the layer has been found, so the early return above leaves
    // nothing to give back.
    CLayerTileElement* t = CLayerManager::GetNewTileElement();
    if (t == nullptr)
        return;
    t->sprite = GetArgInt32(args, 3);
    t->x = GetArgFloat(args, 1);
    t->y = GetArgFloat(args, 2);
    t->left = GetArgInt32(args, 4);
    t->top = GetArgInt32(args, 5);
    t->width = GetArgInt32(args, 6);
    t->height = GetArgInt32(args, 7);
    // Every field is filled before AddElement, because a target room that is the running room
    // builds the element at once. Scales, blend and alpha are not set here and keep what
    // GetNewTileElement gave them.
    t->visible = true;
    SetReal(*r, CLayerManager::AddElement(room, layer, t, TargetIsRunning(room)));
}

// The result is -1 whether or not the id named an element, so a script cannot read success from
// it.
void F_Destroy(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_tile_destroy() - wrong number of arguments"))
        return;
    CLayerManager::RemoveElement(CLayerManager::GetTargetRoom(), GetArgInt32(args, 0), true, false);
}

// Changes the source rectangle in place as left, top, width and height. The values are stored as
// given, without a check against the sprite's size, and the result is -1 on success too.
void F_Region(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 5, "layer_tile_region() - wrong number of arguments"))
        return;
    if (CLayerTileElement* t = Tile(args)) {
        t->left = GetArgInt32(args, 1);
        t->top = GetArgInt32(args, 2);
        t->width = GetArgInt32(args, 3);
        t->height = GetArgInt32(args, 4);
    }
}

// A found tile replaces the -1 with a four-entry array in the order left, top, width, height. A
// script can tell failure by getting a number instead of an array.
void F_GetRegion(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_tile_get_region() - wrong number of arguments"))
        return;
    if (CLayerTileElement* t = Tile(args)) {
        const double region[4] = {double(t->left), double(t->top), double(t->width), double(t->height)};
        SetResultRealArray(r, 4, region);
    }
}

// A float truncated into an unsigned 32-bit blend: 4294967295 reads as 4294967296 in single
// precision and still means every bit set; negative values wrap.
uint32_t BlendOf(float value)
{
    // NaN and the infinities have no integer value, and converting them would be undefined, so
    // they become 0 before any range test.
    if (!std::isfinite(value))
        return 0;
    if (value >= 4294967295.0f)
        return 0xFFFFFFFFu;
    // Large negative values stop at the lowest signed 32-bit number, which bounds the conversion
    // below from underneath as the previous test does from above.
    if (value <= -2147483648.0f)
        return 0x80000000u;
    // Going through int64_t keeps negative input defined, since a direct cast of a negative float
    // to unsigned is not. For example, -1 becomes 0xFFFFFFFF and 16777215 stays 0x00FFFFFF.
    return uint32_t(int64_t(value));
}

// Defines a two-argument setter that returns -1 in every case, success included. The body is
// pasted after an if and sees the found tile as t and the arguments as a, so it must be a single
// statement without a comma outside parentheses.
#define TILE_SETTER(fn, script, body)                                                                                 \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, 2, "\"" script "\"() - wrong number of arguments"))                                     \
            return;                                                                                                 \
        if (CLayerTileElement* t = Tile(a))                                                                        \
            body;                                                                                                   \
    }
// Defines a one-argument getter with two separate failure results: -1 for a wrong argument count,
// and `missing` when the id names no tile. The value expression is evaluated only with a non-null
// t.
#define TILE_GETTER(fn, script, missing, value)                                                                       \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, 1, "\"" script "\"() - wrong number of arguments"))                                     \
            return;                                                                                                 \
        SetReal(*r, missing);                                                                                       \
        if (CLayerTileElement* t = Tile(a))                                                                        \
            SetReal(*r, value);                                                                                     \
    }

// The missing values differ by field: an unknown id reads as sprite -1, as scale 1, and as 0 for
// blend, alpha, position and visibility. Blend alone goes through BlendOf, because it is stored
// from a float as 32 bits.
TILE_SETTER(F_Change, "layer_tile_change", t->sprite = GetArgInt32(a, 1))
TILE_SETTER(F_XScale, "layer_tile_xscale", t->xscale = GetArgFloat(a, 1))
TILE_SETTER(F_YScale, "layer_tile_yscale", t->yscale = GetArgFloat(a, 1))
TILE_SETTER(F_Blend, "layer_tile_blend", t->blend = BlendOf(GetArgFloat(a, 1)))
TILE_SETTER(F_Alpha, "layer_tile_alpha", t->alpha = GetArgFloat(a, 1))
TILE_SETTER(F_X, "layer_tile_x", t->x = GetArgFloat(a, 1))
TILE_SETTER(F_Y, "layer_tile_y", t->y = GetArgFloat(a, 1))
TILE_SETTER(F_Visible, "layer_tile_visible", t->visible = GetArgFloat(a, 1) != 0.0f)
TILE_GETTER(F_GetSprite, "layer_tile_get_sprite", -1, t->sprite)
TILE_GETTER(F_GetXScale, "layer_tile_get_xscale", 1, t->xscale)
TILE_GETTER(F_GetYScale, "layer_tile_get_yscale", 1, t->yscale)
TILE_GETTER(F_GetBlend, "layer_tile_get_blend", 0, t->blend)
TILE_GETTER(F_GetAlpha, "layer_tile_get_alpha", 0, t->alpha)
TILE_GETTER(F_GetX, "layer_tile_get_x", 0, t->x)
TILE_GETTER(F_GetY, "layer_tile_get_y", 0, t->y)
TILE_GETTER(F_GetVisible, "layer_tile_get_visible", 0, t->visible ? 1 : 0)

void F_InstanceGetInstance(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The -4 stays for a wrong count, an unknown id and an element that is not an instance element
    // alike.
    SetReal(*r, -4);
    if (!CountIs(argc, 1, "layer_instance_get_instance() - wrong number of arguments"))
        return;
    if (auto* e = ElementArg<CLayerInstanceElement>(CLayerManager::GetTargetRoom(), args, 0, kLayerElementInstance))
        SetReal(*r, e->instanceId);
}

// ---- activation of a layer's instances ----

void F_DeactivateLayer(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The result is 0 on every path, including an unknown layer, which is passed over without a
    // report.
    SetReal(*r, 0);
    if (!CountIs(argc, 1, "instance_deactivate_layer() - wrong number of arguments"))
        return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr)
        return;
    // Each change moves its element to the last end, so every element is visited at most once.
    int32_t left = layer->elementCount;
    // The walk relies on deactivated instances lying together at the last end, so the first one
    // met ends it. With active A, B, C the count is 3: A moves behind C, then B, then C, and the
    // count reaches 0 before A would come round again.
    for (CLayerElement* e = layer->first; e != nullptr && left-- > 0;) {
        // The neighbour is read before SetDeactivated relinks the element; afterwards e->next
        // would belong to its new place.
        CLayerElement* next = e->next;
        CInstance* instance =
            e->type == kLayerElementInstance ? static_cast<CLayerInstanceElement*>(e)->instance : nullptr;
        // Elements of other types, and instance elements without an instance, are stepped over.
        // They use up one of the count but do not end the walk.
        if (instance != nullptr) {
            if (instance->i_deactivated)
                break;
            g_ActivationChanges.AddUnique(instance);
            instance->SetDeactivated(true);
        }
        e = next;
    }
}

// Mirror of F_DeactivateLayer: it starts at the last end, where the deactivated instances are, and
// stops at the first active one, so the active part of the list is not walked.
void F_ActivateLayer(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, 0);
    if (!CountIs(argc, 1, "instance_activate_layer() - wrong number of arguments"))
        return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr)
        return;
    // The count is taken once up front and bounds the loop even though the list is relinked while
    // it is being walked.
    int32_t left = layer->elementCount;
    for (CLayerElement* e = layer->last; e != nullptr && left-- > 0;) {
        // Read before SetDeactivated for the same reason as next in the other direction: the
        // change may move the element.
        CLayerElement* prev = e->prev;
        CInstance* instance =
            e->type == kLayerElementInstance ? static_cast<CLayerInstanceElement*>(e)->instance : nullptr;
        if (instance != nullptr) {
            if (!instance->i_deactivated)
                break;
            g_ActivationChanges.AddUnique(instance);
            instance->SetDeactivated(false);
        }
        e = prev;
    }
}

}  // namespace

// Both handlers take the layer as their single argument, by name or id.
void LayerFns_RegisterActivation()
{
    Function_Add("instance_activate_layer", F_ActivateLayer, 1, 1);
    Function_Add("instance_deactivate_layer", F_DeactivateLayer, 1, 1);
}

// The first number matches the count each handler checks for itself, so the two must change
// together. The exception is layer_tile_exists, which is entered with 2 while its handler also
// accepts 1.
void LayerFns_RegisterLegacyTiles()
{
    Function_Add("layer_tile_exists", F_Exists, 2, 1);
    Function_Add("layer_tile_create", F_Create, 8, 1);
    Function_Add("layer_tile_destroy", F_Destroy, 1, 1);
    Function_Add("layer_tile_change", F_Change, 2, 1);
    Function_Add("layer_tile_xscale", F_XScale, 2, 1);
    Function_Add("layer_tile_yscale", F_YScale, 2, 1);
    Function_Add("layer_tile_blend", F_Blend, 2, 1);
    Function_Add("layer_tile_alpha", F_Alpha, 2, 1);
    Function_Add("layer_tile_x", F_X, 2, 1);
    Function_Add("layer_tile_y", F_Y, 2, 1);
    Function_Add("layer_tile_region", F_Region, 5, 1);
    Function_Add("layer_tile_visible", F_Visible, 2, 1);
    Function_Add("layer_tile_get_sprite", F_GetSprite, 1, 1);
    Function_Add("layer_tile_get_xscale", F_GetXScale, 1, 1);
    Function_Add("layer_tile_get_yscale", F_GetYScale, 1, 1);
    Function_Add("layer_tile_get_blend", F_GetBlend, 1, 1);
    Function_Add("layer_tile_get_alpha", F_GetAlpha, 1, 1);
    Function_Add("layer_tile_get_x", F_GetX, 1, 1);
    Function_Add("layer_tile_get_y", F_GetY, 1, 1);
    Function_Add("layer_tile_get_region", F_GetRegion, 1, 1);
    Function_Add("layer_tile_get_visible", F_GetVisible, 1, 1);
    Function_Add("layer_instance_get_instance", F_InstanceGetInstance, 1, 1);
}

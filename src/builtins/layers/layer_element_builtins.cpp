// Background and sprite elements: creating, finding, destroying them, and their fields.
#include "builtins/layers/layer_support.h"

namespace {

using Args = ScriptValue*;

// The first element of the layer, in list order, whose name matches; null when none.
CLayerElement* FirstNamed(CLayer* layer, const char* name)
{
    // Takes null for either argument, so callers can pass on the result of a failed layer lookup
    // without testing it themselves.
    if (layer == nullptr || name == nullptr)
        return nullptr;
    // Elements without a name are skipped before the comparison. When several share a name, the
    // one nearest the head of the list wins and the later ones cannot be reached by name.
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
        if (e->name != nullptr && Layer_NameEquals(e->name, name))
            return e;
    return nullptr;
}

// 1 when the layer holds an element of that id and type.
bool LayerHolds(CRoom* room, CLayer* layer, int32_t id, int32_t type)
{
    // Finds the element by its id in the whole room and then compares its layer pointer, so the
    // layer's list need not be walked.
    CLayerElement* e = CLayerManager::GetElementFromID(room, id);
    // All parts must hold: an element of the right type on another layer, or one of another type
    // on this layer, gives false. The null tests come first because e->layer and e->type are read
    // after them.
    return layer != nullptr && e != nullptr && e->layer == layer && e->type == type;
}

void DestroyElement(ScriptValue* r, int argc, Args args, const char* countMessage)
{
    // Stays -1 whether or not an element was removed.
    SetReal(*r, -1);
    if (!CountIs(argc, 1, countMessage))
        return;
    // Backgrounds and sprites are removed in the same way, by id from the target room, so the two
    // destroy built-ins differ only in the text for a wrong argument count.
    CLayerManager::RemoveElement(CLayerManager::GetTargetRoom(), GetArgInt32(args, 0), true, false);
}

// ---- backgrounds ----

void F_BgGetId(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_background_get_id() - wrong number of arguments"))
        return;
    // The argument is resolved to the layer itself because its stored name is needed next,
    // whatever form the script used to point at it.
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    // A layer's background is found by convention: it is the element that bears the layer's own
    // name. A layer without a name therefore gives no background, as FirstNamed returns null for a
    // null name.
    CLayerElement* e = layer ? FirstNamed(layer, layer->name) : nullptr;
    // The type is tested after the search, on the first match alone. If an element of another type
    // bears the name and comes earlier in the list, the answer is -1.
    if (e != nullptr && e->type == kLayerElementBackground)
        SetReal(*r, e->id);
}

void F_BgExists(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The exists built-ins answer 0 for a wrong count, so their result can be used directly as a
    // condition; the others use -1 for that.
    SetReal(*r, 0);
    if (!CountIs(argc, 2, "layer_background_exists() - wrong number of arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    SetReal(*r, LayerHolds(room, LayerArg(room, args, 0), GetArgInt32(args, 1), kLayerElementBackground) ? 1 : 0);
}

void F_BgCreate(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "layer_background_create() - wrong number of arguments"))
        return;
    // The room is kept in a variable because three steps depend on it being the same one: the
    // layer lookup, the running test and the adding of the element.
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Debug("layer_background_create() - could not find specified layer in current room");
        return;
    }
    // The element and its record are two separate allocations: the element goes into the layer's
    // list, the record holds the values the setters and getters below work on.
    CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
    if (e == nullptr)
        return;
    // The record is allocated raw, without a constructor, so the assignment below has to give it
    // its values.
    auto* rec = static_cast<CLayerBackgroundRecord*>(MEMORY_ALLOC_OR_END(sizeof(CLayerBackgroundRecord)));
    // The list is positional: its values must stay in step with the order of the record's members,
    // so a member added in the middle there needs its value in the same place here. Only the third
    // value, the sprite, comes from the script. The rest are fixed starting values that the
    // setters can change afterwards.
    if (rec != nullptr)
        *rec = CLayerBackgroundRecord{true, false, GetArgInt32(args, 1), false, false, 1.0f, 1.0f, false, -1,
                                      1.0f, 0.0f, 1.0f, 0};
    // Can be null when the allocation gave nothing; BgRecord passes that on, and the setters and
    // getters then treat the background as missing.
    e->record = rec;
    // Comes last, so the element already has its record when the room takes it in. The script gets
    // the number that AddElement returns, and passes it to the other background built-ins as the
    // element id.
    SetReal(*r, CLayerManager::AddElement(room, layer, e, TargetIsRunning(room)));
}

void F_BgDestroy(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The element id is the only argument; no layer is needed, because the id is looked up in the
    // target room.
    DestroyElement(r, argc, args, "layer_background_destroy() - wrong number of arguments");
}

// Gives null both for an element that was not found and for one without a record, so the macros
// below need one test for the two cases.
CLayerBackgroundRecord* BgRecord(Args args)
{
    // The template type and the type constant must name the same kind of element, since the
    // pointer that comes back is used as that type without a further test.
    auto* e = ElementArg<CLayerBackgroundElement>(CLayerManager::GetTargetRoom(), args, 0, kLayerElementBackground);
    return e ? e->record : nullptr;
}

// Each use makes a complete built-in. The parameter is called a, not args, because the body is
// written with a and b; b exists only inside the if, so the body does not run for a missing
// background. The body is a single expression, and the macro supplies its semicolon. The result is
// -1 in every case.
#define BG_SETTER(fn, script, body)                                                                                   \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, 2, script "() - wrong number of arguments"))                                            \
            return;                                                                                                 \
        if (CLayerBackgroundRecord* b = BgRecord(a))                                                               \
            body;                                                                                                   \
    }
// There are two different failure values: a wrong argument count gives -1, a missing background
// gives the default passed as missing. For example layer_background_get_xscale gives -1 when
// called without arguments, 1 for an unknown element, and the stored scale otherwise. The value
// expression is evaluated only when b is not null.
#define BG_GETTER(fn, script, missing, value)                                                                         \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, 1, script "() - wrong number of arguments"))                                            \
            return;                                                                                                 \
        SetReal(*r, missing);                                                                                       \
        if (CLayerBackgroundRecord* b = BgRecord(a))                                                               \
            SetReal(*r, value);                                                                                     \
    }

// In the getters the third argument is what a script sees for a missing background. It is chosen
// for each field: 1 for visible and both scales, -1 for the sprite and the index, 0 for the rest.
// So a missing background reads as visible, and only layer_background_exists shows that it is not
// there. The flags are turned into 1 or 0, the other fields are passed as they are.
BG_SETTER(F_BgVisible, "layer_background_visible", b->visible = GetArgBool(a, 1))
BG_SETTER(F_BgSprite, "layer_background_sprite", b->sprite = GetArgInt32(a, 1))
BG_SETTER(F_BgHTiled, "layer_background_htiled", b->htiled = GetArgBool(a, 1))
BG_SETTER(F_BgVTiled, "layer_background_vtiled", b->vtiled = GetArgBool(a, 1))
BG_SETTER(F_BgStretch, "layer_background_stretch", b->stretch = GetArgBool(a, 1))
BG_SETTER(F_BgXScale, "layer_background_xscale", b->xscale = GetArgFloat(a, 1))
BG_SETTER(F_BgYScale, "layer_background_yscale", b->yscale = GetArgFloat(a, 1))
BG_SETTER(F_BgBlend, "layer_background_blend", b->blend = GetArgInt32(a, 1))
BG_SETTER(F_BgAlpha, "layer_background_alpha", b->alpha = GetArgFloat(a, 1))
BG_SETTER(F_BgIndex, "layer_background_index", b->imageIndex = GetArgFloat(a, 1))
BG_SETTER(F_BgSpeed, "layer_background_speed", b->imageSpeed = GetArgFloat(a, 1))
BG_GETTER(F_BgGetVisible, "layer_background_get_visible", 1, b->visible ? 1 : 0)
BG_GETTER(F_BgGetSprite, "layer_background_get_sprite", -1, b->sprite)
BG_GETTER(F_BgGetHTiled, "layer_background_get_htiled", 0, b->htiled ? 1 : 0)
BG_GETTER(F_BgGetVTiled, "layer_background_get_vtiled", 0, b->vtiled ? 1 : 0)
BG_GETTER(F_BgGetStretch, "layer_background_get_stretch", 0, b->stretch ? 1 : 0)
BG_GETTER(F_BgGetXScale, "layer_background_get_xscale", 1, b->xscale)
BG_GETTER(F_BgGetYScale, "layer_background_get_yscale", 1, b->yscale)
BG_GETTER(F_BgGetBlend, "layer_background_get_blend", 0, b->blend)
BG_GETTER(F_BgGetAlpha, "layer_background_get_alpha", 0, b->alpha)
BG_GETTER(F_BgGetIndex, "layer_background_get_index", -1, b->imageIndex)
BG_GETTER(F_BgGetSpeed, "layer_background_get_speed", 0, b->imageSpeed)

// ---- sprites ----

void F_SpGetId(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // Unlike the background lookup, the name comes from the script as the second argument, since
    // one layer can hold many sprites.
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "layer_sprite_get_id() - wrong number of arguments"))
        return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    // The layer is passed on untested; FirstNamed answers null for a null layer.
    CLayerElement* e = FirstNamed(layer, GetArgString(args, 1));
    // As with backgrounds, only the first element with that name is looked at: if it is not a
    // sprite, the answer is -1 even when a sprite of the same name follows.
    if (e != nullptr && e->type == kLayerElementSprite)
        SetReal(*r, e->id);
}

void F_SpExists(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, 0);
    if (!CountIs(argc, 2, "layer_sprite_exists() - wrong number of arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    // The id must belong to a sprite on exactly this layer; a sprite that has been moved to
    // another layer gives 0 here.
    SetReal(*r, LayerHolds(room, LayerArg(room, args, 0), GetArgInt32(args, 1), kLayerElementSprite) ? 1 : 0);
}

void F_SpCreate(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The -1 stands for each way this can fail before the adding: a wrong count, no such layer, or
    // no new element.
    SetReal(*r, -1);
    if (!CountIs(argc, 4, "layer_sprite_create() - wrong number of arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Debug("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // A sprite keeps its values in the element itself, so there is no second allocation as there
    // is for a background.
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    if (e == nullptr)
        return;
    // The script's order is layer, x, y, sprite, so the sprite is argument 3 and the position
    // arguments 1 and 2. The scale, angle, blend and other fields keep what GetNewSpriteElement
    // gave them.
    e->sprite = GetArgInt32(args, 3);
    e->x = GetArgFloat(args, 1);
    e->y = GetArgFloat(args, 2);
    // Position and sprite are set before this call, so the room does not receive a half-filled
    // element.
    SetReal(*r, CLayerManager::AddElement(room, layer, e, TargetIsRunning(room)));
}

void F_SpDestroy(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    DestroyElement(r, argc, args, "layer_sprite_destroy() - wrong number of arguments");
}

// Returns the element itself, where BgRecord returns the record behind it; null means that the id
// does not name a sprite in the target room.
CLayerSpriteElement* Sprite(Args args)
{
    return ElementArg<CLayerSpriteElement>(CLayerManager::GetTargetRoom(), args, 0, kLayerElementSprite);
}

// Built like BG_SETTER, but the body writes through s straight into the element. The script
// argument must be a string literal, because the message text is joined to it at compile time.
#define SP_SETTER(fn, script, body)                                                                                   \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, 2, script "() - wrong number of arguments"))                                            \
            return;                                                                                                 \
        if (CLayerSpriteElement* s = Sprite(a))                                                                    \
            body;                                                                                                   \
    }
// As in BG_GETTER, the result is written up to three times: -1 for a wrong count, then the default
// for a missing sprite, then the real value. The order matters, because each later write replaces
// the one before it.
#define SP_GETTER(fn, script, missing, value)                                                                         \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, 1, script "() - wrong number of arguments"))                                            \
            return;                                                                                                 \
        SetReal(*r, missing);                                                                                       \
        if (CLayerSpriteElement* s = Sprite(a))                                                                    \
            SetReal(*r, value);                                                                                     \
    }

// The defaults for a missing sprite are -1 for the sprite and the index, 1 for the scales and 0
// for the rest. The blend is read back as unsigned: a stored -1 reaches the script as 4294967295,
// so a colour with its top bit set does not turn negative. The setter and getter of a field must
// name the same member, as nothing else ties the two together.
SP_SETTER(F_SpChange, "layer_sprite_change", s->sprite = GetArgInt32(a, 1))
SP_SETTER(F_SpIndex, "layer_sprite_index", s->imageIndex = GetArgFloat(a, 1))
SP_SETTER(F_SpSpeed, "layer_sprite_speed", s->imageSpeed = GetArgFloat(a, 1))
SP_SETTER(F_SpXScale, "layer_sprite_xscale", s->xscale = GetArgFloat(a, 1))
SP_SETTER(F_SpYScale, "layer_sprite_yscale", s->yscale = GetArgFloat(a, 1))
SP_SETTER(F_SpAngle, "layer_sprite_angle", s->angle = GetArgFloat(a, 1))
SP_SETTER(F_SpBlend, "layer_sprite_blend", s->blend = GetArgInt32(a, 1))
SP_SETTER(F_SpAlpha, "layer_sprite_alpha", s->alpha = GetArgFloat(a, 1))
SP_SETTER(F_SpX, "layer_sprite_x", s->x = GetArgFloat(a, 1))
SP_SETTER(F_SpY, "layer_sprite_y", s->y = GetArgFloat(a, 1))
SP_GETTER(F_SpGetSprite, "layer_sprite_get_sprite", -1, s->sprite)
SP_GETTER(F_SpGetIndex, "layer_sprite_get_index", -1, s->imageIndex)
SP_GETTER(F_SpGetSpeed, "layer_sprite_get_speed", 0, s->imageSpeed)
SP_GETTER(F_SpGetXScale, "layer_sprite_get_xscale", 1, s->xscale)
SP_GETTER(F_SpGetYScale, "layer_sprite_get_yscale", 1, s->yscale)
SP_GETTER(F_SpGetAngle, "layer_sprite_get_angle", 0, s->angle)
SP_GETTER(F_SpGetBlend, "layer_sprite_get_blend", 0, uint32_t(s->blend))
SP_GETTER(F_SpGetAlpha, "layer_sprite_get_alpha", 0, s->alpha)
SP_GETTER(F_SpGetX, "layer_sprite_get_x", 0, s->x)
SP_GETTER(F_SpGetY, "layer_sprite_get_y", 0, s->y)

}  // namespace

// Two script names, layer_background_sprite and layer_background_change, lead to the same handler,
// so a change to F_BgSprite affects both. The handlers are private to this source, which makes
// this function their only way to the script side.
void LayerFns_RegisterBackgrounds()
{
    Function_Add("layer_background_get_id", F_BgGetId, 1, 1);
    Function_Add("layer_background_exists", F_BgExists, 2, 1);
    Function_Add("layer_background_create", F_BgCreate, 2, 1);
    Function_Add("layer_background_destroy", F_BgDestroy, 1, 1);
    Function_Add("layer_background_visible", F_BgVisible, 2, 1);
    Function_Add("layer_background_htiled", F_BgHTiled, 2, 1);
    Function_Add("layer_background_vtiled", F_BgVTiled, 2, 1);
    Function_Add("layer_background_xscale", F_BgXScale, 2, 1);
    Function_Add("layer_background_yscale", F_BgYScale, 2, 1);
    Function_Add("layer_background_stretch", F_BgStretch, 2, 1);
    Function_Add("layer_background_blend", F_BgBlend, 2, 1);
    Function_Add("layer_background_alpha", F_BgAlpha, 2, 1);
    Function_Add("layer_background_index", F_BgIndex, 2, 1);
    Function_Add("layer_background_speed", F_BgSpeed, 2, 1);
    Function_Add("layer_background_sprite", F_BgSprite, 2, 1);
    Function_Add("layer_background_change", F_BgSprite, 2, 1);
    Function_Add("layer_background_get_visible", F_BgGetVisible, 1, 1);
    Function_Add("layer_background_get_sprite", F_BgGetSprite, 1, 1);
    Function_Add("layer_background_get_htiled", F_BgGetHTiled, 1, 1);
    Function_Add("layer_background_get_vtiled", F_BgGetVTiled, 1, 1);
    Function_Add("layer_background_get_xscale", F_BgGetXScale, 1, 1);
    Function_Add("layer_background_get_yscale", F_BgGetYScale, 1, 1);
    Function_Add("layer_background_get_stretch", F_BgGetStretch, 1, 1);
    Function_Add("layer_background_get_blend", F_BgGetBlend, 1, 1);
    Function_Add("layer_background_get_alpha", F_BgGetAlpha, 1, 1);
    Function_Add("layer_background_get_index", F_BgGetIndex, 1, 1);
    Function_Add("layer_background_get_speed", F_BgGetSpeed, 1, 1);
}

// The sprite counterpart of the function above, run right after it by Function_Layer_Init. Here
// layer_sprite_change alone sets the sprite; layer_sprite_index sets the image within it.
void LayerFns_RegisterSprites()
{
    Function_Add("layer_sprite_get_id", F_SpGetId, 2, 1);
    Function_Add("layer_sprite_exists", F_SpExists, 2, 1);
    Function_Add("layer_sprite_create", F_SpCreate, 4, 1);
    Function_Add("layer_sprite_destroy", F_SpDestroy, 1, 1);
    Function_Add("layer_sprite_change", F_SpChange, 2, 1);
    Function_Add("layer_sprite_index", F_SpIndex, 2, 1);
    Function_Add("layer_sprite_speed", F_SpSpeed, 2, 1);
    Function_Add("layer_sprite_xscale", F_SpXScale, 2, 1);
    Function_Add("layer_sprite_yscale", F_SpYScale, 2, 1);
    Function_Add("layer_sprite_angle", F_SpAngle, 2, 1);
    Function_Add("layer_sprite_blend", F_SpBlend, 2, 1);
    Function_Add("layer_sprite_alpha", F_SpAlpha, 2, 1);
    Function_Add("layer_sprite_x", F_SpX, 2, 1);
    Function_Add("layer_sprite_y", F_SpY, 2, 1);
    Function_Add("layer_sprite_get_sprite", F_SpGetSprite, 1, 1);
    Function_Add("layer_sprite_get_index", F_SpGetIndex, 1, 1);
    Function_Add("layer_sprite_get_speed", F_SpGetSpeed, 1, 1);
    Function_Add("layer_sprite_get_xscale", F_SpGetXScale, 1, 1);
    Function_Add("layer_sprite_get_yscale", F_SpGetYScale, 1, 1);
    Function_Add("layer_sprite_get_angle", F_SpGetAngle, 1, 1);
    Function_Add("layer_sprite_get_blend", F_SpGetBlend, 1, 1);
    Function_Add("layer_sprite_get_alpha", F_SpGetAlpha, 1, 1);
    Function_Add("layer_sprite_get_x", F_SpGetX, 1, 1);
    Function_Add("layer_sprite_get_y", F_SpGetY, 1, 1);
}

// Sprite asset built-ins of the "Resource.." group: the queries of a sprite's properties, the
// setters of its origin, box, precise flag, masks and alpha, and (version-2 games) its
// playback speed. A missing sprite answers -1 (its name "<undefined>") and changes nothing.
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "builtins/resources/resource_families.h"
#include "core/system/console.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/header.h"

namespace {

// Binds script functions to the sprite table. Apart from the existence and name tests, which pass
// the id straight on, the handlers resolve the first argument to a CSprite pointer and then read a
// field, change the sprite or give up on null. Field queries share one template that turns a field
// into a real. Changes to origin, box, precise flag or collision mask are made first and followed
// by InvalidateSpriteInstances with the same id. Three registration functions at the end attach
// the script names, the speed group depending on the game header.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// Looks the id up afresh for each call, so no handler here keeps a CSprite pointer between calls.
// The result can be null and has to be tested before use.
CSprite* SpriteArg(ScriptValue* args) { return Sprite_Data(GetArgInt32(args, 0)); }

// A query of one field; -1 without a sprite.
template <typename F>
void Query(ScriptValue* result, ScriptValue* args, F field)
{
    const CSprite* s = SpriteArg(args);
    // The field is only touched when the sprite exists. An origin of -1 gives the same answer as a
    // missing sprite, since sprite_set_offset stores what it is given, so a script that must tell
    // them apart needs sprite_exists.
    SetReal(*result, s ? double(field(*s)) : -1.0);
}

// Bypasses Query because a missing sprite must answer 0 here, not -1.
BUILTIN(F_SpriteExists) { SetReal(*result, Sprite_Exists(GetArgInt32(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_SpriteName) { SetValueString(result, Sprite_Name(GetArgInt32(args, 0))); }
BUILTIN(F_SpriteNumber) { Query(result, args, [](const CSprite& s) { return s.frameCount; }); }
BUILTIN(F_SpriteWidth) { Query(result, args, [](const CSprite& s) { return s.width; }); }
BUILTIN(F_SpriteHeight) { Query(result, args, [](const CSprite& s) { return s.height; }); }
// Flags are turned into 1 or 0 before Query widens them to a real, so a script sees three possible
// answers: 1, 0, or -1 for no sprite.
BUILTIN(F_SpriteTransparent) { Query(result, args, [](const CSprite& s) { return s.transparent ? 1 : 0; }); }
BUILTIN(F_SpriteSmooth) { Query(result, args, [](const CSprite& s) { return s.smooth ? 1 : 0; }); }
BUILTIN(F_SpritePreload) { Query(result, args, [](const CSprite& s) { return s.preload ? 1 : 0; }); }
BUILTIN(F_SpriteXOffset) { Query(result, args, [](const CSprite& s) { return s.xOrigin; }); }
BUILTIN(F_SpriteYOffset) { Query(result, args, [](const CSprite& s) { return s.yOrigin; }); }
BUILTIN(F_SpriteBBoxMode) { Query(result, args, [](const CSprite& s) { return s.bboxMode; }); }
BUILTIN(F_SpriteBBoxLeft) { Query(result, args, [](const CSprite& s) { return s.bboxLeft; }); }
BUILTIN(F_SpriteBBoxRight) { Query(result, args, [](const CSprite& s) { return s.bboxRight; }); }
BUILTIN(F_SpriteBBoxTop) { Query(result, args, [](const CSprite& s) { return s.bboxTop; }); }
BUILTIN(F_SpriteBBoxBottom) { Query(result, args, [](const CSprite& s) { return s.bboxBottom; }); }
BUILTIN(F_SpritePrecise) { Query(result, args, [](const CSprite& s) { return s.precise ? 1 : 0; }); }

BUILTIN(F_SpriteCollisionMask)
{
    CSprite* s = SpriteArg(args);
    // A sprite without frames is left alone silently, as a missing one is; only the wrong kind of
    // sprite gets an error report.
    if (s == nullptr || s->frameCount < 1)
        return;
    if (s->kind != kSpriteBitmap) {
        ReportScriptError("sprite_collision_mask: not supported for vector sprites", false);
        return;
    }
    // Set after both rejections, so a refused call leaves the precise flag as it was.
    s->precise = true;
    // Braces evaluate their items from left to right, so arguments 3 to 6 are read in that order.
    const BoundingBox box{GetArgInt32(args, 3), GetArgInt32(args, 4), GetArgInt32(args, 5), GetArgInt32(args, 6)};
    // Argument 1 is a flag by sign: 1 or 0.5 turns it on, 0 or -1 turns it off.
    s->SetCollisionMask(GetArgReal(args, 1) > 0.0, GetArgInt32(args, 2), box, GetArgInt32(args, 7),
                        uint32_t(GetArgInt32(args, 8)));
    InvalidateSpriteInstances(GetArgInt32(args, 0));
}

BUILTIN(F_SpriteSetOffset)
{
    if (CSprite* s = SpriteArg(args)) {
        s->xOrigin = GetArgInt32(args, 1);
        s->yOrigin = GetArgInt32(args, 2);
        // Runs once both coordinates are stored, so anything it triggers already finds the
        // complete new origin.
        InvalidateSpriteInstances(GetArgInt32(args, 0));
    }
}

BUILTIN(F_SpriteSetBBoxMode)
{
    if (CSprite* s = SpriteArg(args)) {
        // The mode is passed on without a range check here; SetBBoxMode receives whatever integer
        // the script gave.
        s->SetBBoxMode(GetArgInt32(args, 1));
        InvalidateSpriteInstances(GetArgInt32(args, 0));
    }
}

BUILTIN(F_SpriteSetBBox)
{
    if (CSprite* s = SpriteArg(args)) {
        s->SetBBox(GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4));
        InvalidateSpriteInstances(GetArgInt32(args, 0));
    }
}

BUILTIN(F_SpriteSetPrecise)
{
    CSprite* s = SpriteArg(args);
    if (s == nullptr)
        return;
    const bool precise = GetArgReal(args, 1) > 0.0;
    // Only switching precision on is refused, and only for a non-bitmap sprite whose masks have
    // not been built. Switching it off passes for any kind, and a non-bitmap sprite with
    // masksBuilt set may go either way.
    if (s->kind != kSpriteBitmap && !s->masksBuilt && precise) {
        ReportScriptError("sprite_set_precise: can't set precise collision on vector sprite with no collision masks "
                          "generated",
                          false);
        return;
    }
    s->SetPrecise(precise);
    InvalidateSpriteInstances(GetArgInt32(args, 0));
}

BUILTIN(F_SpriteSetAlphaFromSprite)
{
    CSprite* to = SpriteArg(args);
    CSprite* from = Sprite_Data(GetArgInt32(args, 1));
    // Both sprites must exist before either kind is examined, so a bad id in either place ends the
    // call without a message.
    if (to == nullptr || from == nullptr)
        return;
    if (to->kind != kSpriteBitmap) {
        ReportScriptError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
                          "vector sprite",
                          false);
        return;
    }
    // The target is checked first, so when both are vector sprites only the message about the
    // sprite to change appears.
    if (from->kind != kSpriteBitmap) {
        ReportScriptError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                          "transparency from is a vector sprite",
                          false);
        return;
    }
    to->SetAlphaFromSprite(from);
}

// The playback-speed built-ins name the missing sprite on the debug console.
CSprite* SpeedSprite(ScriptValue* args)
{
    CSprite* s = SpriteArg(args);
    // Only reports; the null still goes back to the caller, which must test it again.
    if (s == nullptr)
        DebugConsole->Output("Sprite id %d not found\n", GetArgInt32(args, 0));
    return s;
}

BUILTIN(F_SpriteSetSpeed)
{
    if (CSprite* s = SpeedSprite(args)) {
        // Speed and type are stored together without checks, and no instance invalidation follows
        // as it does for the shape setters.
        s->playbackSpeed = GetArgFloat(args, 1);
        s->playbackSpeedType = GetArgInt32(args, 2);
    }
}

BUILTIN(F_SpriteGetSpeed)
{
    const CSprite* s = SpeedSprite(args);
    // The -1 for a missing sprite comes in addition to the console line from SpeedSprite.
    SetReal(*result, s ? double(s->playbackSpeed) : -1.0);
}

BUILTIN(F_SpriteGetSpeedType)
{
    const CSprite* s = SpeedSprite(args);
    SetReal(*result, s ? double(s->playbackSpeedType) : -1.0);
}

}  // namespace

void ResourceFns_RegisterSpriteQueries()
{
    // The third value is the argument count, one more than the highest index the handler reads:
    // sprite_collision_mask reads 0 to 8 and is listed with 9. The handlers ignore the count
    // passed to them, so keep both in step. F_SpriteName serves two script names.
    Function_Add("sprite_name", F_SpriteName, 1, 0);
    Function_Add("sprite_exists", F_SpriteExists, 1, 0);
    Function_Add("sprite_get_name", F_SpriteName, 1, 0);
    Function_Add("sprite_get_number", F_SpriteNumber, 1, 0);
    Function_Add("sprite_get_width", F_SpriteWidth, 1, 0);
    Function_Add("sprite_get_height", F_SpriteHeight, 1, 0);
    Function_Add("sprite_get_transparent", F_SpriteTransparent, 1, 0);
    Function_Add("sprite_get_smooth", F_SpriteSmooth, 1, 0);
    Function_Add("sprite_get_preload", F_SpritePreload, 1, 0);
    Function_Add("sprite_get_xoffset", F_SpriteXOffset, 1, 0);
    Function_Add("sprite_get_yoffset", F_SpriteYOffset, 1, 0);
    Function_Add("sprite_get_bbox_mode", F_SpriteBBoxMode, 1, 0);
    Function_Add("sprite_get_bbox_left", F_SpriteBBoxLeft, 1, 0);
    Function_Add("sprite_get_bbox_right", F_SpriteBBoxRight, 1, 0);
    Function_Add("sprite_get_bbox_top", F_SpriteBBoxTop, 1, 0);
    Function_Add("sprite_get_bbox_bottom", F_SpriteBBoxBottom, 1, 0);
    Function_Add("sprite_get_precise", F_SpritePrecise, 1, 0);
    Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9, 0);
}

void ResourceFns_RegisterSpriteSettings()
{
    Function_Add("sprite_set_offset", F_SpriteSetOffset, 3, 0);
    Function_Add("sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, 0);
    Function_Add("sprite_set_bbox", F_SpriteSetBBox, 5, 0);
    Function_Add("sprite_set_precise", F_SpriteSetPrecise, 2, 0);
    Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, 0);
}

void ResourceFns_RegisterSpriteSpeeds()
{
    // The header is read once, at registration, so it must be filled in before this runs. In other
    // games these three names are not added here.
    if (!g_GameHeader.version2)
        return;
    Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3, 0);
    Function_Add("sprite_get_speed_type", F_SpriteGetSpeedType, 1, 0);
    Function_Add("sprite_get_speed", F_SpriteGetSpeed, 1, 0);
}

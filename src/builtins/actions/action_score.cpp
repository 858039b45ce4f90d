// Actions of score, lives, health, their captions and their displays.
#include "builtins/actions/action_families.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "assets/text.h"
#include "render/draw/primitives.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/run/running_event.h"
#include "world/run/high_scores.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"

namespace {

// Keeps score, lives and health in g_RunGlobals and lets scripts set, compare and draw them. The
// setters add to the old value when Argument_Relative is set, and those for lives and health then
// raise an event if the value has just run out. The comparisons all go through Action_CompareBy,
// and the drawing handlers shift their positions by Action_RelX and Action_RelY. Captions are held
// as counted strings that StoreCaption replaces.
constexpr int32_t kNoMoreLives = 6, kNoMoreHealth = 9;

void SetBool(ScriptValue* result, bool b) { SetReal(*result, b ? 1.0 : 0.0); }

// A relative sum formed in 64 bits and kept within int32.
int32_t Added(int64_t value, int32_t current)
{
    // The 64-bit sum cannot wrap: 2147483600 plus 100 gives 2147483700, which the return line cuts
    // to 2147483647. Without the wider type the total could turn negative.
    if (Argument_Relative)
        value += current;
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

void F_SetScore(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    g_RunGlobals.score = Added(GetArgInt32(args, 0), g_RunGlobals.score);
}

void F_IfScore(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The limit is read as a real, so a score of 10 is less than 10.5 and not equal to it.
    // F_IfLife reads its limit as an integer instead.
    SetBool(result, Action_CompareBy(GetArgInt32(args, 1), g_RunGlobals.score, GetArgReal(args, 0)));
}

// The caption text followed by the number, at (x, y) plus self's position when relative.
void DrawCaptionNumber(CInstance* self, ScriptValue* args, int32_t number)
{
    // The caption is the third argument of both callers, which is why they can share this helper
    // and differ only in the number.
    const std::string text = Action_CaptionText(&args[2]) + std::to_string(number);
    GR_Text_Draw(GetArgFloat(args, 0) + Action_RelX(self), GetArgFloat(args, 1) + Action_RelY(self), text.c_str(),
                 -1, -1);
}

void F_DrawScore(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    DrawCaptionNumber(self, args, g_RunGlobals.score);
}

void F_HighscoreShow(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue*)
{
    // The table is centred on the room, not on the view or on self. A 640 by 480 room gives 320
    // and 240, hence corners (220, 140) and (420, 340); with no room the centre is (0, 0).
    const int32_t w = g_CurrentRoom != nullptr ? g_CurrentRoom->width / 2 : 0;
    const int32_t h = g_CurrentRoom != nullptr ? g_CurrentRoom->height / 2 : 0;
    ScriptValue corners[4];
    SetReal(corners[0], w - 100);
    SetReal(corners[1], h - 100);
    SetReal(corners[2], w + 100);
    SetReal(corners[3], h + 100);
    // Going through the table by name runs the same built-in a script would call, with self and
    // other passed along.
    Action_CallBuiltin("draw_highscore", result, self, other, 4, corners);
}

void F_HighscoreClear(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { HighScore_Clear(); }

void F_SetLife(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t old = g_RunGlobals.lives;
    g_RunGlobals.lives = Added(GetArgInt32(args, 0), old);
    // The event fires only on the step from above 0 to below 1: going from 1 to 0 raises it, while
    // setting 0 again does not. The new count is stored first, so the event's code sees it and may
    // change it.
    if (old > 0 && g_RunGlobals.lives < 1)
        PerformEventAll(kEventOther, kNoMoreLives);
}

void F_IfLife(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetBool(result, Action_CompareBy(GetArgInt32(args, 1), g_RunGlobals.lives, GetArgInt32(args, 0)));
}

void F_DrawLife(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    DrawCaptionNumber(self, args, g_RunGlobals.lives);
}

void F_DrawLifeImages(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 2);
    // The existence test must precede the lookup, since the sprite pointer is used below without a
    // null check.
    if (!Sprite_Exists(index))
        return;
    CSprite* sprite = Sprite_Data(index);
    const float x = GetArgFloat(args, 0) + Action_RelX(self), y = GetArgFloat(args, 1) + Action_RelY(self);
    // Images stand side by side, one sprite width apart: with a width of 32 the third is drawn at
    // x + 64. A count of 0 or less draws none.
    for (int32_t k = 0; k < g_RunGlobals.lives; ++k)
        sprite->SpriteDraw(0, x + float(k) * float(sprite->width), y, 1, 1, 0, 0xFFFFFF, 1);
}

void F_SetHealth(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double old = g_RunGlobals.health;
    // Health is a double and is not limited here, so it can go below 0 or above 100.
    g_RunGlobals.health = GetArgReal(args, 0) + (Argument_Relative ? old : 0.0);
    if (old > 0 && g_RunGlobals.health <= 0)
        PerformEventAll(kEventOther, kNoMoreHealth);
}

void F_IfHealth(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetBool(result, Action_CompareBy(GetArgInt32(args, 1), g_RunGlobals.health, GetArgReal(args, 0)));
}

// Back colours by index (0xBBGGRR).
constexpr uint32_t kBack[17] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

// Three colours for the bar, in the same 0xBBGGRR layout as kBack.
struct BarColours {
    uint32_t min, mid, max;
};

BarColours BarColour(int32_t index)
{
    // Index 0 gives red, yellow and green, and index 1 a ramp from black through grey to white.
    if (index == 0)
        return {0x0000FF, 0x00FFFF, 0x00FF00};
    if (index == 1)
        return {0x000000, 0x808080, 0xFFFFFF};
    if (index >= 2 && index <= 17) {
        // Bar indices run one ahead of kBack because 0 and 1 are taken by the ramps: index 2 reads
        // kBack[1], black, and index 17 reads kBack[16], the last entry.
        const uint32_t c = kBack[index - 1];
        return {c, c, c};
    }
    return {0, 0, 0};
}

void F_DrawHealth(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const float dx = Action_RelX(self), dy = Action_RelY(self);
    const int32_t back = GetArgInt32(args, 4);
    const BarColours bar = BarColour(GetArgInt32(args, 5));
    // Argument 4 is used twice, as the index of the back colour and as a flag. An index outside
    // the table falls back to black. Both corners get the same offset, so a relative bar keeps its
    // size.
    GR_Draw_HealthBar(GetArgFloat(args, 0) + dx, GetArgFloat(args, 1) + dy, GetArgFloat(args, 2) + dx,
                      GetArgFloat(args, 3) + dy, float(g_RunGlobals.health),
                      back >= 0 && back < 17 ? kBack[back] : 0u, bar.min, bar.mid, bar.max, 0, GetArgBool(args, 4),
                      true);
}

void StoreCaption(RefCountedString** field, const char* text)
{
    // The copy is made before the old string is released, so text may point into the string being
    // replaced. A null text is stored as an empty caption.
    RefCountedString* copy = NewRefCountedString(text != nullptr ? text : "");
    if (*field != nullptr)
        ReleaseString(*field);
    *field = copy;
}

void F_SetCaption(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The arguments come in pairs, a show flag and then its caption, for score, lives and health
    // in that order.
    g_RunGlobals.showScore = GetArgBool(args, 0);
    StoreCaption(&g_RunGlobals.scoreCaption, GetArgString(args, 1));
    g_RunGlobals.showLives = GetArgBool(args, 2);
    StoreCaption(&g_RunGlobals.livesCaption, GetArgString(args, 3));
    g_RunGlobals.showHealth = GetArgBool(args, 4);
    StoreCaption(&g_RunGlobals.healthCaption, GetArgString(args, 5));
    g_RunGlobals.captionSetByAction = true;
}

}  // namespace

void ActionFns_RegisterScore()
{
    Function_Add("action_set_score", F_SetScore, 1, 0);
    Function_Add("action_if_score", F_IfScore, 2, 0);
    Function_Add("action_draw_score", F_DrawScore, 3, 0);
    Function_Add("action_highscore_show", F_HighscoreShow, 11, 0);
    Function_Add("action_highscore_clear", F_HighscoreClear, 0, 0);
    Function_Add("action_set_life", F_SetLife, 1, 0);
    Function_Add("action_if_life", F_IfLife, 2, 0);
    Function_Add("action_draw_life", F_DrawLife, 3, 0);
    Function_Add("action_draw_life_images", F_DrawLifeImages, 3, 0);
    Function_Add("action_set_health", F_SetHealth, 1, 0);
    Function_Add("action_if_health", F_IfHealth, 2, 0);
    Function_Add("action_draw_health", F_DrawHealth, 6, 0);
    Function_Add("action_set_caption", F_SetCaption, 6, 0);
}

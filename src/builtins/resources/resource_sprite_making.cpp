// Sprite making built-ins of the "Resource.." group: sprites added and replaced from image files
// and web addresses, made from or extended by the screen and surfaces, merged, assigned,
// duplicated, deleted and saved as PNG files. Built-ins with two argument layouts pick one by
// the call's count; a value the call does not supply reads as 0 or false.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_loading.h"
#include "assets/sprite_table.h"
#include "builtins/counted_args.h"
#include "builtins/resources/resource_families.h"
#include "core/system/console.h"
#include "render/images/bitmap.h"
#include "render/images/bitmap32.h"
#include "render/images/png_save.h"
#include "render/draw/screen_clear.h"
#include "render/draw/surfaces.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

using Builtin = void (*)(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);

// Flags read as integers count as true above 0.
bool Flag(ScriptValue* args, int argc, int i) { return ArgInt32(args, argc, i) > 0; }

void F_SpriteAdd(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const char* file = ArgString(args, argc, 0);
    const int32_t frames = ArgInt32(args, argc, 1);
    int32_t index;
    // Six arguments mean the short layout, which fixes the first and last of the four flags to
    // false and has its closing integers at 4 and 5. Any other count is read as the eight-argument
    // layout, with missing values as 0.
    if (argc == 6)
        index = Sprite_Add(file, frames, false, Flag(args, argc, 2), Flag(args, argc, 3), false,
                           ArgInt32(args, argc, 4), ArgInt32(args, argc, 5));
    else
        index = Sprite_Add(file, frames, Flag(args, argc, 2), Flag(args, argc, 3), Flag(args, argc, 4),
                           Flag(args, argc, 5), ArgInt32(args, argc, 6), ArgInt32(args, argc, 7));
    SetReal(*result, double(index));
}

void F_SpriteReplace(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t index = ArgInt32(args, argc, 0);
    // Stricter than sprite_add: a count other than 7 or 9 is refused, as is a missing sprite,
    // before the file is touched. Both answer -1, which keeps them apart from the 0 of a
    // replacement that failed.
    if (!Sprite_Exists(index) || (argc != 7 && argc != 9)) {
        SetReal(*result, -1.0);
        return;
    }
    const char* file = ArgString(args, argc, 1);
    const int32_t frames = ArgInt32(args, argc, 2);
    bool ok;
    // The short layout fixes the first and last of the four flags to true, where sprite_add's
    // short layout passes false. The sprite index at argument 0 moves everything else up by one.
    if (argc == 7)
        ok = Sprite_Replace(index, file, frames, true, Flag(args, argc, 3), Flag(args, argc, 4), true,
                            ArgInt32(args, argc, 5), ArgInt32(args, argc, 6));
    else
        ok = Sprite_Replace(index, file, frames, Flag(args, argc, 3), Flag(args, argc, 4), Flag(args, argc, 5),
                            Flag(args, argc, 6), ArgInt32(args, argc, 7), ArgInt32(args, argc, 8));
    SetReal(*result, ok ? 1.0 : 0.0);
}

// The settings of a sprite made from a grabbed rectangle.
struct GrabSettings {
    // ReadGrab fills this struct by position, so the order of these fields, and that of the
    // origins after them, must match its two return lists.
    bool precise, transparent, smooth, preload, direct;
    int32_t xOrigin, yOrigin;
};

// Reads the settings that follow the rectangle at `at`: the short layout (removeback, smooth,
// x origin, y origin) or the long one (precise, transparent, smooth, preload, x origin,
// y origin).
GrabSettings ReadGrab(ScriptValue* args, int argc, int at, bool shortLayout)
{
    // One flag drives two settings here: removeback 1 gives transparent true and direct false, and
    // 0 gives the reverse. Precise and preload are not in this layout and are fixed to true.
    if (shortLayout) {
        const bool removeBack = Flag(args, argc, at);
        return {true, removeBack, Flag(args, argc, at + 1), true, !removeBack, ArgInt32(args, argc, at + 2),
                ArgInt32(args, argc, at + 3)};
    }
    return {Flag(args, argc, at), Flag(args, argc, at + 1), Flag(args, argc, at + 2), Flag(args, argc, at + 3),
            false, ArgInt32(args, argc, at + 4), ArgInt32(args, argc, at + 5)};
}

// Rebuilds the new sprite from a grab (none: it stays empty). A grab or a sprite that memory
// refused (said) is no sprite of the game's: the slot is taken back and the answer is -1, as
// sprite_add's.
void MakeFrom(ScriptValue* result, int32_t index, IBitmap* grabbed, bool refused, const GrabSettings& g)
{
    // Takes over the grabbed bitmap, so it is released on the way out whether or not the sprite
    // could be built. Callers must not use or free it afterwards.
    std::unique_ptr<IBitmap> image(grabbed);
    // A null image without refusal skips this step and leaves the new sprite empty, with its index
    // as the answer. When there is an image, a false from CreateFromBitmap counts as a refusal
    // too.
    if (!refused && image)
        refused = !Sprite_Data(index)->CreateFromBitmap(image.get(), g.precise, g.transparent, g.smooth, g.preload,
                                                        g.xOrigin, g.yOrigin, g.direct);
    if (refused) {
        // Undoes the caller's Sprite_AddEmpty and overwrites the index it had already stored in
        // the result. The callers must therefore write their index before calling MakeFrom, not
        // after.
        Sprite_TakeBackSlot(index);
        SetReal(*result, -1.0);
    }
}

void F_SpriteCreateFromScreen(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // The slot is made first and its index stored as the answer; MakeFrom changes that answer only
    // when the grab or the sprite was refused.
    const int32_t index = Sprite_AddEmpty();
    SetReal(*result, double(index));
    // Library functions do not reset errno to 0 on success, so it is cleared first. Otherwise an
    // old ENOMEM could make an empty grab look like a memory refusal.
    errno = 0;
    IBitmap* image = GR_ScreenToBitmap(ArgInt32(args, argc, 0), ArgInt32(args, argc, 1), ArgInt32(args, argc, 2),
                                       ArgInt32(args, argc, 3));
    // Has to follow the grab directly, since another call in between could change errno. A null
    // image with any other errno is not a refusal: the sprite stays, without frames.
    const bool refused = !image && errno == ENOMEM;
    // Arguments 0 to 3 are the rectangle, so the settings start at 4. Eight arguments are the
    // short layout, 4 + 4; the long one reads up to argument 9.
    MakeFrom(result, index, image, refused, ReadGrab(args, argc, 4, argc == 8));
}

void F_SpriteCreateFromSurface(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t index = Sprite_AddEmpty();
    SetReal(*result, double(index));
    errno = 0;
    IBitmap* image = GR_Surface_ToBitmap(ArgInt32(args, argc, 0), ArgInt32(args, argc, 1), ArgInt32(args, argc, 2),
                                         ArgInt32(args, argc, 3), ArgInt32(args, argc, 4));
    const bool refused = !image && errno == ENOMEM;
    // The surface at argument 0 shifts the rectangle to 1 to 4 and the settings to 5. Only a count
    // of 11, 5 + 6, is the long layout; any other is read as the short one.
    GrabSettings g = ReadGrab(args, argc, 5, argc != 11);
    // Adjusts what ReadGrab fixed for its layout: the long layout comes back with direct false and
    // the short one with preload true, and for surfaces both are turned round.
    if (argc == 11)
        g.direct = true;
    else
        g.preload = false;
    MakeFrom(result, index, image, refused, g);
}

// A sprite that can take frames of its own, or null after the report.
CSprite* FrameTarget(int32_t index, const char* refusal)
{
    CSprite* s = Sprite_Data(index);
    // Only a sprite of another kind is reported. A missing sprite returns null silently, so a null
    // answer does not imply that a report was made.
    if (s && s->kind != kSpriteBitmap) {
        ReportScriptError(refusal, false);
        return nullptr;
    }
    return s;
}

void AddFrame(CSprite* s, IBitmap* grabbed, bool removeBack, bool smooth)
{
    // Owns the grabbed bitmap from here on, as MakeFrom does. A grab that gave nothing adds no
    // frame and is not reported.
    std::unique_ptr<IBitmap> image(grabbed);
    if (image) s->AddFrameFromBitmap(image.get(), removeBack, smooth, !removeBack);
}

void F_SpriteAddFromScreen(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    CSprite* s = FrameTarget(ArgInt32(args, argc, 0), "sprite_add_from_screen: not supported with vector sprites");
    // Leaves before the grab is made, so no screen copy is taken for a sprite that cannot use it.
    if (!s) return;
    AddFrame(s,
             GR_ScreenToBitmap(ArgInt32(args, argc, 1), ArgInt32(args, argc, 2), ArgInt32(args, argc, 3),
                               ArgInt32(args, argc, 4)),
             Flag(args, argc, 5), Flag(args, argc, 6));
}

void F_SpriteAddFromSurface(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    CSprite* s = FrameTarget(ArgInt32(args, argc, 0), "sprite_add_from_surface: not supported with vector sprites");
    if (!s) return;
    // The sprite must already hold at least one bitmap, and its entries must not come from the
    // file. The count is tested first, so EntriesFromFile is asked only when there are bitmaps.
    if (s->bitmapCount < 1 || s->EntriesFromFile()) {
        ReportScriptError("sprite_add_from_surface() requires the destination sprite to have been duplicated", false);
        return;
    }
    AddFrame(s,
             GR_Surface_ToBitmap(ArgInt32(args, argc, 1), ArgInt32(args, argc, 2), ArgInt32(args, argc, 3),
                                 ArgInt32(args, argc, 4), ArgInt32(args, argc, 5)),
             Flag(args, argc, 6), Flag(args, argc, 7));
}

// Keeps the names sprite_add_sprite and sprite_replace_sprite callable: the call writes a console
// line and answers -1, without reading its arguments.
void F_Unsupported(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    DebugConsole->Output("unsupported function\n");
    SetReal(*result, -1.0);
}

void F_SpriteDelete(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t index = ArgInt32(args, argc, 0);
    // Three answers: -1 when there is no such sprite, 1 when it was deleted, 0 when Sprite_Delete
    // declined.
    SetReal(*result, !Sprite_Exists(index) ? -1.0 : Sprite_Delete(index) ? 1.0 : 0.0);
}

void F_SpriteDuplicate(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    const int32_t index = ArgInt32(args, argc, 0);
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        SetReal(*result, -1.0);
        return;
    }
    // These kinds answer 0 after the report, while a missing sprite above answers -1 without one.
    // Otherwise the answer is the index of the copy.
    if (s->kind == kSpriteSkeleton || s->kind == kSpriteVector) {
        ReportScriptError(s->kind == kSpriteSkeleton ? "sprite_duplicate: not supported for skeleton based sprites"
                                                     : "sprite_duplicate: not supported for vector sprites",
                          false);
        SetReal(*result, 0.0);
        return;
    }
    SetReal(*result, double(Sprite_Duplicate(index)));
}

// The checks sprite_assign and sprite_merge share; false after the report.
bool PairAllowed(const CSprite* destination, const CSprite* source, const char* verb, const char* missing)
{
    char text[160];
    // Both pointers have to be tested before the loop below, which reads the kind through them.
    if (!destination || !source) {
        ReportScriptError(missing, false);
        return false;
    }
    // The order of the rows is the order of the checks: vector before skeleton, and destination
    // before source within each. Only the first match is reported, so two vector sprites give just
    // the message about the destination.
    const struct {
        const CSprite* sprite;
        int32_t kind;
        const char* format;
    } refusals[] = {
        {destination, kSpriteVector, "%s: not supported for vector sprites - destination sprite is a vector sprite"},
        {source, kSpriteVector, "%s: not supported for vector sprites - source sprite is a vector sprite"},
        {destination, kSpriteSkeleton,
         "%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {source, kSpriteSkeleton, "%s: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const auto& r : refusals)
        if (r.sprite->kind == r.kind) {
            // Each format takes the verb as its one argument. The longest message, with
            // sprite_assign as the verb, stays under 100 characters and fits the buffer; snprintf
            // would cut a longer one.
            std::snprintf(text, sizeof text, r.format, verb);
            ReportScriptError(text, false);
            return false;
        }
    return true;
}

void F_SpriteAssign(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // The result is 0 on each way out, success included; only the reports tell a failure.
    SetReal(*result, 0.0);
    const int32_t to = ArgInt32(args, argc, 0), from = ArgInt32(args, argc, 1);
    if (!PairAllowed(Sprite_Data(to), Sprite_Data(from), "sprite_assign", "Cannot assign to or from non-existing sprite"))
        return;
    if (!Sprite_Assign(to, from)) ReportScriptError("Error assigning a sprite.", false);
}

void F_SpriteMerge(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*result, 0.0);
    CSprite* to = Sprite_Data(ArgInt32(args, argc, 0));
    const CSprite* from = Sprite_Data(ArgInt32(args, argc, 1));
    if (!PairAllowed(to, from, "sprite_merge", "Cannot merge to or from non-existing sprite")) return;
    to->Merge(from);
    // Merge changes the destination in place, so its instances are invalidated after it and not
    // before, when the old frames would still be there.
    InvalidateSpriteInstances(ArgInt32(args, argc, 0));
}

// A bitmap sprite, or null (after the refusal for other kinds).
const CSprite* SaveSource(int32_t index, const char* refusal)
{
    const CSprite* s = Sprite_Data(index);
    if (s && s->kind != kSpriteBitmap) {
        ReportScriptError(refusal, false);
        return nullptr;
    }
    return s;
}

void F_SpriteSave(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*result, 0.0);
    const CSprite* s = SaveSource(ArgInt32(args, argc, 0), "sprite_save: not supported for vector sprites");
    if (!s) return;
    const int32_t frame = ArgInt32(args, argc, 1);
    const char* file = ArgString(args, argc, 2);
    // The frame must lie within both counts, because the sprite's frame count and the number of
    // bitmaps it holds are separate values. This has to pass before the bitmap array is indexed.
    if (frame < 0 || frame >= s->frameCount || frame >= s->bitmapCount || !file) {
        DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    const CBitmap32* b = s->bitmaps[frame];
    GR_SavePixelsAsPNG(b->GetData(), b->GetWidth(), b->GetHeight(), file);
}

void F_SpriteSaveStrip(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*result, 0.0);
    const CSprite* s = SaveSource(ArgInt32(args, argc, 0), "sprite_save_strip: not supported for vector sprites");
    const char* file = ArgString(args, argc, 1);
    if (!s || !file || s->frameCount < 1) return;
    // Computed in 64 bits so that a wide strip cannot overflow before it is tested: 4096 pixels by
    // 600000 frames is about 2.4 billion, above INT32_MAX, and is turned away by the next line.
    const int64_t w = s->width, h = s->height, stripWidth = w * s->frameCount;
    if (w < 1 || h < 1 || stripWidth > INT32_MAX) return;
    // Starts as zeros, so the part of a cell that a smaller bitmap does not cover stays 0 in the
    // saved picture.
    std::vector<uint32_t> strip(size_t(stripWidth * h), 0);
    for (int32_t f = 0; f < s->frameCount; f++) {
        const CBitmap32* b = f < s->bitmapCount ? s->bitmaps[f] : nullptr;
        // One missing or invalid frame gives up the whole strip. Nothing has been saved at this
        // point, as the file is written only after the loop.
        if (!b || !b->IsValid()) {
            DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Cuts the copy to the sprite's cell. A wider bitmap would otherwise run into the next
        // frame's cell, and a taller one past the end of the strip.
        const int64_t bw = std::min<int64_t>(b->GetWidth(), w), bh = std::min<int64_t>(b->GetHeight(), h);
        // Source rows step by the bitmap's own width and target rows by the strip's. With 32-pixel
        // cells and 3 frames the strip is 96 wide, so row 1 of frame 2 starts at 1 * 96 + 2 * 32 =
        // 160.
        for (int64_t y = 0; y < bh; y++)
            std::copy_n(b->GetData() + y * b->GetWidth(), bw, strip.begin() + y * stripWidth + f * w);
    }
    GR_SavePixelsAsPNG(strip.data(), int(stripWidth), int(h), file);
}

struct Entry {
    const char* name;
    Builtin fn;
    int args;
};

// For the built-ins with two layouts the count listed is that of the short one, such as 6 for
// sprite_add and 9 for sprite_create_from_surface. The functions choose by the count they receive
// at the call, not by this table.
const Entry kSpriteMaking[] = {
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_add_sprite", F_Unsupported, 1},
    {"sprite_replace_sprite", F_Unsupported, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
};

}  // namespace

void ResourceFns_RegisterSpriteMaking()
{
    // The table is the single place to add a sprite making built-in; each row becomes one
    // registration.
    for (const Entry& e : kSpriteMaking) Function_Add(e.name, e.fn, e.args, 0);
}

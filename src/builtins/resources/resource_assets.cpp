// Built-ins of the "Resource.." group that concern every asset kind: finding an asset by name,
// the cache-size names this platform answers with 0, and making or dropping the GPU textures
// of sprites and backgrounds ahead of use, one at a time or over an array of indices.
#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "builtins/resources/resource_families.h"
#include "core/system/console.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/values/constants.h"
#include "vm/code/script.h"
#include "world/instances/object.h"
#include "world/rooms/room_table.h"
#include "world/events/timeline.h"

namespace {

// ---- asset look-ups ----

void F_AssetGetIndex(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The look-up writes the result itself. No default is set here, so the answer for an unknown
    // name is whatever Constant_Lookup leaves.
    Constant_Lookup(GetArgString(args, 0), result);
}

// Ties a slot of g_ConstantResourceFind to the number a script receives. Two tables may share a
// number: RESOURCE_SOUND and RESOURCE_AUDIO both give 2.
struct KindFinder {
    ConstantResourceKind table;
    // Kept as a double because it goes to SetReal unchanged. It is separate from the enum value in
    // table, so neither may stand in for the other.
    double code;
};

// Objects first here, unlike asset_get_index.
const KindFinder kTypeOrder[] = {
    {RESOURCE_OBJECT, 0},     {RESOURCE_SPRITE, 1}, {RESOURCE_SOUND, 2}, {RESOURCE_AUDIO, 2},
    {RESOURCE_BACKGROUND, 4}, {RESOURCE_PATH, 5},   {RESOURCE_FONT, 7},  {RESOURCE_TIMELINE, 8},
    {RESOURCE_SCRIPT, 6},     {RESOURCE_ROOM, 3},   {RESOURCE_SHADER, 10},
};

// Tries the finders in the order of kTypeOrder and stops at the first that knows the name; the
// index found is dropped and only the kind's number is answered. A name held by both an object and
// a sprite therefore gives 0, not 1, and moving a row of the table changes such answers.
void F_AssetGetType(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    // Set first, so that a null name and a loop that finds nothing both leave -1.
    SetReal(*result, -1.0);
    if (!name) return;
    for (const KindFinder& k : kTypeOrder) {
        // A slot may still be null when nothing has filled it; the kind is then passed over
        // instead of called.
        int32_t (*find)(const char*) = g_ConstantResourceFind[k.table];
        // InstallWorldFinders does not fill the script slot, so scripts have their fallback here.
        // A finder already in the table takes precedence over it.
        if (!find && k.table == RESOURCE_SCRIPT) find = Script_FindByName;
        // Index 0 is a hit, hence >= 0 and not a plain truth test.
        if (find && find(name) >= 0) {
            SetReal(*result, k.code);
            return;
        }
    }
}

// The world's own tables answer the look-ups of their kinds; the others are filled by the
// modules that own them.
void InstallWorldFinders()
{
    // Only empty slots are filled, so a finder put in earlier by another module is kept and a
    // second call changes nothing.
    if (!g_ConstantResourceFind[RESOURCE_OBJECT]) g_ConstantResourceFind[RESOURCE_OBJECT] = Object_Find;
    if (!g_ConstantResourceFind[RESOURCE_TIMELINE]) g_ConstantResourceFind[RESOURCE_TIMELINE] = TimeLine_Find;
    if (!g_ConstantResourceFind[RESOURCE_ROOM]) g_ConstantResourceFind[RESOURCE_ROOM] = Room_Find;
}

// ---- cache sizes ----

void F_Zero(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(*result, 0.0); }

// ---- sprite and background textures ----

void PrefetchSlot(int32_t slot)
{
    // A slot with no platform texture is passed over without a message, so callers can't tell it
    // from one that was prefetched.
    if (PlatformTexture* t = GR_Texture_GetPlatformTexture(slot)) PrefetchTexture(t);
}

// Leaves the vertex batch alone. Each path that leads here calls Graphics_Flush beforehand, so
// that what is already batched goes out before its texture is dropped; a new caller has to do the
// same.
void FlushSlot(int32_t slot)
{
    if (PlatformTexture* t = GR_Texture_GetPlatformTexture(slot)) FlushTexture(t);
}

// What an index of an array form came to.
enum class Handled { Done, NotFound, Refused };

// Every frame's texture slot through `each`; vector and skeleton sprites are refused.
Handled EachSpriteSlot(int32_t index, void (*each)(int32_t slot))
{
    // The array forms come here with unchecked indices, so a missing sprite has to be told apart
    // from a refused one: the first is skipped by ForEachIndex, the second ends its walk.
    const CSprite* s = Sprite_Data(index);
    if (!s) return Handled::NotFound;
    if (s->kind != kSpriteBitmap) return Handled::Refused;
    for (int32_t f = 0; f < s->frameCount; f++) {
        // Both are filled by TextureValue_Resolve. Only the slot is used; entry is there because
        // the call asks for it. A frame that doesn't resolve is skipped and the walk goes on.
        int slot = -1;
        const TexturePageEntry* entry = nullptr;
        if (TextureValue_Resolve(s->GetTexture(f), &slot, &entry)) each(slot);
    }
    // Done means the frames were walked, not that each had a texture. A sprite with frameCount 0
    // also ends here, without a single call of each.
    return Handled::Done;
}

// Binds the slot action, which gives the one-argument form that ForEachIndex takes.
Handled PrefetchSprite(int32_t index) { return EachSpriteSlot(index, PrefetchSlot); }
Handled FlushSprite(int32_t index) { return EachSpriteSlot(index, FlushSlot); }

// The single sprite forms: -1 for a missing (named) or refused sprite, else 0.
void SpriteTextures(ScriptValue* result, ScriptValue* args, const char* notFound, const char* refused, bool flush)
{
    // Makes the same two checks as EachSpriteSlot, but ahead of it, so that each failure gets its
    // own message and a missing or refused sprite returns before the batch is flushed.
    const int32_t index = GetArgInt32(args, 0);
    const CSprite* s = Sprite_Data(index);
    // Stands for both early returns below; only the full run replaces it with 0.
    SetReal(*result, -1.0);
    if (!s) {
        DebugConsole->Output(notFound, index);
        return;
    }
    if (s->kind != kSpriteBitmap) {
        DebugConsole->Output(refused, index);
        return;
    }
    // Once for the whole sprite and before the first frame, as FlushSlot doesn't do it.
    if (flush) Graphics_Flush();
    // The returned Handled is ignored because the checks above have already ruled out NotFound and
    // Refused.
    EachSpriteSlot(index, flush ? FlushSlot : PrefetchSlot);
    SetReal(*result, 0.0);
}

void F_SpritePrefetch(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SpriteTextures(result, args, "sprite_prefetch: Sprite id %d not found\n",
                   "sprite_prefetch: not supported for vector sprites (sprite id %d)\n", false);
}

void F_SpriteFlush(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SpriteTextures(result, args, "sprite_flush: Sprite id %d not found\n",
                   "sprite_flush: not supported for vector sprites (sprite id %d)\n", true);
}

void F_BackgroundPrefetch(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    const CBackground* b = Background_Data(index);
    if (!b) {
        DebugConsole->Output("background_prefetch: Background id %d not found\n", index);
        SetReal(*result, -1.0);
        return;
    }
    // A background has a single slot, so there is no frame walk and no kind to refuse. The answer
    // is 0 even if that slot has no platform texture.
    PrefetchSlot(b->TextureSlot());
    SetReal(*result, 0.0);
}

void F_BackgroundFlush(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    const CBackground* b = Background_Data(index);
    if (!b) {
        DebugConsole->Output("background_flush: Background id %d not found\n", index);
        SetReal(*result, -1.0);
        return;
    }
    // Has to come before FlushSlot: batched drawing may still use this texture.
    Graphics_Flush();
    FlushSlot(b->TextureSlot());
    SetReal(*result, 0.0);
}

// The lines of an array form: not an array, invalid array, wrong entry, not found, refused.
struct MultiMessages {
    // This line and the next are printed through "%s", so they take no arguments of their own.
    const char* notArray;
    const char* invalid;
    // Its %d receives the position in the array, whereas the %d of the two lines below receives
    // the asset index read from that position.
    const char* wrongEntry;
    const char* notFound;
    // May be null when the function passed as each can't return Refused, as with the background
    // forms.
    const char* refused;
};

// Runs each index of a one-row array through `each`; the result is -1 for a bad argument or a
// refused entry (which ends the walk), else 0 (missing and wrongly typed entries are named and
// skipped).
void ForEachIndex(ScriptValue* result, ScriptValue* arg, const MultiMessages& m, bool flush,
                  Handled (*each)(int32_t index))
{
    // Holds for the two bad-argument returns and for a refused entry. For an array of 3, a string
    // and 999, where only sprite 3 exists, the walk handles 3, names entry 1 as wrongly typed,
    // names id 999 as not found and still ends with 0.
    SetReal(*result, -1.0);
    if (ValueKind(*arg) != VALUE_ARRAY) {
        DebugConsole->Output("%s", m.notArray);
        return;
    }
    const RefCountedArray* a = arg->arr;
    // An array value may carry a null pointer or no rows, so both are tested before rows[0] is
    // read. An array with two rows is turned down whole, before any entry is touched.
    if (!a || !a->rows || a->rowCount != 1) {
        DebugConsole->Output("%s", m.invalid);
        return;
    }
    // Once for the whole array, not per entry, and also when the array is empty or no entry turns
    // out usable.
    if (flush) Graphics_Flush();
    const ArrayRow& row = a->rows[0];
    for (int32_t i = 0; i < row.length; i++) {
        const ScriptValue& item = row.items[i];
        // Only VALUE_REAL entries are accepted, because item.real is read below without a further
        // check of the kind.
        if (ValueKind(item) != VALUE_REAL) {
            DebugConsole->Output(m.wrongEntry, i);
            continue;
        }
        const int32_t index = TruncToInt32(item.real);
        switch (each(index)) {
        case Handled::Done: break;
        case Handled::NotFound: DebugConsole->Output(m.notFound, index); break;
        // Returns with -1 still in place. Entries before this one keep what was done to them;
        // those after it are not reached.
        case Handled::Refused: DebugConsole->Output(m.refused, index); return;
        }
    }
    // An empty row gets here too, so an empty array answers 0.
    SetReal(*result, 0.0);
}

// Gives Done or NotFound and never Refused, which is why its message set can hold a null last
// line.
Handled PrefetchBackground(int32_t index)
{
    const CBackground* b = Background_Data(index);
    if (!b) return Handled::NotFound;
    PrefetchSlot(b->TextureSlot());
    return Handled::Done;
}

// ForEachIndex has flushed the batch once by the time this runs, so it isn't repeated per
// background.
Handled FlushBackground(int32_t index)
{
    const CBackground* b = Background_Data(index);
    if (!b) return Handled::NotFound;
    FlushSlot(b->TextureSlot());
    return Handled::Done;
}

void F_BackgroundPrefetchMulti(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    static const MultiMessages m = {
        "background_prefetch_multi: parameter should be array of sprite indices\n",
        "background_prefetch_multi: array parameter invalid\n",
        "background_prefetch_multi: array entry %d has wrong type\n",
        "background_prefetch_multi: Background id %d not found\n", nullptr};
    // args points at argument 0, which is the array. Passing false leaves the vertex batch alone,
    // since loading a texture ahead of use drops nothing.
    ForEachIndex(result, args, m, false, PrefetchBackground);
}

void F_BackgroundFlushMulti(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    static const MultiMessages m = {
        "background_flush_multi: parameter should be array of sprite indices\n",
        "background_flush_multi: array parameter invalid\n",
        "background_flush_multi: array entry %d has wrong type\n",
        "background_flush_multi: Background id %d not found\n", nullptr};
    // The flag and the function go together: true makes ForEachIndex flush the batch that
    // FlushBackground relies on having been sent.
    ForEachIndex(result, args, m, true, FlushBackground);
}

void F_SpritePrefetchMulti(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    static const MultiMessages m = {"sprite_prefetch_multi: parameter should be array of sprite indices\n",
                                    "sprite_prefetch_multi: array parameter invalid\n",
                                    "sprite_prefetch_multi: array entry %d has wrong type\n",
                                    "sprite_prefetch_multi: Sprite id %d not found\n",
                                    "sprite_prefetch_multi: not supported for vector sprites (sprite id %d)\n"};
    // Unlike the background forms, PrefetchSprite can return Refused, so all five lines must be
    // present here.
    ForEachIndex(result, args, m, false, PrefetchSprite);
}

void F_SpriteFlushMulti(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    static const MultiMessages m = {"sprite_flush_multi: parameter should be array of sprite indices\n",
                                    "sprite_flush_multi: array parameter invalid\n",
                                    "sprite_flush_multi: array entry %d has wrong type\n",
                                    "sprite_flush_multi: Sprite id %d not found\n",
                                    "sprite_flush_multi: not supported for vector sprites (sprite id %d)\n"};
    // The batch goes out once, then the frames of each listed sprite are flushed in array order.
    ForEachIndex(result, args, m, true, FlushSprite);
}

}  // namespace

void ResourceFns_RegisterSpritePrefetch()
{
    // The number after the function is its argument count; the array forms also take 1, the array
    // itself.
    Function_Add("sprite_prefetch", F_SpritePrefetch, 1, 0);
    Function_Add("sprite_prefetch_multi", F_SpritePrefetchMulti, 1, 0);
    Function_Add("sprite_flush", F_SpriteFlush, 1, 0);
    Function_Add("sprite_flush_multi", F_SpriteFlushMulti, 1, 0);
}

void ResourceFns_RegisterCacheSizes()
{
    // The four names share F_Zero, which reads no arguments, so their differing counts need no
    // separate functions.
    Function_Add("sprite_set_cache_size", F_Zero, 2, 0);
    Function_Add("sprite_set_cache_size_ext", F_Zero, 3, 0);
    Function_Add("font_set_cache_size", F_Zero, 2, 0);
    Function_Add("sprite_get_tpe", F_Zero, 2, 0);
}

void ResourceFns_RegisterBackgroundPrefetch()
{
    Function_Add("background_prefetch", F_BackgroundPrefetch, 1, 0);
    Function_Add("background_prefetch_multi", F_BackgroundPrefetchMulti, 1, 0);
    Function_Add("background_flush", F_BackgroundFlush, 1, 0);
    Function_Add("background_flush_multi", F_BackgroundFlushMulti, 1, 0);
}

void ResourceFns_RegisterAssetLookup()
{
    // Fills the object, timeline and room slots when the look-ups are registered. F_AssetGetType
    // skips a null slot, so without this such names could come back as -1.
    InstallWorldFinders();
    Function_Add("asset_get_index", F_AssetGetIndex, 1, 0);
    Function_Add("asset_get_type", F_AssetGetType, 1, 0);
}

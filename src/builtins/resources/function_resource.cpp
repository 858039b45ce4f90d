// The "Resource.." group's registrar: its fourteen families in the group's fixed order
// (sprites, cache sizes, sprite settings, sprite making, sprite prefetch, version-2 sprite
// speeds, backgrounds, background prefetch, sounds and fonts, scripts, paths, timelines and
// objects, rooms, asset lookup). A null family is one not built yet.
#include "builtins/groups.h"
#include "builtins/resources/resource_families.h"
#include "builtins/sound/sound_builtins.h"

namespace {

using Family = void (*)();

// The twelfth family is built in two parts: the timelines, then the objects.
struct FamilyStep {
    Family parts[2];
};

const FamilyStep kFamilies[] = {
    {{ResourceFns_RegisterSpriteQueries}},    // sprite_name .. sprite_collision_mask
    {{ResourceFns_RegisterCacheSizes}},       // sprite_set_cache_size .. sprite_get_tpe
    {{ResourceFns_RegisterSpriteSettings}},   // sprite_set_offset .. sprite_set_alpha_from_sprite
    {{ResourceFns_RegisterSpriteMaking}},     // sprite_add .. sprite_save
    {{ResourceFns_RegisterSpritePrefetch}},   // sprite_prefetch .. sprite_flush_multi
    {{ResourceFns_RegisterSpriteSpeeds}},     // sprite_set_speed .. sprite_get_speed (version 2)
    {{ResourceFns_RegisterBackgrounds}},  // background_name .. background_save
    {{ResourceFns_RegisterBackgroundPrefetch}},   // background_prefetch .. background_flush_multi
    {{ResourceFns_RegisterSounds, ResourceFns_RegisterFonts}},   // sound_name .. audio_delete, then the fonts
    {{ResourceFns_RegisterScripts}},      // script_exists .. script_execute
    {{ResourceFns_RegisterPaths}},        // path_name .. path_shift
    {{ResourceFns_RegisterTimeLines, ResourceFns_RegisterObjects}},   // timeline_name .. timeline_max_moment, then objects
    {{ResourceFns_RegisterRooms}},        // room_name .. room_set_camera
    {{ResourceFns_RegisterAssetLookup}},  // asset_get_index, asset_get_type
};

}  // namespace

void Function_Resource_Init()
{
    for (const FamilyStep& step : kFamilies)
        for (Family part : step.parts)
            if (part)
                part();
}

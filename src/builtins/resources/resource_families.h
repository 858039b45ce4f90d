// The families of the "Resource.." group that are built; Function_Resource_Init runs them in
// the group's fixed order.
#pragma once

// sprite_name .. sprite_collision_mask (resource_sprites.cpp).
void ResourceFns_RegisterSpriteQueries();
// sprite_set_offset .. sprite_set_alpha_from_sprite (resource_sprites.cpp).
void ResourceFns_RegisterSpriteSettings();
// sprite_set_speed, sprite_get_speed_type, sprite_get_speed; version-2 games only
// (resource_sprites.cpp).
void ResourceFns_RegisterSpriteSpeeds();
// sprite_set_cache_size .. sprite_get_tpe: answered with 0 (resource_assets.cpp).
void ResourceFns_RegisterCacheSizes();
// sprite_add .. sprite_save (resource_sprite_making.cpp).
void ResourceFns_RegisterSpriteMaking();
// sprite_prefetch .. sprite_flush_multi (resource_assets.cpp).
void ResourceFns_RegisterSpritePrefetch();
// background_name .. background_save (resource_backgrounds.cpp).
void ResourceFns_RegisterBackgrounds();
// background_prefetch .. background_flush_multi (resource_assets.cpp).
void ResourceFns_RegisterBackgroundPrefetch();
// asset_get_index, asset_get_type (resource_assets.cpp).
void ResourceFns_RegisterAssetLookup();
// script_exists, script_get_name, script_get_text, script_execute (resource_scripts.cpp).
void ResourceFns_RegisterScripts();
// path_name .. path_shift (resource_paths.cpp).
void ResourceFns_RegisterPaths();
// font_name .. font_get_dynamic_texture_size: the font names of the sounds-and-fonts family
// (resource_fonts.cpp).
void ResourceFns_RegisterFonts();
// timeline_name .. timeline_max_moment (resource_timelines.cpp).
void ResourceFns_RegisterTimeLines();
// object_name .. object_event_add; the depth pair only outside version-2 games
// (resource_objects.cpp).
void ResourceFns_RegisterObjects();
// room_name .. room_set_camera, with the version switches (resource_rooms.cpp).
void ResourceFns_RegisterRooms();

// The families of the "Graphic.." group. Function_Graphics_Init registers them in the group's
// fixed order; each family is defined beside its built-ins.
#pragma once

// draw_getpixel .. draw_clear_alpha: pixel reading, draw colour, colour values, blend, alpha
// test and clear (draw_colour_builtins.cpp).
void GraphicsFns_RegisterColour();
// draw_point .. draw_set_circle_precision (draw_shape_builtins.cpp).
void GraphicsFns_RegisterShapes();
// texture_exists .. texture_get_uvs: the texture names of the primitive family (its primitive
// and sprite, background and font texture names join at its start when they land)
// (texture_builtins.cpp).
void GraphicsFns_RegisterTextures();
// draw_background .. draw_background_tiled_ext: the background names that close the sprite
// and background drawing family (background_draw_builtins.cpp).
void GraphicsFns_RegisterBackgroundDraw();
// draw_set_font .. draw_text_ext_transformed_colour: font, alignments, measures and text
// drawing (text_builtins.cpp).
void GraphicsFns_RegisterText();
// shader_enable_corner_id (texture_builtins.cpp).
void GraphicsFns_RegisterCornerId();
// display_get_width .. screen_save_part: the display family (display_builtins.cpp), with the
// window names in its middle.
void GraphicsFns_RegisterDisplay();
// window_set_visible .. window_views_mouse_set (window_builtins.cpp).
void GraphicsFns_RegisterWindow();
// tile_get_x .. tile_layer_depth: the legacy tiles of the running room (tile_builtins.cpp).
void GraphicsFns_RegisterTiles();
// surface_create .. surface_copy_part (surface_builtins.cpp).
void GraphicsFns_RegisterSurfaces();
// skeleton_animation_set .. skeleton_get_bounds (skeleton_builtins.cpp).
void GraphicsFns_RegisterSkeleton();
// draw_primitive_begin .. draw_vertex_texture_colour: the start of the primitive family
// (primitive_builtins.cpp).
void GraphicsFns_RegisterPrimitives();
// collision_shape .. draw_sprite_tiled_ext: the sprite names of the sprite and background
// drawing family (draw_sprite_builtins.cpp).
void GraphicsFns_RegisterSpriteDraw();
// draw_enable_swf_aa, draw_set_swf_aa_level, draw_get_swf_aa_level (draw_sprite_builtins.cpp).
void GraphicsFns_RegisterVectorAA();

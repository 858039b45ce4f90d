// The families of the "Graphic.." group. Function_Graphics_Init registers them in the group's
// fixed order; each family is defined beside its built-ins.
#pragma once

// draw_getpixel .. draw_clear_alpha: pixel reading, draw colour, colour values, blend, alpha
// test and clear (draw_colour_builtins.cpp).
void GraphicsFns_RegisterColour();
// draw_point .. draw_set_circle_precision (draw_shape_builtins.cpp).
void GraphicsFns_RegisterShapes();

// The registrars of the built-in groups, each defined beside its group's built-ins. A group
// that is not built yet has a null entry in the step table of registration.cpp; it takes its
// place there when it lands, so the order of the names never changes.
#pragma once

// Step 2, "Game..": instances, motion, collisions, rooms and game flow (function_game.cpp).
void Function_Game_Init();
// Step 3, "Math..": maths, random numbers, conversions, strings, arrays and geometry
// (function_math.cpp).
void Function_Math_Init();
// Step 4, "Graphic..": drawing, colours, render states and shapes (function_graphics.cpp).
void Function_Graphics_Init();
// Step 7, "Resource..": asset built-ins, fourteen families in a fixed order
// (function_resource.cpp).
void Function_Resource_Init();
// Step 8, "Interaction..": dialogs, high scores, keyboard and mouse (function_interaction.cpp).
void Function_Interaction_Init();
// Step 6, "File..": binary and text files, the file system, file names, programs and
// parameters, INI files, HTTP, JSON, zip archives and CSV (function_file.cpp).
void Function_File_Init();
// Step 11, "Misc..": events and variables, external libraries, debug output and host
// functions, dates and game speed (function_misc.cpp).
void Function_Misc_Init();
// Step 16, "Buffers..": binary buffers (data/buffer_builtins.cpp).
void Function_Buffers_Init();
// Step 20, "Quon..", third registrar: the 153 layer built-ins (layer_builtins.cpp).
void Function_Layer_Init();

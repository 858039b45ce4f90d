// The global built-in variables: the arguments of the running script, constants and the
// game's identity, its directories, the room and run state with the room's backgrounds and
// views, input, the score display, time, the current event and errors. Each is an entry of
// the built-in variable registry whose getter and setter read and write the state that owns
// it.
#pragma once

// Makes the registry's registration steps the instance built-ins, then the global built-ins
// and the platform variables. Run at subsystem start, before the registry is filled.
void BuiltinVariables_Install();

// Registers every global built-in in its fixed order, then the platform variables.
void Variable_RegisterGlobalBuiltIns();
// Registers the platform variables (os_type, os_device, os_version, os_browser, browser_width,
// browser_height) after the global built-ins; installed by the platform services, null until
// then.
extern void (*g_RegisterPlatformVariables)();

// The groups of the global built-ins, in registration order.
void GlobalVars_RegisterArguments();      // argument_relative ... undefined
void GlobalVars_RegisterRunState();       // room ... health
void GlobalVars_RegisterIdentity();       // game_id ... program_directory
void GlobalVars_RegisterRoom();           // instance_count ... view_camera
void GlobalVars_RegisterInput();          // mouse_x ... keyboard_string
void GlobalVars_RegisterScoreDisplay();   // cursor_sprite ... caption_health
void GlobalVars_RegisterClock();          // fps ... font_texture_page_size

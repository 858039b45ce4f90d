// The families of the "Misc.." group. Function_Misc_Init interleaves them in the group's
// fixed order; each family is defined beside its built-ins.
#pragma once

// event_inherited, event_perform, event_user, event_perform_object (events.cpp).
void MiscFns_RegisterEvents();
// The external-library names, external_define .. external_call8 (external_builtins.cpp).
void MiscFns_RegisterExternal();
// variable_global_exists .. variable_instance_get_names (variables.cpp).
void MiscFns_RegisterVariables();
// The 49 date names, date_current_datetime .. date_get_timezone (dates.cpp).
void MiscFns_RegisterDates();
// game_set_speed, game_get_speed (game_speed.cpp).
void MiscFns_RegisterGameSpeed();
// window_handle, window_device (debug_output.cpp).
void MiscFns_RegisterWindow();
// show_debug_message, show_debug_overlay, debug_event, debug_get_callstack,
// set_program_priority, set_application_title (debug_output.cpp).
void MiscFns_RegisterDebug();
// clipboard_has_text, clipboard_set_text, clipboard_get_text (debug_output.cpp).
void MiscFns_RegisterClipboard();
// alarm_set, alarm_get (alarms.cpp).
void MiscFns_RegisterAlarms();

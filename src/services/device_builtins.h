// The device, display and system-information built-ins of the platform-service layer, entered
// by its registrar family by family (the names of one family in their fixed order).
#pragma once

// Quon_GetTimer .. os_get_config.
void Services_RegisterTimerAndConfig();
// os_get_info .. code_is_compiled, then the display's dots per inch and GUI size.
void Services_RegisterSystemInfo();
// display_get_dpi_x .. display_set_gui_maximize (display_gui_builtins.cpp).
void Services_RegisterDisplayGui();
// The device pointers (buttons, room, raw and GUI positions), tilt and keypad.
void Services_RegisterDevicePointers();
// window_has_focus.
void Services_RegisterWindowFocus();
// os_is_network_connected, os_powersave_enable, os_lock_orientation.
void Services_RegisterNetworkAndPower();
// bsl_release_mode and the application surface.
void Services_RegisterReleaseAndSurface();

// The operating-system constants and the six read-only platform variables (os_type, os_device,
// os_version, os_browser, browser_width, browser_height).
#pragma once

// Appends the platform-service constants; the version-2 flag picks os_psp (clear) or the
// keyboard-view families (set).
void InitOSConstants(bool version2Game);
// Registers the six variables, getters only.
void InitOSVariables();

// The release number "lsb_release -r" prints, read anew on each call: -1 when the command
// cannot be run, 0 when it prints nothing that reads as a number.
double Platform_GetOSVersion();

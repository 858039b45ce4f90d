// The gamepad built-ins and the start-up of the gamepads: shipped, file and environment
// mappings, then the device back end.
#pragma once

#include <cstdint>

void Function_Gamepad_Init();
// Reads a mapping file, save area first, else the bundle; the number of mappings added.
int32_t Gamepad_AddMappingsFromFile(const char* name);

// The system events of gamepad connections: the map {"event_type", "pad_index"} posted as an
// asynchronous system event, installed into the pads' connection hook and the restart hook.
#pragma once

#include <cstdint>

constexpr int32_t kAsyncSystemEvent = 75;

void GamepadEvents_Post(int32_t index, bool connected);
void GamepadEvents_Install();

// Gamepad connection changes become "gamepad discovered" and "gamepad lost" system events.
#include "builtins/interaction/gamepad_events.h"

#include "data/ds_native.h"
#include "platform/system/async_request.h"
#include "platform/input/gamepad.h"
#include "world/run/main_loop_hooks.h"

// Announces gamepad connection changes to scripts: each change becomes a map with the event's name
// and the pad's index, posted as an asynchronous system event once GamepadEvents_Install has set
// the hooks.
void GamepadEvents_Post(int32_t index, bool connected)
{
    const int32_t map =
        DsMap_CreateWithPairsOrEnd(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost", "pad_index",
                                   static_cast<double>(index), static_cast<const char*>(nullptr));
    PostAsyncEvent(map, kAsyncSystemEvent);
}

void GamepadEvents_Install()
{
    g_GamepadHooks.connectionChanged = GamepadEvents_Post;
    g_GameLoopHooks.announceGamepads = Gamepad_AnnounceConnected;
}

// The asynchronous phase of the frame step: drains the producers, then turns every complete
// request of the list into one asynchronous event with its result map as async_load.
#pragma once

#include <cstdint>

// Producers drained first, in this order, before any lock is taken (null: nothing yet).
struct AsyncProducers {
    void (*iapProcessEvents)();
    void (*pushProcessQueue)();
    void (*scriptCallbacksProcessQueue)();
    void (*httpTick)();
};
extern AsyncProducers g_AsyncProducers;

// The map handed to the event being dispatched; -1 outside one.
extern int32_t g_AsyncLoad;
// The map handed to an animation or gesture event (event_data); -1 outside one.
extern int32_t g_EventData;

void HandleAsyncEvents();

// Installs the phase in the frame step and the async_load variable.
void Async_Install();

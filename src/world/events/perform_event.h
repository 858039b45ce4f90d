// Performing events: the search for an event's handler along an object's parent chain (with
// the extra rule for collisions), running it with the current-event state set, the limit of
// 32 nested events, the filter that holds events back while a room change is pending,
// timeline moments, and the display names of events and keys used by error reports.
#pragma once

#include <cstdint>

#include "vm/run/running_event.h"

class CEvent;
class CInstance;

// The event type while a timeline moment runs.
constexpr int32_t kTimeLineEventType = 100000;

// The handler of (type, number) for the object, its own or inherited; *owner names the object
// whose table holds it. A collision with an object also finds the handlers for the other
// object's ancestors, nearest first. Null when there is none.
CEvent* FindEventHandler(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner);

// Runs the handler's code for self and other, throwing the result away.
void CEvent_Execute(CEvent* event, CInstance* self, CInstance* other);

// Performs one event of the object for self and other, unless a pending room change holds
// it back (only create, destroy, alarm, other and pre-create events of persistent instances,
// or in persistent rooms, still run then; clean-up runs unless a script error is pending).
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// The same without the pending-room filter (asynchronous and network events).
void PerformEventDirect(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                        int32_t number);
// PerformEvent with the instance as self and its own object; a null instance does nothing.
void PerformInstanceEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number);
// The event for every active instance of the current room (none while a room change is pending),
// once each; of the instances the events make, those made by the instances walked from the
// start get it too when they land further on (instance_walk.h).
void PerformEventAll(int32_t type, int32_t number);
// Runs one timeline moment for self and other (nothing while a room change is pending).
void PerformTimeLineEvent(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment);

// The display name of an event; valid until the next call.
const char* Event_GetName(int32_t type, int32_t number);
// The display name of a key code; valid until the next call.
const char* Event_GetKeyName(int32_t code);

// What moments need of the timeline resources; the timeline module installs it. With null
// entries there are no timelines.
struct TimeLineLink {
    // The moment's handler: a CEvent pointer, or a script index tagged in bit 0 (index x 2 + 1);
    // 0 for no such timeline or moment.
    intptr_t (*momentEntry)(int32_t timeLine, int32_t moment);
    // The moment's step, 0 out of range.
    int32_t (*momentTime)(int32_t timeLine, int32_t moment);
    // The number of moments; -1 when no timeline has the index.
    int32_t (*momentCount)(int32_t timeLine);
    // The first moment whose time is at or after the position, and the last at or before it.
    int32_t (*firstAtOrAfter)(int32_t timeLine, float position);
    int32_t (*lastAtOrBefore)(int32_t timeLine, float position);
    // Told when a moment starts (true) and returns (false): what the moment's code frees of
    // its timeline is released only once no moment runs.
    void (*momentRunning)(bool running);
};
extern TimeLineLink g_TimeLineLink;

// The event passes of the frame step that share one walk: for each object that has the event
// (the per-event object lists), that object's own instances, skipping the destroyed, the
// deactivated and those created after the pass began. The step pass, the alarm pass, the
// timeline pass and the runner of asynchronous other-type events.
#pragma once

#include <cstdint>

// Step kinds: the event number of the step event.
constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;

// Performs step event (3, kind) on every eligible instance.
void HandleStep(int32_t kind);
// Counts the alarms down and performs alarm a when it reaches 0 from 1; only instances of
// objects with that alarm event count it.
void HandleAlarm();
// Advances the running timelines of the current room's instances and runs their moments.
void TimeLine_UpdateInstances();
// Performs asynchronous event (7, subtype) on every eligible instance without the pending-room
// filter; subtypes outside 60..75, and 65, 66 and 68, do nothing.
void PerformAsyncEvent(int32_t subtype);

// The common walk of the passes: reads and advances the pass counter, then calls visit for
// every eligible instance of every object listed for (type, subtype).
void EventPass_Walk(int32_t type, int32_t subtype, void (*visit)(class CInstance* instance, void* data),
                    void* data);
// Takes the next pass stamp; with EventPass_WalkAt, one stamp serves several walks.
int64_t EventPass_TakeStamp();
// The common walk with a stamp already taken.
void EventPass_WalkAt(int32_t type, int32_t subtype, int64_t pass, void (*visit)(class CInstance* instance, void* data),
                      void* data);
// The same walk without a pass stamp or any filter: every instance of every listed object
// (a walk with its own eligibility rule).
void EventPass_WalkObjects(int32_t type, int32_t subtype, void (*visit)(class CInstance* instance, void* data),
                           void* data);

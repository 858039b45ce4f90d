// The event running now and the nesting of events, set around every event handler's run (the
// world finds the handler; the run and its bookkeeping are one step here): event_object,
// event_type, event_number, the "relative" flag and error reports read them.
#pragma once

#include <cstdint>

class CCode;
class QNObjectBase;

// The event being prepared or run, for event_object, event_type, event_number and error
// reports: the object whose table holds the handler (the timeline while a moment runs), the
// type (100000 for a timeline moment) and the subtype (or the moment's time).
extern int32_t Current_Event_Object;
extern int32_t Current_Event_Type;
extern int32_t Current_Event_Number;

// Sets the current event for as long as it lives, then restores the one before.
struct CurrentEventScope {
    CurrentEventScope(int32_t object, int32_t type, int32_t number)
        : savedObject(Current_Event_Object), savedType(Current_Event_Type), savedNumber(Current_Event_Number)
    {
        Current_Event_Object = object;
        Current_Event_Type = type;
        Current_Event_Number = number;
    }
    ~CurrentEventScope()
    {
        Current_Event_Object = savedObject;
        Current_Event_Type = savedType;
        Current_Event_Number = savedNumber;
    }
    CurrentEventScope(const CurrentEventScope&) = delete;
    CurrentEventScope& operator=(const CurrentEventScope&) = delete;
    const int32_t savedObject, savedType, savedNumber;
};

// Performed events running right now (nested); at most 32.
extern int32_t Event_Depth;
constexpr int32_t kMaxEventDepth = 32;

// The drag-and-drop "relative" flag: cleared while a handler runs, restored afterwards.
extern bool Argument_Relative;

// Runs an event handler's code (null: none) for self and other as event (object, type, number),
// within the nesting limit (beyond it the fatal recursion report instead), the current event
// set and the "relative" flag cleared for the run, all restored after; the result is thrown
// away. Nothing runs while the interpreter is off.
void VM_RunEvent(CCode* code, QNObjectBase* self, QNObjectBase* other, int32_t object, int32_t type,
                 int32_t number);

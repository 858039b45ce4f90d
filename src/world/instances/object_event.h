// The handler of one event of an object (or of a timeline moment): the code object that
// runs it. An event counts as defined only once its name is set, which loading does when it
// gives the event its code.
#pragma once

#include <cstdint>

#include "vm/run/running_event.h"

class CCode;

class CEvent {
public:
    CEvent() = default;
    // Deletes a code object that no list holds (one made for a negative code entry).
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    CCode* code = nullptr;        // not owned: code objects live on the global code list
    const char* name = nullptr;   // null: not defined

    bool IsDefined() const { return name != nullptr; }

    // Reads an event from its action list at a file offset (an object's event entry from
    // its word 1, a timeline moment's list): the first action record's word 8 names the
    // code entry. The event gets its code and the empty name when the game carries code.
    // False (with the loader's error) when the list or the record lies outside the file.
    static bool LoadFromData(CEvent* event, uint32_t actionListOffset);
    // Per-event preparation: nothing to prepare.
    static bool Compile(CEvent* event) { return event != nullptr; }
};

// The event being prepared or run: Current_Event_Object, _Type and _Number (vm/run/running_event.h).

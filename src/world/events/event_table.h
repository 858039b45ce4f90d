// Per-object tables of resolved handlers: for every event type but collisions and every
// subtype an object or one of its ancestors handles, the handler found along the parent chain
// and the object that owns it. A table is built at its first use and again after any change
// to events, parents or the set of objects, so a lookup is one index instead of a chain walk.
#pragma once

#include <cstdint>

class CEvent;
class CObjectDef;

struct ResolvedEvent {
    CEvent* handler;    // null: no handler along the chain
    int32_t owner;      // the object whose table holds it
};

// One object's resolved handlers, owned by the object. Only a table whose chain could be
// followed has entries (and answers), and never for collisions.
struct ResolvedEventTable {
    uint32_t generation;        // the change count it was built at; 0: never built
    uint16_t answers;           // bit per event type the table answers for (none: always search)
    int32_t counts[15];         // subtypes covered per event type
    ResolvedEvent* items[15];   // counts[type] entries each
};

// The entry of every subtype beyond a table's counts: no handler along the chain.
extern const ResolvedEvent g_NoResolvedEvent;

// Counts changes to events, parents and the set of objects; a table built at another count is
// stale.
extern uint32_t g_EventTableGeneration;
// Marks every table stale (after an event, parent or object change).
void EventTable_Invalidate();

// Builds the object's table for the current change count (called by the lookup when stale);
// a table that cannot be built is left unusable.
void EventTable_Build(CObjectDef* object);
// Frees the table's blocks (the object's destruction).
void EventTable_Free(ResolvedEventTable* table);

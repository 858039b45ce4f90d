// The global slots the object runtime fills with its own objects at start-up (its
// constructors, Math, JSON, the global functions, "global", "bw", "resource"), each with the
// value it put there. A save cannot write such an object, only that the slot held an object,
// so a load gives the slot the runtime's value back, whatever the game has put there since.
// The recorded objects are roots of the collector: a game that sets Math = 5 leaves nothing
// else holding Math, and the load must not hand back a freed object.
#pragma once

#include <cstdint>

#include "script/value.h"

class QNObjectBase;

// Records what the global object's slot holds now when it is an object value (anything else is
// not recorded); a slot recorded before is recorded anew. A record that cannot be made ends the
// run for want of memory.
void RuntimeGlobals_Record(QNObjectBase* global, int32_t slot);
// The value the runtime put into the slot at start-up, or null when it put no object there.
const ScriptValue* RuntimeGlobals_Find(int32_t slot);
// Forgets every record (the objects are no longer roots): before the runtime fills a new
// global object, and when every object is freed.
void RuntimeGlobals_Forget();

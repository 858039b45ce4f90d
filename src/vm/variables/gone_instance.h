// Reads, writes and calls through a value that names an instance its room has let go (an
// object-globals game keeps such an instance, without variables, while values may name it):
// the game sees what the instance's id shows, the live instance holding that id now (a
// persistent instance carried into the next room) or the error of a missing instance. A value
// naming an instance compares and orders by that id too, whatever became of the instance.
#pragma once

#include <cstdint>

#include "script/object_base.h"
#include "vm/links/world_link.h"

struct VMExecContext;

// The live instance holding a gone instance's id, or null.
QNObjectBase* GoneInstance_Live(QNObjectBase* gone);
// The same; null after reporting the missing instance as a read (read true) or a write through
// its id reports it.
QNObjectBase* GoneInstance_Reach(QNObjectBase* gone, bool read);

// The object a read (ctx given) or write (ctx null) through a value naming o reaches: o
// itself unless o is gone.
inline QNObjectBase* Object_Reach(QNObjectBase* o, VMExecContext* ctx)
{
    return o != nullptr && o->IsGone() ? GoneInstance_Reach(o, ctx != nullptr) : o;
}

// The object a function that reads or changes the object a value names works on (the object
// runtime's built-ins: its own properties, their attributes, its extensible state, its
// prototype; a walk of its names): the value's object, where a value naming an instance its
// room has let go names the live instance holding its id, exactly as a read through the value
// does. Null, after reporting the missing instance as such a read reports it, when no instance
// holds the id; null for a value that names no object.
inline QNObjectBase* Value_ReachObject(const ScriptValue& v)
{
    if (ValueKind(v) != VALUE_OBJECT)
        return nullptr;
    return v.obj != nullptr && v.obj->IsGone() ? GoneInstance_Reach(v.obj, true) : v.obj;
}

// The object a conversion of a value to text or to a primitive asks for its methods: o, or
// for a gone instance the live instance holding its id. A gone instance that none holds stays
// itself (no properties, nothing to call) and is not reported: a conversion or a comparison
// goes by the value, as the id of a missing instance converts without reaching an instance.
inline QNObjectBase* Object_Converted(QNObjectBase* o)
{
    if (o == nullptr || !o->IsGone())
        return o;
    QNObjectBase* live = GoneInstance_Live(o);
    return live != nullptr ? live : o;
}

// The id a value naming o compares and orders by when o is an instance, live or gone: false
// for anything else (a struct, an Array, a function, no object). An instance keeps its id from
// the moment a value can name it, so a value judged equal to another (a map key) stays so.
inline bool Object_InstanceId(QNObjectBase* o, int32_t* id)
{
    if (o == nullptr || o->objectKind != OBJECT_INSTANCE || g_VMWorld.instanceIdOf == nullptr)
        return false;
    *id = g_VMWorld.instanceIdOf(o);
    return true;
}

// Whether values naming a and b are one value (==, ===, the data structures' searches, a map
// key, a property definition): two instances when they have one id, whether each is live,
// carried, loaded, deactivated or gone, as the id is in an ordinary game; any other object only
// itself.
inline bool Object_Same(QNObjectBase* a, QNObjectBase* b)
{
    int32_t ia = 0, ib = 0;
    if (Object_InstanceId(a, &ia) && Object_InstanceId(b, &ib))
        return ia == ib;
    return a == b;
}

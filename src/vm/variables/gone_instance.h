// Reads, writes, calls and comparisons through a value that names an instance its room has let
// go (an object-globals game keeps such an instance, without variables, while values may name
// it): the game sees what the instance's id shows, the live instance holding that id now (a
// persistent instance carried into the next room) or the error of a missing instance.
#pragma once

#include "script/object_base.h"

struct VMExecContext;

// The live instance holding a gone instance's id, or null.
QNObjectBase* GoneInstance_Live(QNObjectBase* gone);
// The same; null after reporting the missing instance as a read (ctx given) or a write (ctx
// null) through its id reports it.
QNObjectBase* GoneInstance_Reach(QNObjectBase* gone, VMExecContext* ctx);

// The object a read (ctx given) or write (ctx null) through a value naming o reaches: o
// itself unless o is gone.
inline QNObjectBase* Object_Reach(QNObjectBase* o, VMExecContext* ctx)
{
    return o != nullptr && o->IsGone() ? GoneInstance_Reach(o, ctx) : o;
}

// What a value naming o is when compared with another (==, ===, the data structures' searches
// and the key of a map): the live instance holding a gone instance's id, else o itself. So a
// value held before a persistent instance was carried still equals the instance.
inline QNObjectBase* Object_Identity(QNObjectBase* o)
{
    if (o == nullptr || !o->IsGone())
        return o;
    QNObjectBase* live = GoneInstance_Live(o);
    return live != nullptr ? live : o;
}

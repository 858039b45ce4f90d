// What variable access and messages need from the game world: finding instances by id, by
// object (with descendants and the pending lists) and the first active one, and naming
// objects. The game world installs these when it starts; until then there are no instances
// and no objects.
#pragma once

#include <cstdint>

class QNObjectBase;

struct VMWorldLink {
    // The first instance of the running room's active list that is neither marked for
    // destruction nor deactivated; null when none.
    QNObjectBase* (*firstActive)();
    // The first live instance of the object or its descendants, else the first live one of
    // that object (or a descendant) in the pending activation list, then in the new-instance
    // list; null when none.
    QNObjectBase* (*firstOfObject)(int32_t objectIndex);
    // Calls visit for every live instance of the object and its descendants, then for those of
    // the pending activation and new-instance lists, each instance once; returns how many were
    // visited.
    int32_t (*forEachOfObject)(int32_t objectIndex, void (*visit)(QNObjectBase*, void*), void* data);
    // The instance with that id unless it is missing or marked for destruction (a deactivated
    // instance is found).
    QNObjectBase* (*findById)(int32_t id);
    // The object's name, or null when no object has that index.
    const char* (*objectName)(int32_t objectIndex);
    // The object index of an instance (-1 for anything that is no instance).
    int32_t (*objectIndexOf)(QNObjectBase* instance);
    // Calls visit for every instance of the running room's active list, in list order (null: a
    // room without instances).
    void (*forEachInRoom)(void (*visit)(QNObjectBase*, void*), void* data) = nullptr;
    // Whether an instance is active: neither marked for destruction nor deactivated (null: all
    // are).
    bool (*isActive)(QNObjectBase* instance) = nullptr;
    // Writes the instances forEachOfObject would visit, in the same order, into items while
    // they fit (capacity) and returns how many there are: more than capacity asks for a call
    // with room for all (null: forEachOfObject serves).
    int32_t (*gatherOfObject)(int32_t objectIndex, QNObjectBase** items, int32_t capacity) = nullptr;
    // The id of an instance, live or gone (null: there are no instances).
    int32_t (*instanceIdOf)(QNObjectBase* instance) = nullptr;
    // Object-globals games: the slot of the field an object that is no instance holds for a
    // built-in instance variable, or -1 for a built-in that stays the game's own on every self
    // (null: every built-in does).
    int32_t (*builtinFieldSlot)(QNObjectBase* object, int32_t builtinIndex) = nullptr;
};
extern VMWorldLink g_VMWorld;

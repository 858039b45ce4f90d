// The collector of script objects: a stop-the-world mark and sweep over the object table that
// runs, in object-globals games only, as the first phase of every frame step and once at game
// end; the write-target stack that brackets every store into an object; and the release of
// every object at shut-down.
#pragma once

#include <cstdint>

class QNObjectBase;
struct ScriptValue;

// The marking state of one collection (the mark bitmap and the work still to do), handed to
// the root markers.
struct GCMarker;

// One full collection. Nothing when the object-globals flag is clear, or while a collection
// runs (a "dispose" function may call code that asks for one). A collection never fails for
// want of memory: its marking keeps its room from one collection to the next and, when that
// room cannot grow, walks the marked objects again instead; only when what it reached cannot
// be recorded at all (arrays beyond its room, an object outside the table) does it free
// nothing that time.
void GC_Collect();

// Marks the object and everything it reaches (its prototype, its cells, a function object's
// scope and bound "this"). The walk keeps its own work list, so long chains cost no native
// stack.
void GC_MarkObject(GCMarker* marker, QNObjectBase* object);
// Marks what a value holds: the object of an object or accessor value, every element of an
// array.
void GC_MarkValue(GCMarker* marker, const ScriptValue* value);

// Holders of values outside the object graph (rooms and their instances, data structures,
// the instances that run layer and camera scripts) mark what they hold through a root marker.
// The markers run after the global object, in the order they were added; adding one twice
// keeps the first.
using GCRootMarker = void (*)(GCMarker* marker);
void GC_AddRootMarker(GCRootMarker marker);
void GC_RemoveRootMarker(GCRootMarker marker);

// Shut-down: frees every script object ("dispose" functions are not called) and forgets the
// global object. Instances are left to the rooms and the instance map that own them. Nothing
// when the object-globals flag is clear.
void GC_FreeAllObjects();
// Called by GC_FreeAllObjects so that the object runtime forgets the objects it keeps (its
// prototypes, the head of the global scope chain, its cached slot numbers); null: none.
extern void (*g_GCForgetRuntimeObjects)();

// The write-target stack: the object whose cells are about to be written. Push and pop act
// only in object-globals games; the top is null when the stack is empty.
void PushWriteTarget(QNObjectBase* object);
void PopWriteTarget();
QNObjectBase* GetWriteTarget();
// The hook a store of an object reference calls with the top write target; the collector
// needs nothing from it.
inline void WriteBarrier(QNObjectBase* target, QNObjectBase* stored) {}

// Points the object base's write-target hooks at this stack.
void GC_InstallWriteTargets();

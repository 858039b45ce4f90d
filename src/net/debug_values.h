// The debugger's writers of live state into a reply: values, the variables of locals,
// instances, objects and globals, an instance's built-in state, the data-structure counts, the
// room's instances, the running game's summary and the paused interpreter's state with its
// call stack. References a request names are checked here before anything is read through them.
#pragma once

#include <cstdint>

class IBuffer;
class QNObjectBase;
class CInstance;
struct ScriptValue;
struct VMExecContext;

// u32 kind word, then the kind's payload.
void Debug_WriteValue(IBuffer* reply, const ScriptValue& v);
// Counted lists of {s32 slot, value} (locals: set or unset; object variables: set only, id base
// added) and {name, value} (object members).
void Debug_WriteLocals(IBuffer* reply, QNObjectBase* object, bool flag);
void Debug_WriteObjectVariables(IBuffer* reply, QNObjectBase* object, bool flag, int32_t idBase);
void Debug_WriteObjectMembers(IBuffer* reply, QNObjectBase* object, bool flag);
void Debug_WriteGlobals(IBuffer* reply, bool flag);
void Debug_WriteInstance(IBuffer* reply, CInstance* instance);
void Debug_WriteDSCounts(IBuffer* reply);
void Debug_WriteInstanceList(IBuffer* reply, bool flag);
// While running: globals (flags bit 3), data-structure counts, instances (bit 0).
void Debug_WriteGlobalState(IBuffer* reply, int32_t flags);
// While paused: the running code and its position, self and other, locals, self's record and
// the call stack, then globals, output text, counts, instances, render state, surfaces and the
// pending error.
void Debug_WriteVMState(IBuffer* reply, int32_t flags);
void Debug_WriteCallStack(IBuffer* reply, VMExecContext* ctx, bool flag);
// Without the flag u32 0; with it the texture slot count, the application surface and the ids
// of every surface.
void Debug_WriteSurfaceList(IBuffer* reply, bool flag);

// The object a wire reference names when it is a live entry of the object table, else null.
QNObjectBase* Debug_FindObject(uint64_t reference);
// The first time a global slot's name goes out (version-2 games): true and marked when the slot
// was not yet marked; true without marking before a names section made the marks.
bool Debug_MarkSent(int32_t index);
// No marks (at login), and the marks made anew for count slots (by every names section).
void Debug_ForgetSentNames();
void Debug_MakeSentNames(int32_t count);

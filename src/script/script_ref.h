// Function objects: a script object that wraps a game script or a native
// implementation, with an optional captured scope and bound "this".
#pragma once

#include "script/object_base.h"

class CInstance;
class CScript;
class CCode;

// The built-in function signature: result (arrives as real 0), self, other,
// argument count, arguments (the caller's values, in place).
using ScriptRefNativeFn = void (*)(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                   ScriptValue* args);
// instanceof: 0 false, 1 true, 2 an exception is pending.
using ScriptRefHasInstanceFn = int (*)(CScriptRef* function, const ScriptValue* value);

class CScriptRef : public QNObjectBase {
public:
    CScript* script = nullptr;
    ScriptRefNativeFn native = nullptr;
    ScriptValue scope;       // object (kind 6) captured for calls, else unset
    ScriptValue boundThis;   // object (kind 6) used as "this", else unset
    CCode* code = nullptr;
    ScriptRefHasInstanceFn hasInstance = nullptr;
    ScriptRefNativeFn construct = nullptr;

    // Made with new (never pooled); enters the object table.
    CScriptRef(uint32_t slotCount, uint32_t defaultKind);
    ~CScriptRef() override;
};

// Function objects.
#include "script/script_ref.h"

// Builds a function object whose two values are unset before it enters the object table;
// destruction releases both.
CScriptRef::CScriptRef(uint32_t slotCount, uint32_t defaultKind) : QNObjectBase(slotCount, defaultKind) {
    objectKind = OBJECT_FUNCTION;
    SetUnset(scope);
    SetUnset(boundThis);
    EnterObjectTable();
}

CScriptRef::~CScriptRef() {
    ReleaseValue(scope);
    ReleaseValue(boundThis);
}

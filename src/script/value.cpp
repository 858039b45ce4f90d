// Releasing values and naming their kinds.
#include "script/value.h"

#include "script/object_base.h"

// Drops what a value holds, chosen by its masked kind, and names kinds as text. Freeing nulls the
// string or array pointer but does not itself rewrite the kind.
void FreeValue(ScriptValue* v) {
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_STRING:
        if (v->str) ReleaseString(v->str);
        v->str = nullptr;
        break;
    case VALUE_ARRAY:
        if (v->arr) ReleaseArrayHolder(v->arr, v);
        v->arr = nullptr;
        break;
    case VALUE_PTR:
        // Without the owned flag the pointer is left as it is; clearing both after the delete
        // makes a second call harmless.
        if ((v->flags & VALUE_FLAG_OWNED) && v->ptr) {
            delete static_cast<OwnedPointee*>(v->ptr);
            v->ptr = nullptr;
            v->flags &= ~VALUE_FLAG_OWNED;
        }
        break;
    // Objects land here too: freeing a value that refers to one leaves the object untouched.
    default:
        break;
    }
}

const char* KindName(const ScriptValue* v) {
    switch (v->kind & VALUE_KIND_MASK) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    // A null object pointer reads as "object", since it is tested before IsFunction.
    case VALUE_OBJECT: return (v->obj && v->obj->IsFunction()) ? "method" : "object";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
    }
}

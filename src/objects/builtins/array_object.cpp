// The Array constructor (called or constructed alike) and Array.isArray.
#include <cmath>

#include "objects/builtins/builtins.h"

namespace {

// Builds arrays for the Array constructor and answers Array.isArray. A single numeric argument is
// a length and gives an array of holes; other arguments become the elements in order.
JS_NATIVE(JS_Array_isArray)
{
    JS_SetBool(result, argc > 0 && JS_IsArray(JS_HeldObject(&args[0])));
}


const JSMethod kFunctions[] = {
    {"isArray", JS_Array_isArray, 0, 0},
};

} // namespace

const JSMethodTable JS_ArrayFunctions = {kFunctions, std::size(kFunctions)};

JS_NATIVE(JS_Array_Construct)
{
    if (argc == 1 && JS_IsNumberKind(ValueKind(args[0]))) {
        // Stays at -1, which is refused below, for a 64-bit integer that does not fit in 32 bits.
        double length = -1.0;
        if (ValueKind(args[0]) == VALUE_REAL)
            length = args[0].real;
        else if (ValueKind(args[0]) == VALUE_INT32)
            length = args[0].i32;
        else if (uint64_t(args[0].i64) >> 32 == 0)
            length = double(args[0].i64);
        // Accepts whole numbers from 0 to 4294967295; 2.5 fails the floor test and NaN fails the
        // comparisons.
        const bool valid = length >= 0 && length <= 4294967295.0 && std::floor(length) == length;
        QNObjectBase* array = JS_NewArrayObject(result, 0);
        if (!valid) {
            JS_ThrowRangeError("NoMessage");
            return;
        }
        // The elements are holes: only the length is set (the store grows to it).
        JS_ResizeStore(JS_ElementStore(array), uint32_t(length));
        QNObjectBase* store = JS_ElementStore(array);
        // Unsetting the cells makes them holes, which the iterating methods skip, rather than
        // undefined elements.
        for (uint32_t i = 0; i < store->slotCount; ++i)
            SetUnset(store->slots[i]);
        return;
    }
    QNObjectBase* array = JS_NewArrayObject(result, uint32_t(argc > 0 ? argc : 0));
    QNObjectBase* store = JS_ElementStore(array);
    for (int32_t i = 0; i < argc; ++i)
        JS_StoreElement(store, uint32_t(i), &args[i]);
}

// Array objects and their element stores: a second object whose dense cells are the elements
// (its slot count is the length, its slot capacity the cells allocated, its element capacity
// the capacity the element operations count), the get and define operations that route digit
// names to it, the "length" accessor, and the Arguments object's get operation over the same
// layout.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/memory/memory.h"
#include "objects/js_runtime.h"
#include "script/script_memory.h"
#include "vm/calls/arg_getters.h"
#include "script/variable_names.h"

namespace {

constexpr uint32_t kElementFlags = PROP_CONFIGURABLE | PROP_WRITABLE;

// Reallocates the cells to capacity (new cells unset). A growth that memory refuses ends the
// run with the out-of-memory report: an Array cannot go on short of its elements, and the
// RangeError a game could catch is the answer for an Array past its element limit only. A
// refused shrink keeps the larger block, its cells past the capacity asked for left unset.
void Reallocate(QNObjectBase* store, uint32_t capacity)
{
    const uint32_t old = store->slotCapacity;
    if (capacity == old)
        return;
    if (capacity == 0) {
        ScriptFree(store->slots);
        store->slots = nullptr;
        store->slotCapacity = 0;
        return;
    }
    auto* cells = static_cast<ScriptValue*>(
        ScriptRealloc(store->slots, sizeof(ScriptValue) * size_t(old), sizeof(ScriptValue) * size_t(capacity), __LINE__));
    if (!cells) {
        if (capacity > old)
            MemoryManager::OnRefused();
        return;
    }
    for (uint32_t i = old; i < capacity; ++i)
        SetUnset(cells[i]);
    store->slots = cells;
    store->slotCapacity = capacity;
}

// A capacity grown to hold index: by half (integer), or to index + 1 when that is not enough,
// never to the largest store or beyond.
uint32_t GrownCapacity(uint32_t capacity, uint32_t index)
{
    uint64_t grown = uint64_t(capacity) * 3 / 2;
    if (grown <= index)
        grown = uint64_t(index) + 1;
    if (grown >= JS_MAX_ELEMENTS)
        grown = JS_MAX_ELEMENTS - 1;
    return uint32_t(grown);
}

uint64_t DigitIndex(const char* name)
{
    uint64_t index = 0;
    for (const char* p = name; *p; ++p) {
        index = index * 10 + uint64_t(*p - '0');
        if (index >= (uint64_t(1) << 40))
            return UINT64_MAX;
    }
    return index;
}

void GetLength(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue*)
{
    QNObjectBase* store = JS_IsArray(JS_Self(self)) ? JS_ElementStore(JS_Self(self)) : nullptr;
    SetReal(*result, store ? double(store->slotCount) : 0.0);
}

void SetLength(ScriptValue*, CInstance* self, CInstance*, int argc, ScriptValue* args)
{
    QNObjectBase* object = JS_Self(self);
    if (argc < 1 || !JS_IsArray(object))
        return;
    const uint32_t n = GetArgUInt32(args, 0);
    if (QNObjectBase* store = JS_ElementStore(object))
        JS_ResizeStore(store, n);
}

// Part i of an accessor is the built-in function fn.
bool IsBuiltinPart(const QNObjectBase* accessor, int i, ScriptRefNativeFn fn)
{
    const ScriptValue* cell = accessor->FindSlotCell(i);
    return cell && ValueKind(*cell) == VALUE_ACCESSOR && cell->obj && cell->obj->IsFunction() &&
           static_cast<const CScriptRef*>(cell->obj)->native == fn;
}

// Shrinks a store's cells to its length when less than half of them are in use, as setting
// "length" would.
void TrimStore(QNObjectBase* store)
{
    if (store->slotCapacity > 16 && store->slotCount < store->slotCapacity / 2)
        Reallocate(store, store->slotCount);
}

} // namespace

ScriptValue* JS_ArrayDataCell(QNObjectBase* object, uint32_t index, QNObjectBase** store)
{
    if (!object || object->getOwnProperty != JS_Array_GetHook || !JS_IsArray(object))
        return nullptr;
    QNObjectBase* cells = JS_ElementStore(object);
    if (!cells || index >= cells->slotCount)
        return nullptr;
    ScriptValue* cell = &cells->slots[index];
    if (ValueKind(*cell) == VALUE_UNSET || JS_IsAccessorCell(cell))
        return nullptr;
    if (store)
        *store = cells;
    return cell;
}

QNObjectBase* JS_PlainArrayStore(QNObjectBase* object)
{
    if (!object || object->getOwnProperty != JS_Array_GetHook || object->defineOwnProperty != JS_Array_PutHook ||
        object->deleteProperty != JS_DefaultDelete || !object->IsExtensible() || !JS_IsArray(object))
        return nullptr;
    ScriptValue length;
    JS_DefaultGetOwnProperty(object, &length, "length");
    if (!JS_IsAccessorCell(&length) || !IsBuiltinPart(length.obj, 0, GetLength) || !IsBuiltinPart(length.obj, 1, SetLength))
        return nullptr;
    return JS_ElementStore(object);
}

bool JS_PlainCells(const QNObjectBase* store, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i) {
        const ScriptValue& cell = store->slots[i];
        const uint32_t kind = ValueKind(cell);
        if (kind == VALUE_UNSET || kind == VALUE_ARRAY || JS_IsAccessorCell(&cell) ||
            (kind != VALUE_UNDEFINED && !(cell.flags & PROP_WRITABLE)))
            return false;
    }
    return true;
}

void JS_RemoveElements(QNObjectBase* store, uint32_t at, uint32_t count)
{
    JSWriteTarget writes(store);
    const uint32_t n = store->slotCount;
    for (uint32_t i = at; i < at + count; ++i)
        ReleaseValue(store->slots[i]);
    std::memmove(store->slots + at, store->slots + at + count, sizeof(ScriptValue) * size_t(n - at - count));
    for (uint32_t i = at; i < n - count; ++i)
        store->slots[i].flags = kElementFlags;
    for (uint32_t i = n - count; i < n; ++i)
        SetUnset(store->slots[i]);
    store->slotCount = n - count;
    TrimStore(store);
}

bool JS_OpenElements(QNObjectBase* store, uint32_t at, uint32_t count)
{
    const uint64_t total = uint64_t(store->slotCount) + count;
    if (total >= JS_MAX_ELEMENTS - 1) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    JSWriteTarget writes(store);
    if (total > store->slotCapacity)
        Reallocate(store, GrownCapacity(store->slotCapacity, uint32_t(total - 1)));
    const uint32_t n = store->slotCount;
    std::memmove(store->slots + at + count, store->slots + at, sizeof(ScriptValue) * size_t(n - at));
    for (uint32_t i = at + count; i < n + count; ++i)
        store->slots[i].flags = kElementFlags;
    for (uint32_t i = at; i < at + count; ++i) {
        SetUndefined(store->slots[i]);
        store->slots[i].flags = kElementFlags;
    }
    store->slotCount = uint32_t(total);
    return true;
}

bool JS_IsArray(const QNObjectBase* object)
{
    return JS_HasClass(object, "Array");
}

QNObjectBase* JS_ElementStore(const QNObjectBase* object)
{
    if (!object || !(JS_HasClass(object, "Array") || JS_HasClass(object, "Arguments")))
        return nullptr;
    const ScriptValue* cell = object->FindSlotCell(1);
    return cell && ValueKind(*cell) == VALUE_OBJECT ? cell->obj : nullptr;
}

QNObjectBase* JS_NewArrayObject(ScriptValue* result, uint32_t capacity)
{
    if (capacity >= JS_MAX_ELEMENTS)
        capacity = 0;
    QNObjectBase* array = JS_NewObject(JS_ArrayPrototype, "Array");
    ReleaseValue(*result);
    JS_SetObject(result, array);
    array->getOwnProperty = JS_Array_GetHook;
    array->defineOwnProperty = JS_Array_PutHook;
    JSWriteTarget writes(array);
    array->AddObject("length", JS_NewBuiltinAccessor(GetLength, SetLength), kElementFlags);
    QNObjectBase* holder = JS_NewPlainObject();
    holder->AddObject("constructor", array, kElementFlags);
    JS_SetObject(array->GetSlotOrEnd(0), holder);
    QNObjectBase* store = QNObjectBase::Alloc(capacity, VALUE_UNSET, true);
    if (capacity > 0 && !store->slots)
        store->slotCapacity = 0;
    store->elementCapacity = store->slotCapacity;
    store->slotCount = 0;
    JS_SetObject(array->GetSlotOrEnd(1), store);
    return array;
}

bool JS_StoreElement(QNObjectBase* store, uint32_t index, const ScriptValue* value)
{
    if (index >= JS_MAX_ELEMENTS - 1) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    JSWriteTarget writes(store);
    // The cells allocated grow from what is allocated; the capacity counted grows by its own
    // steps, whatever the block holds.
    if (index >= store->slotCapacity)
        Reallocate(store, GrownCapacity(store->slotCapacity, index));
    if (index >= store->elementCapacity)
        store->elementCapacity = GrownCapacity(store->elementCapacity, index);
    if (index >= store->slotCount) {
        for (uint32_t i = store->slotCount; i < index; ++i)
            if (ValueKind(store->slots[i]) == VALUE_UNSET)
                SetUndefined(store->slots[i]);
        store->slotCount = index + 1;
    }
    ScriptValue& cell = store->slots[index];
    AssignCopy(cell, *value);
    cell.flags = kElementFlags;
    return true;
}

bool JS_ResizeStore(QNObjectBase* store, uint32_t n)
{
    if (n >= JS_MAX_ELEMENTS) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    JSWriteTarget writes(store);
    const uint32_t oldLength = store->slotCount;
    // A longer store is had before anything changes; a shorter one releases the cells past
    // the new length first.
    if (n > store->slotCapacity)
        Reallocate(store, n);
    for (uint32_t i = n; i < store->slotCapacity; ++i) {
        ReleaseValue(store->slots[i]);
        SetUnset(store->slots[i]);
    }
    if (n < store->slotCapacity)
        Reallocate(store, n);
    // A longer length keeps the unset cells below the counted capacity as holes; the cells
    // from it on become undefined.
    for (uint32_t i = std::max(store->elementCapacity, oldLength); i < n; ++i)
        SetUndefined(store->slots[i]);
    store->elementCapacity = n;
    store->slotCount = n;
    return true;
}

bool JS_GetElement(const ScriptValue* object, const ScriptValue* key, ScriptValue* result)
{
    QNObjectBase* o = JS_ObjectOf(object);
    if (!o)
        return false;
    const bool namedKey = ValueKind(*key) == VALUE_STRING && !JS_IsDigitName(JS_TextOf(key));
    if (!JS_IsArray(o) || namedKey) {
        if (ValueKind(*key) != VALUE_STRING)
            return false;
        ScriptValue found;
        SetUnset(found);
        JS_Get(o, &found, JS_TextOf(key));
        if (ValueKind(found) == VALUE_UNSET)
            return false;
        ReleaseValue(*result);
        MoveValue(*result, found);
        return true;
    }
    ReleaseValue(*result);
    if (ValueKind(*key) == VALUE_UNDEFINED) {
        SetUndefined(*result);
        return true;
    }
    ScriptValue k = *key;
    const uint32_t index = uint32_t(GetArgInt32(&k, 0));
    QNObjectBase* store = JS_ElementStore(o);
    if (!store || index >= store->slotCount) {
        SetUndefined(*result);
        return true;
    }
    CopyValue(*result, store->slots[index]);
    return true;
}

void JS_Array_GetHook(QNObjectBase* object, ScriptValue* out, const char* name)
{
    SetUnset(*out);
    if (JS_IsArray(object) && JS_IsDigitName(name)) {
        QNObjectBase* store = JS_ElementStore(object);
        const uint64_t index = DigitIndex(name);
        if (!store || index >= store->slotCount)
            SetUndefined(*out);
        else
            *out = store->slots[index];
        return;
    }
    JS_DefaultGetOwnProperty(object, out, name);
}

int JS_Array_PutHook(QNObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag)
{
    if (JS_IsArray(object) && JS_IsDigitName(name)) {
        QNObjectBase* store = JS_ElementStore(object);
        const uint64_t index = DigitIndex(name);
        if (!store)
            return throwFlag ? 2 : 0;
        if (index >= JS_MAX_ELEMENTS) {
            JS_ThrowRangeError("NoMessage");
            return 0;
        }
        return JS_StoreElement(store, uint32_t(index), descriptor) ? 1 : 0;
    }
    return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
}

void JS_Arguments_GetHook(QNObjectBase* object, ScriptValue* out, const char* name)
{
    SetUnset(*out);
    if (JS_IsDigitName(name)) {
        QNObjectBase* store = JS_ElementStore(object);
        const uint64_t index = DigitIndex(name);
        if (store && index < store->slotCount) {
            *out = store->slots[index];
            return;
        }
    }
    JS_DefaultGetOwnProperty(object, out, name);
}

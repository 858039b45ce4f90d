// Array.prototype. Generic methods work on any object through [[Get]], [[Put]] and [[Delete]]
// with index names; the Array-only ones work on this's element store and need an Array.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "objects/builtins/array_sort.h"
#include "objects/builtins/builtins.h"
#include "vm/calls/arg_getters.h"

namespace {

// Implements the Array.prototype methods in two ways: short paths that move the cells of a plain
// Array's store directly, and general loops that go through GetIndex, PutIndex, DeleteIndex and
// HasIndex and so work on any object with a length. A general method tries its short path first
// and falls back when the store does not qualify. The methods that need an Array get its store
// from StoreOfThis, and those that run callbacks fetch it again after each call. Copied values
// hold references, which the methods release when they are done.
struct IndexName {
    // The largest index, 4294967295, takes ten digits and a terminator.
    char text[16];
    explicit IndexName(uint32_t i) { std::snprintf(text, sizeof text, "%u", i); }
};

uint32_t LengthOf(QNObjectBase* o)
{
    ScriptValue length;
    SetUnset(length);
    JS_Get(o, &length, "length");
    // An object without a "length" counts as empty.
    if (ValueKind(length) == VALUE_UNSET)
        SetReal(length, 0.0);
    const uint32_t n = GetArgUInt32(&length, 0);
    ReleaseValue(length);
    return n;
}

// Takes a double because a length can pass the 32-bit range: pushing one item on an object of
// length 4294967295 puts 4294967296.
void PutLength(QNObjectBase* o, double n)
{
    ScriptValue v;
    SetReal(v, n);
    JS_Put(o, &v, "length", false);
}

// The element operations by index. A data cell of an Array's element store is read, written
// and emptied in place, as the operation by the index's name would do it; anything else (a
// hole, an accessor, an index past the length, an object that is no Array) goes by the name.

bool HasIndex(QNObjectBase* o, uint32_t i)
{
    // A data cell settles the question. Otherwise the property is looked up by name, and an unset
    // kind means that there is none.
    if (JS_ArrayDataCell(o, i, nullptr))
        return true;
    ScriptValue cell;
    JS_GetProperty(o, &cell, IndexName(i).text);
    return ValueKind(cell) != VALUE_UNSET;
}

void GetIndex(QNObjectBase* o, uint32_t i, ScriptValue* out)
{
    if (const ScriptValue* cell = JS_ArrayDataCell(o, i, nullptr)) {
        // The old value of out is released, so out must hold a valid value on entry; callers set a
        // fresh one to unset first.
        ReleaseValue(*out);
        CopyValue(*out, *cell);
        return;
    }
    JS_Get(o, out, IndexName(i).text);
}

void PutIndex(QNObjectBase* o, uint32_t i, const ScriptValue* v)
{
    // [[CanPut]] of a data cell: writable, or undefined in an extensible object.
    QNObjectBase* store = nullptr;
    if (const ScriptValue* cell = JS_ArrayDataCell(o, i, &store)) {
        const bool undefined = ValueKind(*cell) == VALUE_UNDEFINED;
        if (undefined ? o->IsExtensible() : (cell->flags & PROP_WRITABLE) != 0) {
            JS_StoreElement(store, i, v);
            return;
        }
    }
    JS_Put(o, v, IndexName(i).text, false);
}

void DeleteIndex(QNObjectBase* o, uint32_t i)
{
    // Only an object with the default delete is emptied in place; one with a deleteProperty of its
    // own is always asked by name.
    if (o->deleteProperty == JS_DefaultDelete) {
        if (ScriptValue* cell = JS_ArrayDataCell(o, i, nullptr)) {
            ReleaseValue(*cell);
            // The default flags come back, so that the attributes of the deleted property do not
            // bind whatever is stored here next.
            cell->flags = PROP_WRITABLE | PROP_CONFIGURABLE;
            return;
        }
    }
    ScriptValue out;
    JS_Delete(o, &out, IndexName(i).text, true);
}

// Whether a generic method that puts into this whatever its length (push and splice put the
// items and "length", shift puts "length" even with no elements) has an object to put into:
// false, after TypeError "NoMessage" unless an argument's conversion has thrown already, for a
// call without a this object (the Array methods call their callbacks so). The generic methods
// that put only what they found there (pop, reverse) find nothing and answer as for an object
// without elements.
bool ThisToWrite(const QNObjectBase* o)
{
    if (!o && !Exception_Pending)
        JS_ThrowTypeError("NoMessage");
    return o != nullptr;
}

// The element store of an Array this, or null after TypeError "NoMessage".
QNObjectBase* StoreOfThis(CInstance* self)
{
    QNObjectBase* o = JS_Self(self);
    QNObjectBase* store = JS_IsArray(o) ? JS_ElementStore(o) : nullptr;
    if (!store)
        JS_ThrowTypeError("NoMessage");
    return store;
}

// The callback argument as a function, or null after TypeError with the method's message.
CScriptRef* Callback(int32_t argc, ScriptValue* args, const char* method)
{
    const ScriptValue* f = JS_Arg(argc, args, 0);
    if (argc < 1 || !JS_IsCallable(f)) {
        const std::string message = std::string("Could not call comparison function from Array.prototype.") + method;
        JS_ThrowTypeError(message.c_str());
        return nullptr;
    }
    return static_cast<CScriptRef*>(f->obj);
}

// Appends the text of a value; false after a throw or a failed conversion (TypeError message).
bool AppendText(std::string& out, const ScriptValue* v, const char* failure)
{
    ScriptValue text;
    SetUnset(text);
    const int status = F_JS_ToString(&text, v);
    // There are three outcomes: done appends the text, JS_FAILED raises the caller's message, and
    // any other status means that a throw is already under way, so no second error is raised.
    if (status == JS_DONE && ValueKind(text) == VALUE_STRING)
        out += JS_TextOf(&text);
    ReleaseValue(text);
    if (status == JS_FAILED)
        JS_ThrowTypeError(failure);
    return status == JS_DONE;
}

JS_NATIVE(JS_Array_prototype_join)
{
    QNObjectBase* o = JS_Self(self);
    std::string separator = ",";
    if (argc > 0) {
        separator.clear();
        if (!AppendText(separator, &args[0], "Array.join : toString on seperator caused exception"))
            return;
    }
    const uint32_t len = LengthOf(o);
    std::string out;
    bool previousMissing = false;
    for (uint32_t i = 0; i < len; ++i) {
        // No separator follows a hole: 1, hole, 3 joins to "1,3", while 1, undefined, 3 joins to
        // "1,,3".
        if (i > 0 && !previousMissing)
            out += separator;
        ScriptValue element;
        SetUnset(element);
        GetIndex(o, i, &element);
        const uint32_t kind = ValueKind(element);
        previousMissing = kind == VALUE_UNSET;
        // Undefined and null add no text but, unlike a hole, still count as present for the next
        // separator.
        if (kind != VALUE_UNSET && kind != VALUE_UNDEFINED && kind != VALUE_NULL &&
            !AppendText(out, &element, "Array.join : toString on element caused exception")) {
            ReleaseValue(element);
            return;
        }
        ReleaseValue(element);
    }
    // Set only at the end, so a conversion that throws leaves result as it was.
    SetValueString(result, out.c_str());
}

JS_NATIVE(JS_Array_prototype_toString)
{
    QNObjectBase* o = JS_Self(self);
    ScriptValue join;
    SetUnset(join);
    // Looked up on the object, so a join defined by a script decides the text. Without a callable
    // one the answer is that of Object.prototype.toString.
    JS_Get(o, &join, "join");
    if (JS_IsCallable(&join))
        JS_CallFunction(o, result, static_cast<CScriptRef*>(join.obj), 0, nullptr);
    else
        JS_Object_prototype_toString(result, self, other, 0, nullptr);
    ReleaseValue(join);
}

JS_NATIVE(JS_Array_prototype_toLocaleString)
{
    QNObjectBase* o = JS_Self(self);
    const uint32_t len = LengthOf(o);
    std::string out;
    bool previousMissing = false;
    for (uint32_t i = 0; i < len; ++i) {
        // The separator rule is that of join: none after a hole.
        if (i > 0 && !previousMissing)
            out += ",";
        ScriptValue element;
        SetUnset(element);
        GetIndex(o, i, &element);
        const uint32_t kind = ValueKind(element);
        previousMissing = kind == VALUE_UNSET;
        if (kind != VALUE_UNSET && kind != VALUE_UNDEFINED && kind != VALUE_NULL) {
            ScriptValue object, method, text;
            SetUnset(object);
            SetUnset(method);
            SetReal(text, 0.0);
            // A primitive element becomes an object first, so that its toLocaleString can be
            // looked up and called with that object as this.
            if (F_JS_ToObject(&object, &element) != JS_DONE) {
                ReleaseValue(element);
                JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
                return;
            }
            QNObjectBase* converted = Object_Converted(object.obj);
            JS_Get(converted, &method, "toLocaleString");
            // An element without a callable toLocaleString adds no text but keeps its separator.
            if (JS_IsCallable(&method)) {
                if (JS_CallFunction(converted, &text, static_cast<CScriptRef*>(method.obj), 0, nullptr) != JS_DONE) {
                    ReleaseValue(element);
                    ReleaseValue(method);
                    ReleaseValue(text);
                    return;
                }
                AppendText(out, &text, "Array.toLocaleString : toString on element caused exception");
            }
            ReleaseValue(method);
            ReleaseValue(text);
        }
        ReleaseValue(element);
    }
    SetValueString(result, out.c_str());
}

JS_NATIVE(JS_Array_prototype_concat)
{
    // The new Array is built here and moved to result at the end, so a failure part way only has
    // to release it.
    ScriptValue made;
    SetUndefined(made);
    QNObjectBase* a = JS_NewArrayObject(&made, 0);
    QNObjectBase* target = JS_ElementStore(a);
    uint32_t n = 0;
    // The round with k = -1 handles this, so that it goes through the same steps as the arguments
    // after it.
    for (int32_t k = -1; k < argc; ++k) {
        ScriptValue item;
        if (k < 0)
            JS_SetObject(&item, JS_Self(self));
        else
            item = args[k];
        QNObjectBase* o = JS_HeldObject(&item);
        if (JS_IsArray(o)) {
            QNObjectBase* store = JS_ElementStore(o);
            // Holes are dropped, not copied, since n advances only for a stored cell: 1, hole, 2
            // followed by the array 3 gives 1, 2, 3.
            for (uint32_t i = 0; store && i < store->slotCount; ++i)
                if (ValueKind(store->slots[i]) != VALUE_UNSET && !JS_StoreElement(target, n++, &store->slots[i])) {
                    ReleaseValue(made);
                    return;
                }
            continue;
        }
        std::string text;
        // An item that is no Array is added as its text, so the number 5 goes in as the string
        // "5".
        if (!AppendText(text, &item, "Array.concat : toString on element caused exception")) {
            ReleaseValue(made);
            return;
        }
        ScriptValue s;
        InitValueString(&s, text.c_str());
        JS_StoreElement(target, n++, &s);
        ReleaseValue(s);
    }
    ReleaseValue(*result);
    MoveValue(*result, made);
}

JS_NATIVE(JS_Array_prototype_pop)
{
    QNObjectBase* o = JS_Self(self);
    // A plain Array hands back its last cell and keeps its block (a push after it reuses it);
    // it counts the capacity that the put of "length" would leave.
    QNObjectBase* store = JS_PlainArrayStore(o);
    if (store && store->slotCount > 0 && !Exception_Pending && JS_PlainCells(store, store->slotCount - 1, store->slotCount)) {
        ReleaseValue(*result);
        CopyValue(*result, store->slots[store->slotCount - 1]);
        JS_RemoveElements(store, store->slotCount - 1, 1);
        store->elementCapacity = store->slotCount;
        return;
    }
    // The general path, also taken by an Array whose last cell is not plain. With a length of 3 it
    // reads index 2, deletes it and puts 2 into "length".
    const uint32_t len = LengthOf(o);
    ReleaseValue(*result);
    if (len == 0)
        return;
    GetIndex(o, len - 1, result);
    // A missing last element is handed back as undefined, so the unset mark does not reach the
    // script.
    if (ValueKind(*result) == VALUE_UNSET)
        SetUndefined(*result);
    // Both steps are needed: on an object that is no Array, lowering "length" would leave the
    // element behind.
    DeleteIndex(o, len - 1);
    PutLength(o, double(len - 1));
}

JS_NATIVE(JS_Array_prototype_push)
{
    QNObjectBase* o = JS_Self(self);
    if (!ThisToWrite(o))
        return;
    if (JS_IsArray(o) && argc == 1) {
        QNObjectBase* store = JS_ElementStore(o);
        // Storing at slotCount appends. The new length is reported only if the store took the
        // item.
        if (store && JS_StoreElement(store, store->slotCount, &args[0]))
            SetReal(*result, double(store->slotCount));
        return;
    }
    // Several items on a plain Array go into its store as [[Put]] would put them; setting
    // "length" afterwards would only give the store's spare cells back, so only the capacity
    // it leaves is counted.
    QNObjectBase* store = JS_PlainArrayStore(o);
    // The limit is checked for all the items at once, so that the loop does not reach the largest
    // store half way through; a bigger push takes the general path.
    if (store && argc > 1 && !Exception_Pending && uint64_t(store->slotCount) + uint64_t(argc) < JS_MAX_ELEMENTS - 1) {
        // Each store adds one slot, so reading slotCount again puts the items one after the other.
        for (int32_t i = 0; i < argc; ++i)
            JS_StoreElement(store, store->slotCount, &args[i]);
        store->elementCapacity = store->slotCount;
        SetReal(*result, double(store->slotCount));
        return;
    }
    double n = LengthOf(o);
    for (int32_t i = 0; i < argc; ++i) {
        char name[32];
        // The name is made from the double, as indexes from 4294967296 up do not fit the 32-bit
        // IndexName.
        std::snprintf(name, sizeof name, "%.0f", n);
        JS_Put(o, &args[i], name, false);
        n += 1;
    }
    PutLength(o, n);
    SetReal(*result, n);
}

// reverse of a plain Array: the cells swap as whole values.
bool ReversePlain(QNObjectBase* o)
{
    QNObjectBase* store = JS_PlainArrayStore(o);
    if (!store || Exception_Pending || !JS_PlainCells(store, 0, store->slotCount))
        return false;
    JSWriteTarget writes(store);
    ScriptValue* cells = store->slots;
    // Stops where the two ends meet: with 5 cells it swaps 0 with 4 and 1 with 3, and the middle
    // one stays.
    for (uint32_t lower = 0, upper = store->slotCount; lower + 1 < upper; ++lower) {
        --upper;
        std::swap(cells[lower], cells[upper]);
        // The swap carries the flags along with the values, so both cells are given the default
        // ones.
        cells[lower].flags = cells[upper].flags = PROP_CONFIGURABLE | PROP_WRITABLE;
    }
    return true;
}

JS_NATIVE(JS_Array_prototype_reverse)
{
    QNObjectBase* o = JS_Self(self);
    if (ReversePlain(o)) {
        ReleaseValue(*result);
        JS_SetObject(result, o);
        return;
    }
    const uint32_t len = LengthOf(o);
    const uint32_t middle = len / 2;
    // With an odd length the middle element is left alone: a length of 5 gives middle = 2 and the
    // pairs 0 and 4, 1 and 3.
    for (uint32_t lower = 0; lower != middle && !Exception_Pending; ++lower) {
        const uint32_t upper = len - lower - 1;
        ScriptValue lowerValue, upperValue;
        SetUnset(lowerValue);
        SetUnset(upperValue);
        // Both values are read before either index is written, as the first write would destroy
        // the other value.
        GetIndex(o, lower, &lowerValue);
        GetIndex(o, upper, &upperValue);
        // Asked separately from the values, so that a missing index is mirrored as a missing
        // index: the one value moves across and its old place is deleted.
        const bool lowerExists = HasIndex(o, lower), upperExists = HasIndex(o, upper);
        if (lowerExists && upperExists) {
            PutIndex(o, upper, &lowerValue);
            PutIndex(o, lower, &upperValue);
        } else if (upperExists) {
            PutIndex(o, lower, &upperValue);
            DeleteIndex(o, upper);
        } else if (lowerExists) {
            DeleteIndex(o, lower);
            PutIndex(o, upper, &lowerValue);
        }
        ReleaseValue(lowerValue);
        ReleaseValue(upperValue);
    }
    ReleaseValue(*result);
    JS_SetObject(result, o);
}

JS_NATIVE(JS_Array_prototype_shift)
{
    QNObjectBase* o = JS_Self(self);
    if (!ThisToWrite(o))
        return;
    // A plain Array hands back its first cell and moves the others down as whole values; it
    // counts the capacity that the put of "length" would leave.
    QNObjectBase* store = JS_PlainArrayStore(o);
    if (store && store->slotCount > 0 && !Exception_Pending && JS_PlainCells(store, 0, store->slotCount)) {
        ReleaseValue(*result);
        CopyValue(*result, store->slots[0]);
        JS_RemoveElements(store, 0, 1);
        store->elementCapacity = store->slotCount;
        return;
    }
    const uint32_t len = LengthOf(o);
    ReleaseValue(*result);
    // "length" is put even here, so an object that had none ends up with 0.
    if (len == 0) {
        PutLength(o, 0);
        return;
    }
    GetIndex(o, 0, result);
    if (ValueKind(*result) == VALUE_UNSET)
        SetUndefined(*result);
    // Goes upwards so that each element is read before it is overwritten: 1, 2, 3 becomes 2, 2, 3
    // and then 2, 3, 3, and the last index is deleted after the loop.
    for (uint32_t k = 1; k < len && !Exception_Pending; ++k) {
        if (HasIndex(o, k)) {
            ScriptValue v;
            SetUnset(v);
            GetIndex(o, k, &v);
            PutIndex(o, k - 1, &v);
            ReleaseValue(v);
        } else {
            // A hole moves down like a value, by deleting the place it would fill.
            DeleteIndex(o, k - 1);
        }
    }
    DeleteIndex(o, len - 1);
    PutLength(o, double(len - 1));
}

// Copies this[from .. to - 1] into a new Array as slice does (missing indexes leave holes).
QNObjectBase* CopyRange(QNObjectBase* o, ScriptValue* made, uint32_t from, uint32_t to)
{
    QNObjectBase* a = JS_NewArrayObject(made, 0);
    // i advances with k over missing indexes too, so each element keeps its distance from the
    // start. A from at or past to gives an empty Array.
    for (uint32_t k = from, i = 0; k < to; ++k, ++i) {
        if (!HasIndex(o, k))
            continue;
        ScriptValue v;
        SetUnset(v);
        GetIndex(o, k, &v);
        // A bare copy that only carries other flags; it shares the reference of v, so only v is
        // released.
        ScriptValue descriptor = v;
        descriptor.flags = 7;
        JS_DefineOwnProperty(a, IndexName(i).text, &descriptor, false);
        ReleaseValue(v);
    }
    return a;
}

// Turns a script's position into an index from 0 to len, with negative values counted from the
// end. For a len of 5, -2 gives 3, -9 gives 0 and 9 gives 5. The 64-bit sum keeps a large len from
// wrapping.
uint32_t Relative(int64_t value, uint32_t len)
{
    if (value < 0)
        return uint32_t(std::max<int64_t>(0, int64_t(len) + value));
    return uint32_t(std::min<int64_t>(value, len));
}

JS_NATIVE(JS_Array_prototype_slice)
{
    QNObjectBase* o = JS_Self(self);
    const uint32_t len = LengthOf(o);
    const uint32_t from = argc >= 1 ? Relative(GetArgInt32(args, 0), len) : 0;
    // Without a second argument the copy runs to the end.
    const uint32_t to = argc >= 2 ? Relative(GetArgInt32(args, 1), len) : len;
    ScriptValue made;
    SetUndefined(made);
    CopyRange(o, &made, from, to);
    ReleaseValue(*result);
    MoveValue(*result, made);
}

// splice of a plain Array whose length is len: the removed cells are copied into the new Array
// made, the later cells move as whole values and the items are written in. Both Arrays count
// the capacity the element-by-element steps would leave: the new one what its writes grow
// from none, this one its new length (the put of "length"). False when the Array or its cells
// from start on are not plain, or the new length would pass the largest store.
bool SplicePlain(QNObjectBase* o, ScriptValue* made, uint32_t len, uint32_t start, uint32_t deleteCount,
                 const ScriptValue* items, uint32_t itemCount)
{
    QNObjectBase* store = JS_PlainArrayStore(o);
    // The length is compared again because converting the arguments may have run script code that
    // changed the array after len was read.
    if (!store || store->slotCount != len || Exception_Pending || !JS_PlainCells(store, start, len) ||
        uint64_t(len) - deleteCount + itemCount >= JS_MAX_ELEMENTS - 1)
        return false;
    // Once made is filled, the function must no longer return false: the caller would run the
    // general path and build the new Array a second time.
    QNObjectBase* removed = JS_ElementStore(JS_NewArrayObject(made, deleteCount));
    if (removed)
        removed->elementCapacity = 0;
    // The removed cells are copied out before anything moves over them.
    for (uint32_t i = 0; removed && i < deleteCount; ++i)
        JS_StoreElement(removed, i, &store->slots[start + i]);
    // Only the difference is closed up. Removing 3 at index 1 for one item takes out the 2 cells
    // from index 2, and the item then overwrites index 1.
    if (itemCount < deleteCount)
        JS_RemoveElements(store, start + itemCount, deleteCount - itemCount);
    else if (itemCount > deleteCount && !JS_OpenElements(store, start + deleteCount, itemCount - deleteCount))
        return true;
    // By now exactly itemCount cells from start are free to be overwritten, and the later cells
    // are in their final places.
    for (uint32_t i = 0; i < itemCount; ++i)
        JS_StoreElement(store, start + i, &items[i]);
    store->elementCapacity = store->slotCount;
    return true;
}

JS_NATIVE(JS_Array_prototype_splice)
{
    QNObjectBase* o = JS_Self(self);
    const uint32_t len = LengthOf(o);
    // Both arguments are converted before this is checked, so an exception from a conversion comes
    // ahead of the TypeError.
    const int32_t startArg = argc >= 1 ? GetArgInt32(args, 0) : 0;
    const int32_t countArg = argc >= 2 ? GetArgInt32(args, 1) : 0;
    if (!ThisToWrite(o))
        return;
    const uint32_t start = Relative(startArg, len);
    // Relative keeps start at or below len, so the subtraction cannot wrap. A count that is absent
    // or below 1 removes nothing, and a larger one stops at the end: length 5, start 3 and count
    // 10 remove 2.
    const uint32_t deleteCount = countArg < 1 ? 0 : std::min<uint32_t>(uint32_t(countArg), len - start);
    ScriptValue made;
    SetUndefined(made);
    const uint32_t itemCount = argc > 2 ? uint32_t(argc - 2) : 0;
    if (SplicePlain(o, &made, len, start, deleteCount, args + 2, itemCount)) {
        ReleaseValue(*result);
        MoveValue(*result, made);
        return;
    }
    // Taken before any element moves, since the moves below overwrite the removed range.
    CopyRange(o, &made, start, start + deleteCount);
    // Moves one element, or the lack of one: a missing source deletes the target, so holes keep
    // their place among the later elements.
    auto move = [o](uint32_t from, uint32_t to) {
        if (HasIndex(o, from)) {
            ScriptValue v;
            SetUnset(v);
            GetIndex(o, from, &v);
            PutIndex(o, to, &v);
            ReleaseValue(v);
        } else {
            DeleteIndex(o, to);
        }
    };
    if (itemCount < deleteCount) {
        // The elements move down, so the loop goes upwards and reads each source before it is
        // overwritten.
        for (uint32_t k = start; k < len - deleteCount && !Exception_Pending; ++k)
            move(k + deleteCount, k + itemCount);
        // Deletes the tail left over. With a length of 6, 3 removed and 1 item put in, indexes 5
        // and 4 go.
        for (uint32_t k = len; k > len - deleteCount + itemCount && !Exception_Pending; --k)
            DeleteIndex(o, k - 1);
    } else if (itemCount > deleteCount) {
        // The elements move up, so the loop goes downwards. With length 5, start 1, 1 removed and
        // 3 items, it moves 4 to 6, 3 to 5 and 2 to 4.
        for (uint32_t k = len - deleteCount; k > start && !Exception_Pending; --k)
            move(k + deleteCount - 1, k + itemCount - 1);
    }
    for (uint32_t i = 0; i < itemCount && !Exception_Pending; ++i)
        PutIndex(o, start + i, &args[2 + i]);
    // Computed as a double, so that a length near the 32-bit limit plus the items does not wrap.
    PutLength(o, double(len) - deleteCount + itemCount);
    ReleaseValue(*result);
    MoveValue(*result, made);
}

JS_NATIVE(JS_Array_prototype_unshift)
{
    QNObjectBase* store = StoreOfThis(self);
    if (!store)
        return;
    const uint32_t n = store->slotCount;
    const uint64_t total = uint64_t(n) + uint64_t(argc > 0 ? argc : 0);
    // Checked before the store is touched, so a refused call leaves the array as it was.
    if (total >= JS_MAX_ELEMENTS) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    // Set before the return below, so that a call without arguments still answers the current
    // length.
    SetReal(*result, double(total));
    if (argc < 1)
        return;
    const uint32_t c = uint32_t(argc);
    // Grow first (new cells undefined), then move the old cells up as whole values.
    if (!JS_ResizeStore(store, uint32_t(total)))
        return;
    // The two ranges can overlap, hence memmove. Afterwards the first cells are only leftover bits
    // of values that now live higher up, so the loop below overwrites them without releasing them.
    std::memmove(store->slots + c, store->slots, sizeof(ScriptValue) * n);
    for (uint32_t i = 0; i < c; ++i) {
        CopyValue(store->slots[i], args[i]);
        store->slots[i].flags = PROP_CONFIGURABLE | PROP_WRITABLE;
    }
}

JS_NATIVE(JS_Array_prototype_indexOf)
{
    // Set first, so that each return without a match, the one after the TypeError included, leaves
    // -1.
    SetReal(*result, -1.0);
    QNObjectBase* store = StoreOfThis(self);
    if (!store || store->slotCount == 0)
        return;
    const ScriptValue* search = JS_Arg(argc, args, 0);
    const uint32_t from = argc >= 2 ? uint32_t(GetArgInt32(args, 1)) : 0;
    for (uint32_t i = from; i < store->slotCount; ++i)
        if (JS_StrictEquals(search, &store->slots[i])) {
            SetReal(*result, double(i));
            return;
        }
}

JS_NATIVE(JS_Array_prototype_lastIndexOf)
{
    SetReal(*result, -1.0);
    QNObjectBase* store = StoreOfThis(self);
    if (!store || store->slotCount == 0)
        return;
    const ScriptValue* search = JS_Arg(argc, args, 0);
    // Signed and 64 bits wide, so that the loop below can count down past 0 and end.
    int64_t from = argc >= 2 ? GetArgInt32(args, 1) : int64_t(store->slotCount) - 1;
    if (from < 0)
        return;
    // A start past the end begins at the last cell: 10 in an array of 4 becomes 3.
    if (from >= int64_t(store->slotCount))
        from = int64_t(store->slotCount) - 1;
    for (int64_t i = from; i >= 0; --i)
        if (JS_StrictEquals(search, &store->slots[i])) {
            SetReal(*result, double(i));
            return;
        }
}

enum class Iteration { Every, Some, ForEach, Map, Filter };

// The common loop behind five methods. It calls the callback with the value, the index and the
// array for each stored element; kind decides what becomes of the answer and when the loop may
// stop early.
void Iterate(ScriptValue* result, CInstance* self, int32_t argc, ScriptValue* args, Iteration kind, const char* name)
{
    QNObjectBase* store = StoreOfThis(self);
    if (!store)
        return;
    CScriptRef* callback = Callback(argc, args, name);
    if (!callback)
        return;
    QNObjectBase* array = JS_Self(self);
    QNObjectBase* thisArg = argc >= 2 ? JS_ObjectOf(&args[1]) : nullptr;
    ScriptValue made;
    SetUndefined(made);
    // Only map and filter build a new Array; for the others made stays undefined and a is null.
    QNObjectBase* a = (kind == Iteration::Map || kind == Iteration::Filter) ? JS_NewArrayObject(&made, 0) : nullptr;
    // Fixed before the first call, so elements that the callback appends are not visited, while
    // removed ones are caught by the check in the loop.
    const uint32_t len = store->slotCount;
    for (uint32_t i = 0; i < len; ++i) {
        // The store is read again each time: the callback may change the array.
        store = JS_ElementStore(array);
        if (!store || i >= store->slotCount || ValueKind(store->slots[i]) == VALUE_UNSET)
            continue;
        ScriptValue call[3];
        // A copy of its own keeps the value alive for filter, even if the callback deletes the
        // element.
        CopyValue(call[0], store->slots[i]);
        SetReal(call[1], double(i));
        JS_SetObject(&call[2], array);
        ScriptValue answer;
        SetReal(answer, 0.0);
        const int status = JS_CallFunction(thisArg, &answer, callback, 3, call);
        // A failed call ends the whole method: the partly built Array is released and result is
        // not touched.
        if (status != JS_DONE) {
            ReleaseValue(call[0]);
            ReleaseValue(answer);
            ReleaseValue(made);
            return;
        }
        const bool truth = kind == Iteration::Map || kind == Iteration::ForEach ? false : JS_ToBoolean(&answer);
        if (kind == Iteration::Map) {
            ScriptValue descriptor = answer;
            descriptor.flags = 7;
            // Defined at the index of the source, so a skipped hole leaves its place in the new
            // Array unfilled.
            JS_DefineOwnProperty(a, IndexName(i).text, &descriptor, false);
        } else if (kind == Iteration::Filter && truth) {
            QNObjectBase* target = JS_ElementStore(a);
            // Appends at the end of the new Array, which closes the gaps: keeping indexes 0 and 3
            // gives an Array of length 2.
            JS_StoreElement(target, target->slotCount, &call[0]);
        }
        ReleaseValue(call[0]);
        ReleaseValue(answer);
        // The first false answer settles every, as the first true one settles some; later elements
        // are not visited.
        if (kind == Iteration::Every && !truth) {
            JS_SetBool(result, false);
            return;
        }
        if (kind == Iteration::Some && truth) {
            JS_SetBool(result, true);
            return;
        }
    }
    // Reached only when no answer ended the loop early, so for an empty array every is true and
    // some is false.
    switch (kind) {
    case Iteration::Every: JS_SetBool(result, true); break;
    case Iteration::Some: JS_SetBool(result, false); break;
    case Iteration::ForEach: ReleaseValue(*result); break;
    case Iteration::Map:
        // Holes at the end were not defined in the new Array, so it is brought up to the source's
        // length here: an element and a hole map to length 2. The max keeps it from being cut
        // shorter.
        JS_ResizeStore(JS_ElementStore(a), std::max(len, JS_ElementStore(a)->slotCount));
        [[fallthrough]];
    case Iteration::Filter:
        ReleaseValue(*result);
        MoveValue(*result, made);
        break;
    }
}

JS_NATIVE(JS_Array_prototype_every) { Iterate(result, self, argc, args, Iteration::Every, "every"); }
JS_NATIVE(JS_Array_prototype_some) { Iterate(result, self, argc, args, Iteration::Some, "some"); }
JS_NATIVE(JS_Array_prototype_forEach) { Iterate(result, self, argc, args, Iteration::ForEach, "forEach"); }
JS_NATIVE(JS_Array_prototype_map) { Iterate(result, self, argc, args, Iteration::Map, "map"); }
JS_NATIVE(JS_Array_prototype_filter) { Iterate(result, self, argc, args, Iteration::Filter, "filter"); }

// Folds the elements into one value, from the left or from the right. The accumulator is passed to
// each call and replaced by its answer.
void Reduce(ScriptValue* result, CInstance* self, int32_t argc, ScriptValue* args, bool right)
{
    QNObjectBase* store = StoreOfThis(self);
    if (!store)
        return;
    CScriptRef* callback = Callback(argc, args, right ? "reduceRight" : "reduce");
    if (!callback)
        return;
    QNObjectBase* array = JS_Self(self);
    // Signed, so that a run from the right can count k down to -1 and end.
    const int64_t len = store->slotCount;
    ScriptValue accumulator;
    SetUnset(accumulator);
    int64_t k = right ? len - 1 : 0;
    if (argc >= 2) {
        CopyValue(accumulator, args[1]);
    } else if (len > 0) {
        // The first stored cell, whatever it is (a hole too).
        CopyValue(accumulator, store->slots[right ? len - 1 : 0]);
        // The first cell has become the accumulator, so the loop starts at its neighbour: for 1,
        // 2, 3 from the left, the first call gets 1 and 2 with index 1.
        k += right ? -1 : 1;
    }
    for (; right ? k >= 0 : k < len; k += right ? -1 : 1) {
        store = JS_ElementStore(array);
        // The callback may have shortened the array or deleted the element, so each cell is
        // checked against the store as it is now.
        if (!store || uint64_t(k) >= store->slotCount || ValueKind(store->slots[k]) == VALUE_UNSET)
            continue;
        ScriptValue call[4];
        // The reference moves into the call, so it is released from call[0] afterwards, and the
        // accumulator is free to take the answer.
        MoveValue(call[0], accumulator);
        CopyValue(call[1], store->slots[k]);
        SetReal(call[2], double(k));
        JS_SetObject(&call[3], array);
        SetReal(accumulator, 0.0);
        const int status = JS_CallFunction(nullptr, &accumulator, callback, 4, call);
        ReleaseValue(call[0]);
        ReleaseValue(call[1]);
        if (status != JS_DONE) {
            ReleaseValue(accumulator);
            return;
        }
    }
    ReleaseValue(*result);
    MoveValue(*result, accumulator);
}

JS_NATIVE(JS_Array_prototype_reduce) { Reduce(result, self, argc, args, false); }
JS_NATIVE(JS_Array_prototype_reduceRight) { Reduce(result, self, argc, args, true); }

JS_NATIVE(JS_Array_prototype_sort)
{
    QNObjectBase* store = StoreOfThis(self);
    if (!store)
        return;
    CScriptRef* function = nullptr;
    if (argc > 0) {
        // An argument that is not callable throws, even an undefined one; only a call without
        // arguments sorts without a script function.
        if (!JS_IsCallable(&args[0])) {
            JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
            return;
        }
        function = static_cast<CScriptRef*>(args[0].obj);
    }
    QNObjectBase* array = JS_Self(self);
    // The cells are sorted as a snapshot (each holding its own reference) and written back at
    // the end: a comparison function may change the array meanwhile.
    std::vector<ScriptValue> cells(store->slotCount);
    for (uint32_t i = 0; i < store->slotCount; ++i)
        CopyValue(cells[i], store->slots[i]);
    const int failure = ArraySort_Cells(cells.data(), uint32_t(cells.size()), function);
    // Fetched again because the comparison function may have given the array another store. After
    // a failure nothing is written back.
    store = JS_ElementStore(array);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (store && !failure) {
            // A hole in the sorted order empties its cell; past the present end there is no cell
            // and nothing to do.
            if (ValueKind(cells[i]) == VALUE_UNSET) {
                if (i < store->slotCount) {
                    ReleaseValue(store->slots[i]);
                    SetUnset(store->slots[i]);
                }
            } else {
                JS_StoreElement(store, uint32_t(i), &cells[i]);
            }
        }
        // Done for each cell, failure or not, since the snapshot holds a reference of its own to
        // each value.
        ReleaseValue(cells[i]);
    }
    // Raised only after all the cells are released. Other failures return without raising anything
    // here.
    if (failure == kSortUnconverted) {
        JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
        return;
    }
    if (failure)
        return;
    ReleaseValue(*result);
    // The array is sorted in place and is itself the answer.
    JS_SetObject(result, array);
}

const JSMethod kPrototypeMethods[] = {
    {"toString", JS_Array_prototype_toString, 0, 6},
    {"toLocaleString", JS_Array_prototype_toLocaleString, 0, 6},
    {"concat", JS_Array_prototype_concat, 1, 6},
    {"join", JS_Array_prototype_join, 0, 6},
    {"pop", JS_Array_prototype_pop, 0, 6},
    {"push", JS_Array_prototype_push, 1, 6},
    {"reverse", JS_Array_prototype_reverse, 0, 6},
    {"shift", JS_Array_prototype_shift, 0, 6},
    {"slice", JS_Array_prototype_slice, 2, 6},
    {"sort", JS_Array_prototype_sort, 1, 6},
    {"splice", JS_Array_prototype_splice, 2, 6},
    {"unshift", JS_Array_prototype_unshift, 1, 6},
    {"indexOf", JS_Array_prototype_indexOf, 1, 6},
    {"lastIndexOf", JS_Array_prototype_lastIndexOf, 1, 6},
    {"every", JS_Array_prototype_every, 1, 6},
    {"some", JS_Array_prototype_some, 1, 6},
    {"forEach", JS_Array_prototype_forEach, 1, 6},
    {"map", JS_Array_prototype_map, 1, 6},
    {"filter", JS_Array_prototype_filter, 1, 6},
    {"reduce", JS_Array_prototype_reduce, 1, 6},
    {"reduceRight", JS_Array_prototype_reduceRight, 1, 6},
};

} // namespace

// The count comes from the array above, so a new row there needs no change here.
const JSMethodTable JS_ArrayPrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};

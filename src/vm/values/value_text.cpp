// Value-to-text conversion with the visit-stamp stop for arrays and objects.
#include "vm/values/value_text.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/containers/work_stack.h"
#include "core/memory/memory.h"
#include "script/array_walk.h"
#include "script/object_base.h"
#include "script/value.h"
#include "vm/values/c_number.h"
#include "vm/links/runtime_link.h"
#include "vm/debug/vm_error.h"
#include "vm/variables/gone_instance.h"

namespace {

// Every call raises the counter; the outermost call sets the threshold. An array or object
// whose stamp is below the threshold is expanded and stamped; one at or above it is taken as
// already printed. While an array or object is being expanded its stamp is held at the top,
// so that it is never expanded inside itself. The stamps are words of the conversion's own
// (an array's visitStamp, an object's textStamp), 64 bits wide: at any rate a game can convert
// values the counter never reaches the held value.
int64_t s_visitCounter = 0;
int64_t s_threshold = 0;
int s_depth = 0;

constexpr int64_t kBeingPrinted = INT64_MAX;

void AppendText(ValueTextBuffer* b, const char* text)
{
    ValueText_AppendRaw(b, text, std::strlen(text));
}

void AppendReal(ValueTextBuffer* b, double d)
{
    char text[512];
    if (std::isnan(d)) {
        AppendText(b, "NaN");
        return;
    }
    // Integral values inside the 64-bit range print as integers.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d)) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(d));
    } else {
        CNumber_FormatFixed(text, sizeof text, d, 2);
    }
    AppendText(b, text);
}

void AppendObject(ValueTextBuffer* b, QNObjectBase* o, int64_t stamp)
{
    if (!o) {
        AppendText(b, "null");
        return;
    }
    if (o->textStamp >= s_threshold)
        return;
    o->textStamp = kBeingPrinted;
    ScriptValue method;
    SetUnset(method);
    g_ScriptRuntime.get(o, &method, "toString");
    if (g_ScriptRuntime.isCallable(&method)) {
        ScriptValue result;
        SetUndefined(result);
        if (g_ScriptRuntime.callValue(o, &result, &method, 0, nullptr) == 0 &&
            ValueKind(result) == VALUE_STRING && result.str && result.str->text)
            AppendText(b, result.str->text);
        ReleaseValue(result);
    }
    ReleaseValue(method);
    o->textStamp = stamp;
}

// The arrays being expanded, innermost on top; each walk's stamp is the one its array takes when
// done.
using ArrayPath = WorkStack<ArrayWalk>;

// Opens an array's text, or writes the braces of a stopped one. A walk with no memory left to
// go deeper ends the run with the report, as a refused text does: the braces in place of the
// array's contents would be a text cut short.
void EnterArray(ValueTextBuffer* b, RefCountedArray* a, int64_t stamp, ArrayPath& path)
{
    if (!a || a->visitStamp >= s_threshold) {
        AppendText(b, "{  }");
        return;
    }
    if (!path.Push(ArrayWalk_Begin(a, stamp)))
        MemoryManager::OnRefused();
    a->visitStamp = kBeingPrinted;
    AppendText(b, "{ ");
}

// One value's text, as one call of the conversion: an array is only opened here.
void Visit(ValueTextBuffer* b, const ScriptValue* v, ArrayPath& path)
{
    const int64_t stamp = ++s_visitCounter;
    char text[64];
    switch (ValueKind(*v)) {
    case VALUE_REAL: AppendReal(b, v->real); break;
    case VALUE_STRING:
        if (v->str && v->str->text)
            ValueText_AppendRaw(b, v->str->text, std::strlen(v->str->text));
        break;
    case VALUE_ARRAY: EnterArray(b, v->arr, stamp, path); break;
    case VALUE_PTR:
        std::snprintf(text, sizeof text, "%p", v->ptr);
        AppendText(b, text);
        break;
    case VALUE_UNDEFINED: AppendText(b, "undefined"); break;
    case VALUE_OBJECT: AppendObject(b, Object_Converted(v->obj), stamp); break;
    case VALUE_INT32:
        std::snprintf(text, sizeof text, "%d", v->i32);
        AppendText(b, text);
        break;
    case VALUE_INT64:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v->i64));
        AppendText(b, text);
        break;
    case VALUE_BOOL: AppendText(b, v->real != 0.0 ? "1" : "0"); break;
    case VALUE_UNSET: RuntimeError("STRING argument is unset"); break;
    default: break;
    }
}

} // namespace

void ValueText_AppendRaw(ValueTextBuffer* b, const char* text, size_t length)
{
    size_t needed = b->length + length + 1;
    if (needed > b->capacity || !b->data) {
        size_t capacity = b->capacity * 2 > needed ? b->capacity * 2 : needed + 1;
        // A text cut short would be a wrong answer: a refusal ends the run with its report.
        void* grown = MemoryManager::ReallocOrEnd(b->data, capacity, __FILE__, __LINE__);
        b->data = static_cast<char*>(grown);
        b->capacity = capacity;
    }
    std::memcpy(b->data + b->length, text, length);
    b->length += length;
    b->data[b->length] = '\0';
}

void AppendValueText(ValueTextBuffer* b, const ScriptValue* v)
{
    if (s_depth == 0)
        s_threshold = s_visitCounter + 1;
    ++s_depth;
    ArrayPath path;
    Visit(b, v, path);
    // Each step writes one piece of the text, so data nested any deep takes no native stack.
    while (!path.Empty()) {
        ArrayWalk& top = path.Top();
        ScriptValue* item = nullptr;
        switch (ArrayWalk_Next(top, &item)) {
        case kArrayRowBegins: AppendText(b, "{ "); break;
        case kArrayRowEnds: AppendText(b, " }, "); break;
        case kArrayEnds:
            AppendText(b, " }");
            top.array->visitStamp = top.stamp;
            path.Pop();
            break;
        case kArrayItem:
            if (top.item > 1) {
                AppendText(b, ",");
                s_threshold = s_visitCounter;
            }
            Visit(b, item, path);   // may push, and so move the top
            break;
        }
    }
    --s_depth;
}

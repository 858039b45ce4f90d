// Printing a value on a console, as the instance dump shows it.
#include <cmath>

#include "core/system/console.h"
#include "vm/values/c_number.h"
#include "vm/variables/variables.h"

namespace {

// Writes a readable form of a value to a console, piece by piece. PrintValue starts an empty
// PrintPath, and PrintAt calls itself for array items, using that shared path to stop at cycles
// and deep nesting. Rows, and items within a row, are cut off after kMaxPrinted, with " ... "
// marking the rest.
constexpr int32_t kMaxPrinted = 30;
// Arrays print this deep at most, and not inside themselves: past that "{ ... }".
constexpr int kMaxPrintedDepth = 16;

// Holds the arrays now being printed, outermost first. Each successful Enter must be matched by
// one decrement of depth, so an array that appears twice side by side is printed in full both
// times.
struct PrintPath {
    const RefCountedArray* arrays[kMaxPrintedDepth];
    int depth = 0;

    bool Enter(const RefCountedArray* a)
    {
        if (depth >= kMaxPrintedDepth)
            return false;
        for (int i = 0; i < depth; ++i)
            if (arrays[i] == a)
                return false;
        arrays[depth++] = a;
        return true;
    }
};

void PrintAt(tagIConsole* console, const ScriptValue* v, PrintPath& path)
{
    switch (ValueKind(*v)) {
    case VALUE_REAL:
        // The bound keeps the cast to int in range: 3.0 prints as 3, while 2.5, NaN and the
        // infinities take the formatted branch.
        if (v->real == std::trunc(v->real) && std::fabs(v->real) < 2147483648.0)
            console->Output("%d", int(v->real));
        else {
            char text[512];
            CNumber_FormatFixed(text, sizeof text, v->real, 6);
            console->Output("%s", text);
        }
        break;
    case VALUE_STRING: console->Output("\"%s\"", v->str && v->str->text ? v->str->text : ""); break;
    case VALUE_ARRAY: {
        const RefCountedArray* a = v->arr;
        // A refused Enter adds nothing to the path, so this exit must skip the decrement below. An
        // array whose only item is itself prints its own braces with one "{ ... }" inside.
        if (a && !path.Enter(a)) {
            console->Output("{ ... }");
            break;
        }
        console->Output("{ ");
        const int32_t rows = a ? a->rowCount : 0;
        for (int32_t r = 0; r < rows && r < kMaxPrinted; ++r) {
            console->Output("{ ");
            const ArrayRow& row = a->rows[r];
            for (int32_t i = 0; i < row.length && i < kMaxPrinted; ++i) {
                if (i > 0)
                    console->Output(" ,");
                PrintAt(console, &row.items[i], path);
            }
            if (row.length > kMaxPrinted)
                console->Output(" ... ");
            console->Output("},  ");
        }
        if (rows > kMaxPrinted)
            console->Output(" ... ");
        console->Output(" }");
        // A null array prints as empty and was never entered, so there is nothing to take off the
        // path.
        if (a)
            --path.depth;
        break;
    }
    case VALUE_PTR: console->Output("%p", v->ptr); break;
    case VALUE_UNDEFINED: console->Output("undefined"); break;
    case VALUE_OBJECT: console->Output("[[Object %p]]", static_cast<void*>(v->obj)); break;
    case VALUE_INT32: console->Output("%d", v->i32); break;
    case VALUE_INT64: console->Output("%ld", long(v->i64)); break;
    case VALUE_BOOL: console->Output("%s", v->real != 0.0 ? "true" : "false"); break;
    case VALUE_ITERATOR: console->Output("iterator"); break;
    case VALUE_UNSET: console->Output("unset"); break;
    default: console->Output("UNKNOWN TYPE!!!"); break;
    }
}

} // namespace

void PrintValue(tagIConsole* console, const ScriptValue* v)
{
    PrintPath path;
    PrintAt(console, v, path);
}

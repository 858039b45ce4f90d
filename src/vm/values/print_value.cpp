// Printing a value on a console, as the instance dump shows it.
#include <cmath>

#include "core/system/console.h"
#include "vm/values/c_number.h"
#include "vm/variables/variables.h"

namespace {

constexpr int32_t kMaxPrinted = 30;

} // namespace

void PrintValue(tagIConsole* console, const ScriptValue* v)
{
    switch (ValueKind(*v)) {
    case VALUE_REAL:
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
        console->Output("{ ");
        const RefCountedArray* a = v->arr;
        const int32_t rows = a ? a->rowCount : 0;
        for (int32_t r = 0; r < rows && r < kMaxPrinted; ++r) {
            console->Output("{ ");
            const ArrayRow& row = a->rows[r];
            for (int32_t i = 0; i < row.length && i < kMaxPrinted; ++i) {
                if (i > 0)
                    console->Output(" ,");
                PrintValue(console, &row.items[i]);
            }
            if (row.length > kMaxPrinted)
                console->Output(" ... ");
            console->Output("},  ");
        }
        if (rows > kMaxPrinted)
            console->Output(" ... ");
        console->Output(" }");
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

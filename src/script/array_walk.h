// One step at a time through a script array's rows and items, for the walks over values that
// keep their own stack of the arrays they are inside (text, save writing and reading), so that
// data nested any deep takes no native stack. The array is read afresh at every step: a walk
// whose visits change it (an object's toString) stays inside it.
#pragma once

#include <cstdint>

#include "script/value.h"

// Where a walk has got to in one array.
struct ArrayWalk {
    RefCountedArray* array;
    int32_t row;     // the row being walked
    int32_t item;    // the row's next item; -1 before the row begins
    int64_t stamp;   // the walker's own: what the array's visit stamp was before the walk
};

enum ArrayWalkStep { kArrayRowBegins, kArrayItem, kArrayRowEnds, kArrayEnds };

inline ArrayWalk ArrayWalk_Begin(RefCountedArray* array, int64_t stamp)
{
    return {array, 0, -1, stamp};
}

// What comes next. On kArrayRowBegins the row (w.row) may still be filled before its items are
// asked for; on kArrayItem *item is the row's next item, the (w.item - 1)-th.
inline ArrayWalkStep ArrayWalk_Next(ArrayWalk& w, ScriptValue** item)
{
    const RefCountedArray* a = w.array;
    if (w.item < 0) {
        if (w.row >= a->rowCount)
            return kArrayEnds;
        w.item = 0;
        return kArrayRowBegins;
    }
    if (w.row >= a->rowCount || w.item >= a->rows[w.row].length) {
        ++w.row;
        w.item = -1;
        return kArrayRowEnds;
    }
    *item = &a->rows[w.row].items[w.item++];
    return kArrayItem;
}

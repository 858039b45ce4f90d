// Array.prototype.sort's order: the two comparisons, the quicksort and its heapsort fallback.
// The quicksort's depth limit sits well above the depth it reaches on ordinary inputs: random
// keys take it to about 3 log2 n, so a limit of 2 log2 n would change the comparisons (and the
// order of equal keys) of most random inputs of a thousand elements.
#include "objects/builtins/array_sort.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "objects/builtins/builtins.h"

namespace {

// Default comparison: -1, 0 or 1, undefined after everything, the rest by their texts.
int CompareDefault(const ScriptValue* x, const ScriptValue* y)
{
    if (ValueKind(*x) == VALUE_UNDEFINED)
        return 1;
    if (ValueKind(*y) == VALUE_UNDEFINED)
        return -1;
    ScriptValue a, b;
    SetUnset(a);
    SetUnset(b);
    const int sa = F_JS_ToString(&a, x);
    const int sb = sa == JS_DONE ? F_JS_ToString(&b, y) : sa;
    int r;
    if (sa == JS_PENDING || sb == JS_PENDING)
        r = kSortPending;
    else if (sa != JS_DONE || sb != JS_DONE)
        r = kSortUnconverted;
    else {
        const int c = std::strcmp(JS_TextOf(&a), JS_TextOf(&b));
        r = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    ReleaseValue(a);
    ReleaseValue(b);
    return r;
}

// The game's comparison function called with (x, y): its number truncated to an int32, as -1, 0
// or 1 (so an answer strictly between -1 and 1 counts as equal).
int CompareWith(CScriptRef* function, const ScriptValue* x, const ScriptValue* y)
{
    ScriptValue call[2];
    CopyValue(call[0], *x);
    CopyValue(call[1], *y);
    ScriptValue answer;
    SetReal(answer, 0.0);
    const int status = JS_CallFunction(nullptr, &answer, function, 2, call);
    ReleaseValue(call[0]);
    ReleaseValue(call[1]);
    if (status != JS_DONE) {
        ReleaseValue(answer);
        return kSortPending;
    }
    ScriptValue n;
    SetReal(n, 0.0);
    F_JS_ToNumber(&n, &answer);
    ReleaseValue(answer);
    const double d = ValueKind(n) == VALUE_REAL ? n.real : 0.0;
    const int32_t t = std::isfinite(d) && std::fabs(d) < 2147483648.0 ? int32_t(d) : (std::isnan(d) ? 0 : (d < 0 ? -1 : 1));
    return t < 0 ? -1 : t > 0 ? 1 : 0;
}

bool Ends(int r) { return r == kSortPending || r == kSortUnconverted; }

struct Sorter {
    ScriptValue* cells;
    CScriptRef* function;

    int Compare(size_t x, size_t y) const
    {
        return function ? CompareWith(function, &cells[x], &cells[y]) : CompareDefault(&cells[x], &cells[y]);
    }

    // Moves the cell at base + root down the max-heap of the size cells from base.
    int SiftDown(size_t base, size_t root, size_t size) const
    {
        for (;;) {
            size_t child = 2 * root + 1;
            if (child >= size)
                return 0;
            if (child + 1 < size) {
                const int r = Compare(base + child + 1, base + child);
                if (Ends(r))
                    return r;
                if (r > 0)
                    ++child;
            }
            const int r = Compare(base + child, base + root);
            if (Ends(r))
                return r;
            if (r <= 0)
                return 0;
            std::swap(cells[base + root], cells[base + child]);
            root = child;
        }
    }

    // Heapsort of the cells lo .. hi: n log n comparisons whatever they answer, and about 2n
    // when they are all equal.
    int HeapSort(size_t lo, size_t hi) const
    {
        const size_t size = hi - lo + 1;
        for (size_t i = size / 2; i-- > 0;)
            if (const int r = SiftDown(lo, i, size))
                return r;
        for (size_t end = size - 1; end > 0; --end) {
            std::swap(cells[lo], cells[lo + end]);
            if (const int r = SiftDown(lo, 0, end))
                return r;
        }
        return 0;
    }
};

int FloorLog2(uint32_t n)
{
    int log = 0;
    while (n >>= 1)
        ++log;
    return log;
}

} // namespace

int ArraySort_Cells(ScriptValue* cells, uint32_t count, CScriptRef* function)
{
    if (count < 2)
        return 0;
    const Sorter sorter{cells, function};
    const int limit = 4 * FloorLog2(count);
    // Each partition takes one range off the stack and puts two on it, so it never holds more
    // than the deepest depth plus two ranges: 4 * 31 + 2 at most.
    struct Range {
        int64_t lo, hi;   // inclusive
        int depth;
    };
    Range work[4 * 32 + 2];
    size_t top = 0;
    work[top++] = {0, int64_t(count) - 1, 0};
    while (top > 0) {
        const Range range = work[--top];
        const int64_t lo = range.lo, hi = range.hi;
        if (lo >= hi)
            continue;
        if (range.depth > limit) {
            if (const int r = sorter.HeapSort(size_t(lo), size_t(hi)))
                return r;
            continue;
        }
        std::swap(cells[size_t(lo)], cells[size_t((lo + hi) / 2)]);
        int64_t last = lo;
        for (int64_t i = lo + 1; i <= hi; ++i) {
            const int r = sorter.Compare(size_t(i), size_t(lo));
            if (Ends(r))
                return r;
            if (r < 0)
                std::swap(cells[size_t(++last)], cells[size_t(i)]);
        }
        std::swap(cells[size_t(lo)], cells[size_t(last)]);
        // The lower part is sorted first: it goes on the stack last.
        work[top++] = {last + 1, hi, range.depth + 1};
        work[top++] = {lo, last - 1, range.depth + 1};
    }
    return 0;
}

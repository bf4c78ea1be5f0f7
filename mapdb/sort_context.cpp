/*
 * Sorts arrays of fixed-size elements in place through a caller's comparison, and finds elements
 * in them by halving. Sorting splits long ranges around a pivot, keeps the waiting parts on a
 * local stack and hands ranges of up to eight elements to a selection sort. The search gives
 * useful answers only on an array ordered by a matching comparison.
 */
#include "mapdb/sort_context.h"

#include <utility>

namespace {

struct SortArray {
    uint8_t* base;
    int32_t size;
    ContextCompare compare;
    void* context;
};

uint8_t* At(const SortArray& a, int32_t i) {
    return a.base + static_cast<int64_t>(i) * a.size;
}

void Exchange(const SortArray& a, int32_t i, int32_t j) {
    if (i == j) return;
    uint8_t* p = At(a, i);
    uint8_t* q = At(a, j);
    // Swaps byte by byte, so elements may have any size and alignment.
    for (int32_t k = 0; k < a.size; ++k)
        std::swap(p[k], q[k]);
}

int Compare(const SortArray& a, int32_t i, int32_t j) {
    return a.compare(a.context, At(a, i), At(a, j));
}

// Short ranges: move the greatest (the first of equal ones) to the end, repeatedly.
void SelectionSort(const SortArray& a, int32_t lo, int32_t hi) {
    for (int32_t end = hi; end > lo; --end) {
        int32_t greatest = lo;
        for (int32_t i = lo + 1; i <= end; ++i)
            if (Compare(a, i, greatest) > 0) greatest = i;
        Exchange(a, greatest, end);
    }
}

} // namespace

void SortWithContext(void* base, int32_t count, int32_t size, ContextCompare compare,
                     void* context) {
    if (!base || !compare || size < 1 || count < 2) return;
    SortArray a{static_cast<uint8_t*>(base), size, compare, context};
    // Smaller part first, larger pushed: the stack never holds more than log2(count) ranges.
    struct Range {
        int32_t lo, hi;
    } stack[64];
    int top = 0;
    stack[top++] = {0, count - 1};
    while (top > 0) {
        Range r = stack[--top];
        while (r.hi - r.lo + 1 > 8) {
            // For 7, 3, 5 at front, middle and end, the three comparisons order them 3, 5, 7, and
            // the last exchange makes it 5, 3, 7 with the median in front.
            int32_t mid = r.lo + (r.hi - r.lo) / 2;
            // Median of three to the front as the pivot.
            if (Compare(a, r.lo, mid) > 0) Exchange(a, r.lo, mid);
            if (Compare(a, mid, r.hi) > 0) Exchange(a, mid, r.hi);
            if (Compare(a, r.lo, mid) > 0) Exchange(a, r.lo, mid);
            Exchange(a, r.lo, mid);
            int32_t i = r.lo, j = r.hi + 1;
            for (;;) {
                // Both scans stop at elements equal to the pivot, which keeps the parts balanced
                // when many are equal. The downward scan has no bound check: it stops at the pivot
                // itself, provided an element compares equal to itself.
                do
                    ++i;
                while (i <= r.hi && Compare(a, i, r.lo) < 0);
                do
                    --j;
                while (Compare(a, j, r.lo) > 0);
                if (i >= j) break;
                Exchange(a, i, j);
            }
            // j is the pivot's final place, so neither part includes it.
            Exchange(a, r.lo, j);
            Range left{r.lo, j - 1}, right{j + 1, r.hi};
            if (left.hi - left.lo < right.hi - right.lo) {
                stack[top++] = right;
                r = left;
            } else {
                stack[top++] = left;
                r = right;
            }
        }
        if (r.hi > r.lo) SelectionSort(a, r.lo, r.hi);
    }
}

void* SearchWithContext(void* context, const void* base, int32_t count, int32_t size,
                        ContextCompare compare, const void* key) {
    if (!base || !compare || size < 1 || count < 1) return nullptr;
    const uint8_t* b = static_cast<const uint8_t*>(base);
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        const uint8_t* e = b + static_cast<int64_t>(mid) * size;
        // The key is passed first, so a negative result means it lies before the element. Among
        // equal elements any one may be returned.
        int c = compare(context, key, e);
        if (c == 0) return const_cast<uint8_t*>(e);
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

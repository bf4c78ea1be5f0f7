/*
 * Orders two strings by raw UTF-16 code unit, without locale rules.
 */
#include "mapdb/widestr.h"

int WideStrCompare(const char16_t* a, const char16_t* b) {
    if (!a) return -1;
    if (!b) return 1;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

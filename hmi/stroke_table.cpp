/*
 * Finds the characters whose stroke code begins with the typed strokes. A binary search over
 * records sorted by code finds the first match, and the following records' counts are added up.
 * The result is one run in the shared character array, so matching records must have adjoining
 * characters.
 */
#include "hmi/stroke_table.h"

#include <cstring>

void FindStrokeRange(const char* key, const StrokeRecord* records, uint32_t recordCount,
                     uint32_t* first, uint32_t* total) {
    *first = uint32_t(-1);
    *total = 0;
    if (key == nullptr || records == nullptr || recordCount == 0) return;
    // Codes are at most five letters: a longer key could only compare past the record's end.
    const size_t length = strnlen(key, 6);
    if (length == 0 || length > 5) return;
    int32_t low = 0, high = int32_t(recordCount) - 1, middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        const int c = strncmp(records[middle].code, key, 6);
        if (c == 0) break;
        if (c > 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    uint32_t start = uint32_t(middle);
    // Without an exact match the search may stop one record early. For key "hj" between "hi" and
    // "hk", stopping at "hi" moves start on to "hk".
    if (strncmp(key, records[start].code, 6) > 0) ++start;
    for (uint32_t r = start; r < recordCount && strncmp(records[r].code, key, length) == 0; ++r) {
        if (*total == 0) *first = records[r].first;
        *total += records[r].count;
    }
}

const char16_t* StrokeLookup(const char* strokes, uint32_t* count) {
    uint32_t first = 0, total = 0;
    FindStrokeRange(strokes, StrokeTable.records, StrokeTable.recordCount, &first, &total);
    if (count != nullptr) *count = total;
    if (total == 0 || first >= StrokeTable.charCount) return nullptr;
    return StrokeTable.chars + first;
}

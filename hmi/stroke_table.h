// The stroke input's table: the 6,763 Chinese characters of GB2312 under the code of their first
// strokes (h 横, i 竖, j 撇, k 点, l 折; a character of more than five strokes under its first
// four and its last). Constant data generated at build time (hmi/gen/gen_stroke_table.py, from
// rime-data-stroke and jieba's word frequencies); records sorted by code in byte order, each
// record's characters right after the previous record's, so every prefix owns one run.
#pragma once

#include <cstddef>
#include <cstdint>

struct StrokeRecord {
    char code[6];   // one to five stroke letters, NUL-padded
    uint16_t first; // index of the record's first character
    uint16_t count;
};
static_assert(sizeof(StrokeRecord) == 10 && offsetof(StrokeRecord, first) == 6 &&
              offsetof(StrokeRecord, count) == 8);

struct StrokeTableData {
    uint32_t recordCount;
    uint32_t charCount;
    const StrokeRecord* records;
    const char16_t* chars; // charCount characters, most frequent first within a record
};
extern const StrokeTableData StrokeTable;

// The records whose code begins with `key`: *first the first one's first character, *total all
// their characters; -1 and 0 when none.
void FindStrokeRange(const char* key, const StrokeRecord* records, uint32_t recordCount,
                     uint32_t* first, uint32_t* total);
// The characters whose strokes begin with `strokes` (at most five letters): the first one and
// their number in *count; null and 0 when none.
const char16_t* StrokeLookup(const char* strokes, uint32_t* count);

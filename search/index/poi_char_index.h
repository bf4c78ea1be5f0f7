// The POI index's character index: for every UTF-16 character the places (page, detail record,
// position in the name) where it occurs, grouped by position. A Chinese keyword without district
// or kind limits is answered from it instead of scanning pages: the postings of its characters
// are intersected in the work area's four sets and the best hits kept as page and detail index
// alone; their names and positions are read when a hit is fetched.
//
// Section (at the header's offset): a 48-byte header {4 unread; u16 0 = unusable; 6 unread; u32
// characters; u32 character table; 4; u32 group table; 4; u32 posting table; i32 groups; i32
// postings; 4}, offsets from the section start; the character table {u16 groups; u16 first
// group} per code unit; groups {u32 position | postings << 8; u32 first posting}, a character's
// by position; postings {u16 page; u8 detail index; u8 position}, a group's by page and index.
#pragma once

#include "search/index/poi_index.h"

#include <cstdint>

// One character's groups and postings into the loaded set: the postings' number, 0 when it has
// none or they lie outside the section's tables or the set.
int32_t LoadCharPostings(PoiSearchArea* area, char16_t character);
// Builds the accumulator for a (simplified) keyword by the request's match mode and separator:
// its postings' number; -1 when the section indexes no character; 0 when a character is not
// indexed.
int32_t SearchCharIndex(PoiSearchArea* area, const char16_t* keyword);
// The accumulator as hit list A, one hit per record, sorted by page and index (the second also
// keeps the best by score in the score order): the hit count.
int32_t CollectCharIndexHits(PoiSearchArea* area);
int32_t CollectCharIndexHitsSorted(PoiSearchArea* area);

// The district table: the copy of the district names the map directory names (slot 2016: file,
// offset; the directory's size of the file), read whole into the map instance's buffer when the
// district file is opened, and the name searches over it. It has the district file's header and
// records (offsets counted from the table's start), its code index and its outside narrow names;
// no boundaries. Every count, record index, name and offset is checked against the table: a
// table whose header fails is absent, a record that fails is not found, and nothing is read past
// either. The searches run on the main thread.
#pragma once

#include "search/district_directory.h"

#include <cstdint>

// Record index (1..N) of the table into item: 0; 205 no table; 211 the table's header fails (its
// record size is not 124, or its records or code index leave it); 1 no such record, or a record
// that fails its checks.
int32_t GetDistrictTableRecord(int32_t index, SearchListItem* item);

// An empty keyword matches; mode 1: the narrow keyword occurs in the narrow name; mode 2: the
// UTF-16 keyword in the UTF-16 name. 1 on a match.
int32_t MatchDistrictName(int32_t mode, const void* name, const void* keyword);

// The table's districts whose names match into items (capacity *count on entry, the number on
// return; cleared first): parent -1 the provinces (SearchDistrictsOfLevel); -2 every district;
// -3 every district without children; above 0 the parent's children; 0 none. keyword: narrow
// (mode 1, matched in the narrow search names) or UTF-16 (mode 2). exclude 1 or 2 leaves out the
// districts whose exclusion flag 1 or 2 is set. 0; 1 the parent is not in the table; 205 no
// table; 208 the list is full.
int32_t SearchDistrictsByKeyword(int32_t parent, const void* keyword, int32_t mode, int32_t exclude,
                                 int32_t* count, SearchListItem* items);
// The same for a typed text: an ASCII text is matched narrow, any other as UTF-16.
int32_t SearchDistrictNames(int32_t parent, const char16_t* text, int32_t exclude, int32_t* count,
                            SearchListItem* items);
// The districts of a level whose names match, in table order; the levels stand together, so the
// first record of another level after a listed one ends the search. 0, 205, 208.
int32_t SearchDistrictsOfLevel(int32_t level, const void* keyword, int32_t mode, int32_t* count,
                               SearchListItem* items);
// The same for a typed text (mode 0 decides by the text, 1 narrow, 2 UTF-16).
int32_t SearchLevelDistrictNames(int32_t level, const char16_t* text, int32_t mode, int32_t* count,
                                 SearchListItem* items);

// FindDistrictAncestor over the table.
int32_t FindDistrictAncestorInTable(int32_t code, int32_t level, int32_t* out);
// Every code of the table's code index whose record lies under the code's by the records'
// parent indexes (the code itself included) into codes (capacity *count, the number on return):
// 0, 1 the code is not in the table, 205, 208 full.
int32_t ListDescendantsInTable(int32_t code, int32_t* count, int32_t* codes);
// 1 when record a (1..N) is record b or lies under it by the parent indexes.
int32_t IsDescendantInTable(int32_t a, int32_t b);

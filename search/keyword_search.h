// The search screens' door to the index engine: a typed keyword normalised and its kind decided
// (letters or pinyin initials, or Chinese text), the region's POI or crossing index kept open,
// the synchronous keyword search and the two-step crossroad search writing their hits into the
// result table (result_table.h), the initials key mask that greys the letter keys no name can
// follow, and the next-character suggestions of the association table. Main thread only; the
// worker (search_worker.h) runs its searches through the same open index.
#pragma once

#include "platform/pinyin.h"
#include "search/district_directory.h"

#include <cstdint>

// The keyword's kind: Chinese text (UTF-16) or letters (narrow); detect decides by the text.
enum KeywordMode : int32_t {
    KEYWORD_MODE_CHINESE = 0,
    KEYWORD_MODE_LETTERS = 1,
    KEYWORD_MODE_DETECT = 2,
};
// The sources the open and close operations name (other bits are ignored; -1 all).
enum SearchSourceFlag : int32_t {
    SOURCE_POI_INDEX = 1,
    SOURCE_CROSSING_INDEX = 2,
    SOURCE_ASSOCIATION = 4,
};
constexpr uint32_t KEYWORD_BUFFER_BYTES = 256;
constexpr uint32_t SIMPLIFIED_KEYWORD_BYTES = 244;
constexpr int32_t INITIAL_KEY_MASK_BYTES = 27; // 'A'..'Z' and a spare byte
// The name screen's hidden version page is typed as copies of this letter.
constexpr char HIDDEN_PAGE_LETTER = 'G';
// POI kinds the door treats apart: hotels are searched with their second kind, and toilets are
// never a keyword result.
constexpr uint32_t KIND_HOTEL = 1201, KIND_HOTEL_TOO = 1210, KIND_TOILET = 2407;

extern int32_t g_PoiIndexOpen;
extern int32_t g_CrossingIndexOpen;
extern int32_t g_AssocTableId; // -1 none

// The keyword to hand to the engine, in the keyword buffer: narrow (mode 1: the low byte of each
// character, at most 255) or UTF-16 (mode 0; simplified when the user types traditional
// characters); null for a null or empty text (mode 1). *mode 2 is decided first (IsAsciiText).
const void* NormalizeKeyword(const char16_t* text, int32_t* mode);

// The synchronous keyword search in the region of the first district (the index re-opened when
// the region or the keyword's kind changed; -1 the index of every region, searched whole): the
// hits written into rows 0.. with their district texts, kind 2407 left out. With run 0 it only
// prepares the index and the initials mask. The number of rows written; 0 with run 0 or when the
// engine reports an error.
int32_t KeywordSearchEx(const char16_t* keyword, int32_t districtCount, const uint32_t* districts,
                        int32_t categoryCount, const uint32_t* categories, int32_t run);
int32_t KeywordSearch(const char16_t* keyword, int32_t districtCount, const uint32_t* districts,
                      int32_t categoryCount, const uint32_t* categories);

// The crossroad screen's first roads (rows 0..169): their number (at most 170) or the engine's
// negative code.
int32_t SearchFirstRoad(const char16_t* name, int32_t mode, int32_t districtCount,
                        const uint32_t* districts);
// The roads crossing first road i (rows 170..199): 0..30.
int32_t SearchSecondRoad(int32_t firstRoadIndex, const char16_t* name, int32_t mode);
// First road i in display order; second road i (row 170 + i; a negative i the first of them).
SearchResultRecord* GetFirstRoadResult(int32_t i);
SearchResultRecord* GetSecondRoadResult(int32_t i);

// Opens what the flags name for the region (an index already open stays as it is): 1, or 0 after
// closing the flags' sources when an index does not open.
int32_t OpenSearchSources(int32_t flags, int32_t region);
// Closes the indexes the flags name; the association selection stays.
void CloseSearchSources(int32_t flags);
int32_t ReopenSearchSources(int32_t flags, int32_t region);
// Selects the region's association sub-table (nothing when it is selected already): 1 selected.
int32_t SelectAssocSubTable(int32_t region);
// Next-character candidates of the text (UTF-16 codes into out, max of them): their number; 0
// with an empty text and without a selected sub-table.
int32_t GetAssociationCandidates(const char16_t* text, int32_t max, char16_t* out);

// The initials key mask: byte i non-zero while letter 'A' + i may be typed next; null (every key
// allowed) without the mask option (the hundreds digit of the search options) or while none is
// in force.
const uint8_t* GetInitialKeyMask();
void ClearInitialKeyMask();
// Puts the copy the last update saved back in force.
void RestoreInitialKeyMask();
// The mask for a narrow keyword from the engine's initials prefix; the hidden page's letter stays
// typeable. The engine's result; -1 without the option.
int32_t UpdateInitialKeyMask(const char* keyword, int32_t districtCount, const uint32_t* districts,
                             int32_t categoryCount, const uint32_t* categories);
// The mask from a list already shown (results or items, *count rows): the initials of the
// characters that follow a match of the typed initials in each name (every initial of every
// character for empty initials). 0 with the mask in force (and in *maskOut); -1 without the
// option; -2 for initials that are not upper-case letters.
int32_t ComputeListInitialKeys(const char16_t* initials, const SearchResultRecord* results,
                               const SearchListItem* items, const int32_t* count,
                               const uint8_t** maskOut);

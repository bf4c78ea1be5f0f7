/*
 * Takes a typed keyword from raw text to rows of the shared result table. NormalizeKeyword settles
 * the mode and fills a static buffer, the open functions bring the index for the region into
 * place, and the search functions run the engine and copy its hits into the rows. Beside this runs
 * the initials key mask, built either from the engine's prefix state or from a list of names, and
 * in force only while its pointer is set. The buffers, mask and open flags are file-wide state
 * without a lock, so calls must not overlap.
 */
#include "search/keyword_search.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "platform/pinyin.h"
#include "platform/strutil.h"
#include "platform/utf16text.h"
#include "search/assoc_table.h"
#include "search/index/crossing_search.h"
#include "search/index/pair_index.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "search/result_table.h"
#include "search/search_request.h"
#include "search/search_worker.h"

#include <algorithm>
#include <cstring>

int32_t g_PoiIndexOpen;
int32_t g_CrossingIndexOpen;
int32_t g_AssocTableId = -1;

namespace {

// Holds either narrow or UTF-16 text, hence the alignment. NormalizeKeyword returns a pointer into
// it, so the next call overwrites a keyword that is still held.
alignas(4) uint8_t g_KeywordBuffer[KEYWORD_BUFFER_BYTES];
char16_t g_SimplifiedKeywordBuffer[SIMPLIFIED_KEYWORD_BYTES / 2];

uint8_t g_InitialKeyMask[INITIAL_KEY_MASK_BYTES];
// The first byte doubles as a marker: 255 there means that no mask has been saved, which is also
// the state at start-up.
uint8_t g_InitialKeyMaskSaved[INITIAL_KEY_MASK_BYTES] = {255};
const uint8_t* g_InitialKeyMaskPtr;

constexpr uint8_t kNoSavedMask = 255;

SearchRequest* Request() {
    return g_MainSettings != nullptr ? &g_MainSettings->SearchRequest : nullptr;
}

bool IsLetter(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

// A character can have several readings, and the key of each reading's initial is enabled.
// Initials outside A to Z are skipped, which keeps the index inside the mask.
void Allow(char16_t character) {
    char initials[8];
    const int32_t n = GetPinyinInitials(uint16_t(character), initials);
    for (int32_t k = 0; k < n; ++k)
        if (initials[k] >= 'A' && initials[k] <= 'Z') g_InitialKeyMask[initials[k] - 'A'] = 1;
}

bool HasInitial(char16_t character, char16_t letter) {
    char initials[8];
    const int32_t n = GetPinyinInitials(uint16_t(character), initials);
    for (int32_t k = 0; k < n; ++k)
        if (initials[k] == char(letter)) return true;
    return false;
}

// The mask from one name and the typed initials: 0, or -2 for a typed character that is no
// upper-case letter.
int32_t AllowAfterMatch(const char16_t* name, const char16_t* typed, int32_t typedLength) {
    const int32_t n = GetWideLength(name);
    for (int32_t start = 0; start < n; ++start) {
        // For a name whose initials are A, B, C, D and typed BC, start 0 fails on its first
        // letter, start 1 matches both, and the initials of name[3] are allowed. The first match
        // in a name ends the search. A match that reaches the name's end allows nothing.
        if (!HasInitial(name[start], typed[0])) continue;
        bool matched = true;
        for (int32_t k = 1; k < typedLength; ++k) {
            if (!IsLetter(typed[k])) return -2;
            if (start + k >= n || !HasInitial(name[start + k], typed[k])) {
                matched = false;
                break;
            }
        }
        if (!matched) continue;
        if (start + typedLength < n) Allow(name[start + typedLength]);
        return 0;
    }
    return 0;
}

// The keyword's kind as the engine takes it.
int32_t EngineKind(int32_t mode) {
    return mode == KEYWORD_MODE_CHINESE ? 0 : 1;
}

// The first category 1201 stands for both hotel kinds.
const uint32_t kHotels[2] = {KIND_HOTEL, KIND_HOTEL_TOO};

} // namespace

const void* NormalizeKeyword(const char16_t* text, int32_t* mode) {
    int32_t m = mode != nullptr ? *mode : KEYWORD_MODE_DETECT;
    if (text == nullptr || text[0] == 0) {
        if (mode != nullptr) *mode = KEYWORD_MODE_LETTERS;
        return nullptr;
    }
    // The decided mode is written back through the pointer, and callers depend on it to tell
    // whether the returned buffer is narrow or wide. A mode other than letters is handled as wide
    // text.
    if (m == KEYWORD_MODE_DETECT) m = IsAsciiText(text) != 0 ? KEYWORD_MODE_LETTERS : 0;
    if (mode != nullptr) *mode = m;
    std::memset(g_KeywordBuffer, 0, sizeof g_KeywordBuffer);
    if (m == KEYWORD_MODE_LETTERS) {
        char* narrow = reinterpret_cast<char*>(g_KeywordBuffer);
        for (uint32_t i = 0; i < KEYWORD_BUFFER_BYTES - 1 && text[i] != 0; ++i)
            narrow[i] = char(text[i] & 0xFF);
        return narrow;
    }
    const char16_t* from = text;
    // Conversion is done in a second buffer, so the caller's text stays as typed.
    if (g_NaviConfig.KeywordInputMode == 1) {
        // The user types traditional characters; the data holds simplified ones.
        std::memset(g_SimplifiedKeywordBuffer, 0, sizeof g_SimplifiedKeywordBuffer);
        for (uint32_t i = 0; i + 1 < std::size(g_SimplifiedKeywordBuffer) && text[i] != 0; ++i)
            g_SimplifiedKeywordBuffer[i] = text[i];
        WideToSimplified(g_SimplifiedKeywordBuffer);
        from = g_SimplifiedKeywordBuffer;
    }
    char16_t* wide = reinterpret_cast<char16_t*>(g_KeywordBuffer);
    for (uint32_t i = 0; i + 1 < KEYWORD_BUFFER_BYTES / 2 && from[i] != 0; ++i)
        wide[i] = from[i];
    return wide;
}

int32_t OpenSearchSources(int32_t flags, int32_t region) {
    if (flags & SOURCE_ASSOCIATION) SelectAssocSubTable(region);
    SearchRequest* request = Request();
    if (request == nullptr) return 0;
    // An open index is not compared with the region asked for, so a change of region has to go
    // through ReopenSearchSources.
    if ((flags & SOURCE_POI_INDEX) && g_PoiIndexOpen == 0) {
        const uint8_t useChars = request->options[REQUEST_USE_CHAR_INDEX];
        ResetSearchRequest(request);
        request->regionDistrict = uint32_t(region);
        const int32_t rc = OpenPoiIndex(request);
        // The open clears it for its own copy's sake; the settings keep the user's choice.
        request->options[REQUEST_USE_CHAR_INDEX] = useChars;
        if (rc != 0) {
            CloseSearchSources(flags);
            return 0;
        }
        g_PoiIndexOpen = 1;
    }
    if ((flags & SOURCE_CROSSING_INDEX) && g_CrossingIndexOpen == 0) {
        ResetSearchRequest(request);
        request->regionDistrict = uint32_t(region);
        if (OpenCrossingIndex(request) != 0) {
            // Closes what the flags name, so with both index flags set a crossing index that fails
            // to open also takes down the POI index, even one that was open before this call.
            CloseSearchSources(flags);
            return 0;
        }
        g_CrossingIndexOpen = 1;
    }
    return 1;
}

void CloseSearchSources(int32_t flags) {
    if ((flags & SOURCE_POI_INDEX) && g_PoiIndexOpen != 0) {
        // A worker's search in this index ends first, and posts nothing.
        CancelSearch();
        // The flag falls only after the worker's search has been cancelled and before the index
        // itself is closed.
        g_PoiIndexOpen = 0;
        ClosePoiSearch();
    }
    if ((flags & SOURCE_CROSSING_INDEX) && g_CrossingIndexOpen != 0) {
        g_CrossingIndexOpen = 0;
        CloseCrossingIndex();
    }
}

int32_t ReopenSearchSources(int32_t flags, int32_t region) {
    CloseSearchSources(flags);
    return OpenSearchSources(flags, region);
}

int32_t SelectAssocSubTable(int32_t region) {
    // Region -1 equals the "none" value, so it is kept out of the shortcut and must not count as
    // already selected. A failed selection stores -1, and the same region is then tried again on
    // the next call.
    if (g_AssocTableId == region && region != -1) return 1;
    g_AssocTableId = AssocSelectTable(region) != nullptr ? region : -1;
    return g_AssocTableId != -1 ? 1 : 0;
}

int32_t GetAssociationCandidates(const char16_t* text, int32_t max, char16_t* out) {
    if (out == nullptr || max < 1) return 0;
    if (g_AssocTableId == -1 || text == nullptr || text[0] == 0) {
        out[0] = 0;
        return 0;
    }
    std::memset(out, 0, sizeof(char16_t) * size_t(max));
    uint32_t found = 0;
    AssocGetCandidates(text, max, out, &found);
    // The last slot is kept for the terminator, so a max of 10 yields at most nine candidates. The
    // count comes from the first zero in out, which was cleared beforehand.
    out[max - 1] = 0;
    return GetWideLength(out);
}

int32_t KeywordSearchEx(const char16_t* keyword, int32_t districtCount, const uint32_t* districts,
                        int32_t categoryCount, const uint32_t* categories, int32_t run) {
    SearchRequest* request = Request();
    if (request == nullptr) return 0;
    int32_t mode = KEYWORD_MODE_DETECT;
    const void* kw = NormalizeKeyword(keyword, &mode);
    const bool listed = districts != nullptr && districtCount >= 1;
    const uint8_t chinese = mode == KEYWORD_MODE_CHINESE ? 1 : 0;
    // Without a district list the index is reopened for region -1 on each call. With one, it is
    // reopened when the first district or the Chinese flag differs from the request: letters typed
    // after Chinese text in the same district reopen it. The options are set before the reopen
    // because the open reads the same request.
    if (!listed || districts[0] != request->regionDistrict ||
        request->options[REQUEST_MATCH_MODE] != chinese) {
        request->options[REQUEST_RANK_BY_SCORE] = chinese;
        request->options[REQUEST_MATCH_MODE] = chinese;
        request->options[REQUEST_USE_CHAR_INDEX] =
            SearchUsesCharIndex() && categoryCount < 1 && chinese ? 1 : 0;
        request->options[REQUEST_DIRECT_WANTED] = 0xFF;
        ReopenSearchSources(SOURCE_POI_INDEX, listed ? int32_t(districts[0]) : -1);
    }
    // A province-level region is searched whole, and so is region -1 (every region's index).
    SearchListItem region;
    if (GetDistrictRecord(int32_t(request->regionDistrict), &region) == 0 && region.level == 1)
        districtCount = 0;
    if (listed && int32_t(districts[0]) == -1) districtCount = 0;
    if (!listed) districtCount = 0;
    ClearSearchResultTexts();
    ClearInitialKeyMask();
    // The pair replaces the caller's whole list, so the count has to change with the pointer. The
    // later mask update and the search then both use the pair.
    if (categories != nullptr && categoryCount >= 1 && categories[0] == KIND_HOTEL) {
        categories = kHotels;
        categoryCount = 2;
    }
    if (categories == nullptr) categoryCount = 0;
    // The mask comes from typed letters in one real region; for Chinese text or region -1 it stays
    // cleared from above. This runs before the test of run, so a preparing call gets its mask too.
    if (listed && int32_t(districts[0]) > 0 && mode == KEYWORD_MODE_LETTERS)
        UpdateInitialKeyMask(static_cast<const char*>(kw), districtCount, districts, categoryCount,
                             categories);
    if (run == 0) return 0;
    const int32_t hits =
        PoiKeywordSearch(kw, EngineKind(mode), districtCount, districts, categoryCount, categories);
    if (hits < 0) return 0;
    InvalidateResultOrder();
    int32_t kept = 0;
    for (int32_t i = 0; i < hits && kept < KEYWORD_RESULT_ROWS; ++i) {
        // The row index is kept, not i: a hit dropped below leaves kept unchanged, and the next
        // hit overwrites the same row. With hits 0, 1, 2 and hit 1 a toilet, hit 2 lands in row 1
        // and two rows are returned.
        SearchResultRecord* row = &g_KeywordResultTable.results[kept];
        char16_t* text = g_KeywordResultTable.texts[kept];
        // A hit whose detail cannot be read is no result.
        if (GetPoiResult(i, row) != 0) continue;
        SetResultDistance(row, -1);
        if (ResultKind(row) == KIND_TOILET) continue;
        GetResultDistrictName(row, text);
        ++kept;
    }
    // What a dropped hit left behind the last row.
    if (kept < KEYWORD_RESULT_ROWS) {
        // One row is enough, since a dropped hit can only have written to row kept, and the rows
        // after it were not touched by this loop.
        std::memset(&g_KeywordResultTable.results[kept], 0, sizeof(SearchResultRecord));
        std::memset(g_KeywordResultTable.texts[kept], 0, sizeof g_KeywordResultTable.texts[kept]);
    }
    return kept;
}

int32_t KeywordSearch(const char16_t* keyword, int32_t districtCount, const uint32_t* districts,
                      int32_t categoryCount, const uint32_t* categories) {
    return KeywordSearchEx(keyword, districtCount, districts, categoryCount, categories, 1);
}

int32_t SearchFirstRoad(const char16_t* name, int32_t mode, int32_t districtCount,
                        const uint32_t* districts) {
    // Has to run before EngineKind reads mode, because it replaces the detect value with the mode
    // it settled on.
    const void* kw = NormalizeKeyword(name, &mode);
    int32_t n = CrossingSearch(kw, EngineKind(mode), districtCount, districts);
    if (n < 0) return n;
    n = std::min(n, FIRST_ROAD_ROWS);
    // The rows are about to be overwritten, so an order computed for the earlier contents no
    // longer applies.
    InvalidateResultOrder();
    for (int32_t i = 0; i < n; ++i)
        GetCrossingResult(i, &g_KeywordResultTable.results[i]);
    return n;
}

int32_t SearchSecondRoad(int32_t firstRoadIndex, const char16_t* name, int32_t mode) {
    const void* kw = NormalizeKeyword(name, &mode);
    int32_t n = SearchCrossingRoads(firstRoadIndex, kw, EngineKind(mode));
    // Negative engine codes become 0 here, unlike in SearchFirstRoad, which passes them on. A
    // caller cannot tell a failure from a road without crossings.
    n = std::clamp(n, 0, SECOND_ROAD_ROWS);
    InvalidateResultOrder();
    for (int32_t i = 0; i < n; ++i)
        GetCrossingRoadResult(i, &g_KeywordResultTable.results[SECOND_ROAD_FIRST_ROW + i]);
    return n;
}

// Goes through GetSearchResult and so follows the display order, while GetSecondRoadResult
// addresses its row directly.
SearchResultRecord* GetFirstRoadResult(int32_t i) {
    return i >= 0 && i < FIRST_ROAD_ROWS ? GetSearchResult(i) : nullptr;
}

SearchResultRecord* GetSecondRoadResult(int32_t i) {
    if (i >= SECOND_ROAD_ROWS) return nullptr;
    return &g_KeywordResultTable.results[SECOND_ROAD_FIRST_ROW + std::max(i, 0)];
}

const uint8_t* GetInitialKeyMask() {
    return SearchInitialsMaskOn() ? g_InitialKeyMaskPtr : nullptr;
}

void ClearInitialKeyMask() {
    g_InitialKeyMaskPtr = nullptr;
}

// Brings back the mask that UpdateInitialKeyMask saved. ComputeListInitialKeys overwrites the
// working mask but leaves the saved copy alone, so the engine's mask can return after a list has
// been shown.
void RestoreInitialKeyMask() {
    if (g_InitialKeyMaskSaved[0] == kNoSavedMask) return;
    std::memcpy(g_InitialKeyMask, g_InitialKeyMaskSaved, sizeof g_InitialKeyMask);
    g_InitialKeyMaskPtr = g_InitialKeyMask;
}

int32_t UpdateInitialKeyMask(const char* keyword, int32_t districtCount, const uint32_t* districts,
                             int32_t categoryCount, const uint32_t* categories) {
    // Marks the saved copy as absent first, so that a return without a new mask cannot let
    // RestoreInitialKeyMask revive the one of an earlier keyword.
    g_InitialKeyMaskSaved[0] = kNoSavedMask;
    if (!SearchInitialsMaskOn()) return -1;
    const char* k = keyword != nullptr ? keyword : "";
    const int32_t result =
        SetInitialsPrefix(k, districtCount, districts, categoryCount, categories);
    if (result > 0) {
        for (int32_t i = 0; i < INITIAL_KEY_MASK_BYTES; ++i)
            g_InitialKeyMask[i] = g_InitialKeyMaskSaved[i] = InitialKeyAllowed(char('A' + i));
        g_InitialKeyMaskPtr = g_InitialKeyMask;
    }
    // The hidden page's code stays typeable.
    const size_t n = std::strlen(k);
    // Two to six copies of the letter qualify, and only without a category filter.
    const bool hidden = categoryCount < 1 && n >= 2 && n <= 6 &&
                        std::all_of(k, k + n, [](char c) { return c == HIDDEN_PAGE_LETTER; });
    const int32_t letter = HIDDEN_PAGE_LETTER - 'A';
    // With result 0 no mask was built, so an empty one is made in which this letter is the single
    // key allowed. With a positive result the letter is added to the engine's mask if it lacks it.
    // With a negative result the pointer stays as it was, and the marker in the saved copy's first
    // byte still blocks a restore.
    if (hidden && !(result > 0 && g_InitialKeyMask[letter] != 0)) {
        if (result == 0) {
            std::memset(g_InitialKeyMask, 0, sizeof g_InitialKeyMask);
            std::memset(g_InitialKeyMaskSaved, 0, sizeof g_InitialKeyMaskSaved);
            g_InitialKeyMaskPtr = g_InitialKeyMask;
        }
        g_InitialKeyMask[letter] = g_InitialKeyMaskSaved[letter] = 1;
    }
    return result;
}

int32_t ComputeListInitialKeys(const char16_t* initials, const SearchResultRecord* results,
                               const SearchListItem* items, const int32_t* count,
                               const uint8_t** maskOut) {
    if (!SearchInitialsMaskOn()) return -1;
    if (maskOut != nullptr) *maskOut = nullptr;
    // Taken out of force before the mask is cleared, so each error return below leaves no mask in
    // force and *maskOut null.
    g_InitialKeyMaskPtr = nullptr;
    std::memset(g_InitialKeyMask, 0, sizeof g_InitialKeyMask);
    if (initials == nullptr || (initials[0] != 0 && !IsLetter(initials[0]))) return -2;
    const int32_t rows = count != nullptr ? *count : 0;
    if (rows < 1 || (results == nullptr && items == nullptr)) return 0;
    const int32_t typed = GetWideLength(initials);
    for (int32_t r = 0; r < rows; ++r) {
        // When both lists are given, results wins.
        const char16_t* name = results != nullptr ? results[r].name : items[r].name;
        // Nothing typed yet: each character of a name, up to 32, may be the start of a match, so
        // all their initials are allowed.
        if (typed == 0) {
            for (int32_t i = 0; i < 32 && name[i] != 0; ++i)
                Allow(name[i]);
            continue;
        }
        // The first typed character was checked above, the later ones are checked during matching.
        // One bad character discards what earlier rows had added to the mask.
        if (AllowAfterMatch(name, initials, typed) != 0) {
            std::memset(g_InitialKeyMask, 0, sizeof g_InitialKeyMask);
            return -2;
        }
    }
    g_InitialKeyMaskPtr = g_InitialKeyMask;
    if (maskOut != nullptr) *maskOut = g_InitialKeyMask;
    return 0;
}

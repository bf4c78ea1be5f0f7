/*
 * Runs the POI keyword search on one background thread and reports to the main window by posted
 * messages. QueueSearch cancels what runs, waits it out, prepares the index and stores the
 * request; WakeSearchWorker then lets the thread copy it and search, and FetchSearchResults turns
 * the hits into table rows. The state field decides what is heard: CancelSearch sets it to idle,
 * and the progress, completion and fetch paths test it under the lock before they act.
 * StartSearchWorker has to come first, and StopSearchWorker ends the thread before the record is
 * freed.
 */
#include "search/search_worker.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/scratch.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "search/district_directory.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "search/keyword_search.h"
#include "search/result_table.h"
#include "search/search_request.h"
#include "search/search_result.h"
#include "search/search_slots.h"

#include <algorithm>
#include <cstring>
#include <new>

SearchWorker* g_SearchWorker;

namespace {

constexpr win::DWORD kInfinite = 0xFFFFFFFFu;
constexpr win::DWORD kCancelSleepMs = 10;
constexpr win::DWORD kWaitStepMs = 2;
constexpr int32_t kMaxResultCount = 200, kFinishedBase = 201;

class Locked {
public:
    // The worker must exist and its section be initialised. Copying is deleted because a second
    // destructor would leave the section twice.
    explicit Locked(SearchWorker* w) : w_(w) { win::EnterCriticalSection(&w_->lock); }
    ~Locked() { win::LeaveCriticalSection(&w_->lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SearchWorker* w_;
};

void Post(win::UINT code, int32_t value) {
    win::PostMessageW(g_MainWindow, g_AppMessageId, code, win::LPARAM(value));
}

// The final count as the screens take it: -1 when nothing was found.
int32_t Reported(int32_t count) {
    return count > 0 ? count : -1;
}

win::DWORD ThreadMain(void* argument) {
    auto* w = static_cast<SearchWorker*>(argument);
    if (w == nullptr) return win::DWORD(-1);
    while (w->stop.load() == 0) {
        // The event is auto-reset: several wake-ups before the thread gets here merge into one,
        // and the search then reads the newest stored request.
        win::WaitForSingleObject(w->event, kInfinite);
        if (w->stop.load() != 0) break;
        WorkerRequest taken;
        {
            Locked lock(w);
            w->state = WORKER_TAKEN;
            // The main thread rewrites the request for the next search: this one reads a copy.
            taken = w->request;
            // Set in the same locked step as the state, so whoever finds a search taken also finds
            // this flag up and can wait on it.
            w->searching.store(1);
        }
        // Two bytes are tested because a UTF-16 character may have a zero low byte: U+4E00 is
        // stored as 00 4E on a little-endian machine, yet it is a keyword.
        const bool hasKeyword = taken.keyword[0] != 0 || taken.keyword[1] != 0;
        const int32_t count = RunWorkerSearch(
            hasKeyword ? taken.keyword : nullptr, int32_t(taken.keywordMode),
            int32_t(taken.districtCount), taken.districts, int32_t(taken.categoryCount),
            taken.categoryCount > 0 ? taken.categories : nullptr);
        Locked lock(w);
        w->searching.store(0);
        // Idle here means the search was cancelled while it ran, so its count is dropped. Both
        // messages go out under the lock: a cancel falls before or after the pair, not between.
        if (w->state != WORKER_IDLE) {
            w->state = WORKER_FINISHED;
            Post(SEARCH_CODE_COUNT, Reported(count));
            Post(SEARCH_CODE_DONE, Reported(count));
        }
    }
    return 0;
}

// Undoes the placement new over MemAlloc by hand. The critical section is left to the caller,
// because StartSearchWorker can fail before it is initialised.
void FreeWorker(SearchWorker* w) {
    if (w->event != nullptr) win::CloseHandle(w->event);
    w->~SearchWorker();
    MemFree(w);
}

} // namespace

int32_t StartSearchWorker() {
    if (!SearchWorkerConfigured()) return 0;
    if (g_SearchWorker != nullptr) return 1;
    void* memory = MemAlloc(sizeof(SearchWorker));
    if (memory == nullptr) return 0;
    std::memset(memory, 0, sizeof(SearchWorker));
    auto* w = new (memory) SearchWorker{};
    w->state = WORKER_IDLE;
    w->request.keywordMode = KEYWORD_MODE_DETECT;
    w->event = win::CreateEventW(nullptr, 0, 0, nullptr);
    if (w->event == nullptr) {
        FreeWorker(w);
        return 0;
    }
    win::InitializeCriticalSection(&w->lock);
    // Every decompression shares the worker's section from now on.
    g_SearchWorkerLock = &w->lock;
    // Published before the thread starts, since the thread's own calls to RunWorkerSearch and
    // OnSearchProgress find the worker through this pointer.
    g_SearchWorker = w;
    w->thread = win::CreateThread(nullptr, 0, ThreadMain, w, 0, nullptr);
    if (w->thread == nullptr) {
        g_SearchWorker = nullptr;
        g_SearchWorkerLock = nullptr;
        win::DeleteCriticalSection(&w->lock);
        FreeWorker(w);
        return 0;
    }
    win::SetThreadPriority(w->thread, win::THREAD_PRIORITY_BELOW_NORMAL);
    return 1;
}

void StopSearchWorker() {
    SearchWorker* w = g_SearchWorker;
    if (w == nullptr) return;
    CancelSearch();
    // The flag goes up before the event: the thread tests it right after waking and would
    // otherwise return to an endless wait.
    w->stop.store(1);
    win::SetEvent(w->event);
    // The map data goes next: the thread must have ended before its record and what it reads do.
    win::DWORD waited = 0;
    while (win::WaitForSingleObject(w->thread, WORKER_STOP_WAIT_MS) == win::WAIT_TIMEOUT) {
        waited += WORKER_STOP_WAIT_MS;
        RunLog("search worker: still searching %u ms after the stop; waiting on", waited);
        // Asked again after each overrun, because a cancel made before the search claimed the
        // index may have passed it by.
        CancelPoiSearch();
    }
    win::CloseHandle(w->thread);
    g_SearchWorker = nullptr;
    g_SearchWorkerLock = nullptr;
    win::DeleteCriticalSection(&w->lock);
    FreeWorker(w);
}

void WakeSearchWorker() {
    if (g_SearchWorker != nullptr) win::SetEvent(g_SearchWorker->event);
}

void CancelSearch() {
    SearchWorker* w = g_SearchWorker;
    if (w == nullptr) return;
    // Takes a wake-up the thread has not taken yet: a queued search never starts. A poll, not a
    // pause: the main thread must not sit in a timed wait inside a key's handling.
    win::WaitForSingleObject(w->event, 0);
    bool running = false;
    {
        Locked lock(w);
        running = w->state == WORKER_TAKEN || w->state == WORKER_REPORTED;
        if (running) CancelPoiSearch();
        w->state = WORKER_IDLE;
        // With the remembered rows forgotten, VisibleResultsChanged answers 0 until the next memo.
        w->memoCount = 0;
        std::memset(w->memo, 0, sizeof w->memo);
    }
    // Outside the lock: the cancelled search needs it to reach its cancel check.
    if (running) win::Sleep(kCancelSleepMs);
}

int32_t QueueSearch(const char16_t* keyword, int32_t districtCount, const uint32_t* districts,
                    int32_t categoryCount, const uint32_t* categories) {
    SearchWorker* w = g_SearchWorker;
    if (w == nullptr || w->event == nullptr || g_MainSettings == nullptr) return -1;
    CancelSearch();
    // The running search returns at its next cancel check; a cancel asked before it claimed the
    // index is asked again.
    while (w->searching.load() != 0) {
        CancelPoiSearch();
        win::Sleep(kWaitStepMs);
    }
    int32_t mode = KEYWORD_MODE_DETECT;
    const void* normalized = NormalizeKeyword(keyword, &mode);
    SearchRequest* request = &g_MainSettings->SearchRequest;
    // Without districts the region is 0xFFFFFFFF. A non-null list must hold at least one code,
    // since the first is read whatever the count.
    const uint32_t first = districts != nullptr ? districts[0] : uint32_t(-1);
    const uint8_t chinese = mode == KEYWORD_MODE_CHINESE ? 1 : 0;
    if (first != request->regionDistrict || request->options[REQUEST_MATCH_MODE] != chinese) {
        request->options[REQUEST_MATCH_MODE] = chinese;
        request->options[REQUEST_RANK_BY_SCORE] = chinese;
        request->options[REQUEST_USE_CHAR_INDEX] =
            SearchUsesCharIndex() && categoryCount < 1 && chinese ? 1 : 0;
        request->options[REQUEST_DIRECT_WANTED] = 0xFF;
        // Outside the worker's lock: the close waits for the search, which may need it.
        ReopenSearchSources(SOURCE_POI_INDEX, int32_t(first));
    }
    // A province-level region is searched whole.
    SearchListItem region;
    const bool wholeProvince =
        GetDistrictRecord(int32_t(request->regionDistrict), &region) == 0 && region.level == 1;
    // Held to the end of the function, so the thread cannot copy a half-written request.
    Locked lock(w);
    WorkerRequest& r = w->request;
    // The zeroed buffer supplies the terminator: both copies stop one character short, so the 21st
    // UTF-16 unit fills bytes 40 and 41 while 42 and 43 stay 0.
    std::memset(r.keyword, 0, sizeof r.keyword);
    r.keywordMode = uint32_t(mode);
    if (normalized != nullptr) {
        if (mode == KEYWORD_MODE_LETTERS) {
            const char* narrow = static_cast<const char*>(normalized);
            for (int32_t i = 0; i < WORKER_KEYWORD_BYTES - 1 && narrow[i] != 0; ++i)
                r.keyword[i] = uint8_t(narrow[i]);
        } else {
            const char16_t* wide = static_cast<const char16_t*>(normalized);
            for (int32_t i = 0; i < WORKER_KEYWORD_BYTES / 2 - 1 && wide[i] != 0; ++i)
                std::memcpy(r.keyword + 2 * i, &wide[i], 2);
        }
    }
    r.districtCount = 0;
    for (int32_t i = 0; districts != nullptr && i < districtCount && i < WORKER_MAX_CODES; ++i)
        r.districts[r.districtCount++] = districts[i];
    // Zeroed only after the copy, so a province passes no district codes to the engine.
    if (wholeProvince) r.districtCount = 0;
    // Pairs the two hotel codes. KIND_HOTEL alone leaves a balance of 1 and its partner is added
    // if a slot is free; both together leave 0, KIND_HOTEL_TOO alone leaves -1, and nothing is
    // added.
    int32_t balance = 0;
    r.categoryCount = 0;
    for (int32_t i = 0; categories != nullptr && i < categoryCount && i < WORKER_MAX_CODES; ++i) {
        const uint32_t kind = categories[i];
        balance += kind == KIND_HOTEL ? 1 : kind == KIND_HOTEL_TOO ? -1 : 0;
        r.categories[r.categoryCount++] = kind;
    }
    if (balance > 0 && r.categoryCount < uint32_t(WORKER_MAX_CODES))
        r.categories[r.categoryCount++] = KIND_HOTEL_TOO;
    ClearSearchResultTexts();
    ClearInitialKeyMask();
    if (mode == KEYWORD_MODE_LETTERS)
        UpdateInitialKeyMask(reinterpret_cast<const char*>(r.keyword), int32_t(r.districtCount),
                             r.districts, int32_t(r.categoryCount), r.categories);
    return 0;
}

int32_t RunWorkerSearch(const void* keyword, int32_t mode, int32_t districtCount,
                        const uint32_t* districts, int32_t categoryCount,
                        const uint32_t* categories) {
    SearchWorker* w = g_SearchWorker;
    // The engine takes two kinds, so a mode still at 2, before detection, is searched like
    // letters.
    const int32_t kind = mode == KEYWORD_MODE_CHINESE ? 0 : 1;
    for (;;) {
        const int32_t rc =
            PoiKeywordSearch(keyword, kind, districtCount, districts, categoryCount, categories);
        // The main thread reads a page of the index for a moment (a result's detail text): the
        // search waits for it rather than report nothing found.
        if (rc != SEARCH_KEYWORD_BUSY || w == nullptr || w->stop.load() != 0) return rc;
        {
            // The lock covers just the test and is released before the sleep, so CancelSearch can
            // get in and end the retries.
            Locked lock(w);
            if (w->state == WORKER_IDLE) return rc;
        }
        win::Sleep(kWaitStepMs);
    }
}

int32_t OnSearchProgress(int32_t hits, int32_t) {
    SearchWorker* w = g_SearchWorker;
    if (w == nullptr || hits < 1 || hits % 4 != 0) return hits;
    Locked lock(w);
    if (w->state == WORKER_IDLE) return hits;
    Post(w->state == WORKER_TAKEN ? SEARCH_CODE_COUNT : SEARCH_CODE_PROGRESS, hits);
    w->state = WORKER_REPORTED;
    return hits;
}

int32_t OnSearchDone(int32_t count, int32_t) {
    // Posts nothing: ThreadMain announces the end once the engine has returned.
    return count;
}

int32_t OnSearchStep(int32_t step, int32_t) {
    return step;
}

void PostSearchResultCount(int32_t value) {
    SearchWorker* w = g_SearchWorker;
    if (w == nullptr || value < -1) return;
    Locked lock(w);
    if (w->state == WORKER_IDLE) return;
    if (value <= kMaxResultCount) {
        Post(SEARCH_CODE_COUNT, value);
        return;
    }
    const int32_t found = value - kFinishedBase;
    Post(SEARCH_CODE_COUNT, Reported(found));
    Post(SEARCH_CODE_DONE, Reported(found));
}

int32_t FetchSearchResults(int32_t count) {
    SearchWorker* w = g_SearchWorker;
    if (w == nullptr) return -1;
    Locked lock(w);
    if (w->state == WORKER_IDLE || count < 1) return -1;
    InvalidateResultOrder();
    int32_t kept = 0;
    // Hits and rows are counted apart. If hit 1 is unreadable, hit 2 lands in row 1, so the table
    // has no gaps.
    for (int32_t i = 0; i < count && kept < KEYWORD_RESULT_ROWS; ++i) {
        SearchResultRecord* row = &g_KeywordResultTable.results[kept];
        // A hit whose detail cannot be read is no result.
        if (GetPoiResult(i, row) != 0) continue;
        SetResultDistance(row, -1);
        // A toilet is already written to the row by now; not counting it lets the next hit
        // overwrite it.
        if (ResultKind(row) != KIND_TOILET) ++kept;
    }
    // The row after the last kept one may still hold a rejected hit or an older result, so it is
    // cleared unless the table is full.
    if (kept < KEYWORD_RESULT_ROWS)
        std::memset(&g_KeywordResultTable.results[kept], 0, sizeof(SearchResultRecord));
    return kept;
}

int32_t MemoVisibleResults(int32_t firstRow) {
    SearchWorker* w = g_SearchWorker;
    if (w == nullptr) return -1;
    // The slots lead into the layers above, so they are called before the innermost lock is taken.
    const int32_t perPage =
        g_SearchSlots.ListRowsPerPage != nullptr ? g_SearchSlots.ListRowsPerPage() : 0;
    const int32_t rows = g_SearchSlots.ListCount != nullptr ? g_SearchSlots.ListCount() : 0;
    Locked lock(w);
    // With 6 rows per page and 3 in the list, min(4, 6, 3) remembers 3; a missing slot gives 0.
    w->memoCount = std::max(0, std::min({WORKER_MEMO_ROWS, perPage, rows}));
    for (int32_t k = 0; k < w->memoCount; ++k) {
        const SearchResultRecord* row = GetSearchResult(firstRow + k);
        w->memo[k] = VisibleResultMemo{uint32_t(firstRow + k), row != nullptr ? ResultX(row) : 0,
                                       row != nullptr ? ResultY(row) : 0};
    }
    return w->memoCount;
}

int32_t VisibleResultsChanged() {
    SearchWorker* w = g_SearchWorker;
    if (w == nullptr) return 0;
    Locked lock(w);
    for (int32_t k = 0; k < w->memoCount; ++k) {
        const SearchResultRecord* row = GetSearchResult(int32_t(w->memo[k].row));
        // A row that cannot be had counts as changed, even if it was already missing, and
        // remembered as 0, 0, when the memo was made.
        if (row == nullptr || ResultX(row) != w->memo[k].x || ResultY(row) != w->memo[k].y)
            return 1;
    }
    return 0;
}

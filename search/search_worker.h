// The name-search worker: one thread, below normal priority, that runs the name screen's POI
// keyword search off the main thread so that the list fills while the user types. The screen
// queues a request (keyword, districts, categories) and wakes the thread; a newer request always
// supersedes an older one. The thread reports through the application message (AppMessage):
// code 12 the first report of a search (when its hit count first reaches a multiple of 4) and
// the final count, 13 each later multiple of 4, 14 the end, right after the final 12 with the
// same value (-1 when nothing was found); nothing for a cancelled search. The main window hands
// them to the search screens, which fetch the hits into the result table.
//
// The worker's critical section guards its state, request, memo and the posting, and is shared
// with every decompression into the scratch area (platform/scratch.h LockedUncompress) and with
// the index engine's changes to its hit lists; it is the innermost lock: while it is held nothing
// waits for the map lock or for a search. Without the tens digit of the search options no worker
// exists and every operation here reports that it is absent.
#pragma once

#include "port/win_thread.h"

#include <atomic>
#include <cstdint>

constexpr int32_t WORKER_KEYWORD_BYTES = 44; // 21 UTF-16 or 43 narrow characters
constexpr int32_t WORKER_MAX_CODES = 10;
constexpr int32_t WORKER_MEMO_ROWS = 4;
constexpr uint32_t WORKER_STOP_WAIT_MS = 10000;
constexpr win::UINT SEARCH_CODE_COUNT = 12, SEARCH_CODE_PROGRESS = 13, SEARCH_CODE_DONE = 14;

// What one search looks for; the thread searches a copy taken under the lock.
struct WorkerRequest {
    alignas(2) uint8_t keyword[WORKER_KEYWORD_BYTES]; // narrow (mode 1) or UTF-16; "" none
    uint32_t districtCount;
    uint32_t districts[WORKER_MAX_CODES];
    uint32_t categoryCount;
    uint32_t categories[WORKER_MAX_CODES];
    uint32_t keywordMode; // 1 letters, 0 Chinese, 2 before detection
};

struct VisibleResultMemo {
    uint32_t row;
    int32_t x, y;
};

// The worker's states.
enum WorkerState : int32_t {
    WORKER_IDLE = -1,    // nothing runs, or the running search was cancelled
    WORKER_TAKEN = 0,    // the thread took a search
    WORKER_REPORTED = 1, // at least one progress report posted
    WORKER_FINISHED = 2, // codes 12 and 14 posted
};

struct SearchWorker {
    win::HANDLE thread;
    win::HANDLE event; // auto-reset
    std::atomic<uint32_t> stop;
    int32_t state; // under the lock
    win::CRITICAL_SECTION lock;
    WorkerRequest request;
    VisibleResultMemo memo[WORKER_MEMO_ROWS];
    int32_t memoCount;
    std::atomic<int32_t> searching; // 1 while RunWorkerSearch runs
};
// Null while no worker exists.
extern SearchWorker* g_SearchWorker;

// At the end of start-up: the worker when the options ask for it (0 without, or when it cannot
// be made); 1 when it runs.
int32_t StartSearchWorker();
// At shut-down, before the map data goes: the running search cancelled, the thread asked to
// stop and waited for (past 10 s the overrun is logged and the wait goes on: the record is
// freed only after the thread has ended).
void StopSearchWorker();
// Stores a request (the index re-opened outside the lock first when the region or the keyword's
// kind changed); does not wake the thread. -1 without a worker, else 0.
int32_t QueueSearch(const char16_t* keyword, int32_t districtCount, const uint32_t* districts,
                    int32_t categoryCount, const uint32_t* categories);
void WakeSearchWorker();
// Stops a running search (it posts nothing more) and a queued one that has not started.
void CancelSearch();
// The thread's search: the engine's result.
int32_t RunWorkerSearch(const void* keyword, int32_t mode, int32_t districtCount,
                        const uint32_t* districts, int32_t categoryCount,
                        const uint32_t* categories);

// The engine's callbacks: a hit found (posts 12 or 13 at every multiple of 4), a search done and
// a step (both give their first argument back).
int32_t OnSearchProgress(int32_t hits, int32_t unused);
int32_t OnSearchDone(int32_t count, int32_t complete);
int32_t OnSearchStep(int32_t step, int32_t total);

// Re-announces a count to the screens: up to 200 code 12 with it; 201 and above a finished search
// of value - 201 results (12 and 14, -1 below 1); below -1 nothing.
void PostSearchResultCount(int32_t value);
// The worker's first count hits into result rows 0.. (kind 2407 and unreadable hits left out):
// the rows written, -1 for an idle or cancelled worker or a count below 1.
int32_t FetchSearchResults(int32_t count);
// The rows on the list's page from firstRow, remembered with their points: -1 without a worker.
int32_t MemoVisibleResults(int32_t firstRow);
// 1 when a remembered row no longer shows the point it showed.
int32_t VisibleResultsChanged();

#include "platform/scratch.h"

uint8_t* g_ScratchBuffer;
uint8_t* g_ScratchHalfB;
uint32_t g_ScratchHalfSize;

// The worker sets this when it starts and clears it after it has stopped; until the search
// engine runs a worker it stays null and the decompressions run unlocked.
win::CRITICAL_SECTION* g_SearchWorkerLock = nullptr;

void LockSearchWorker() {
    if (g_SearchWorkerLock != nullptr) win::EnterCriticalSection(g_SearchWorkerLock);
}

void UnlockSearchWorker() {
    if (g_SearchWorkerLock != nullptr) win::LeaveCriticalSection(g_SearchWorkerLock);
}

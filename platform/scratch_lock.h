// The name-search worker thread. Its critical section is shared with every zlib decompression
// into the shared scratch buffer.
#pragma once

#include "port/win_thread.h"

// Null while no worker exists (before it starts and after it stops).
extern win::CRITICAL_SECTION* g_SearchWorkerLock;

// Enter and leave the worker's critical section; nothing while no worker exists.
void LockSearchWorker();
void UnlockSearchWorker();

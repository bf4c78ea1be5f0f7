// The shared scratch area and its lock. Inflated pixels go to the first half, packed data read
// from files to the second; the resource reader allocates the area at start-up
// (hmi/resource_file.cpp AllocBitmapBuffers). The name-search worker's critical section is
// shared with every zlib decompression into the area: the worker installs it while it runs.
#pragma once

#include "port/win_thread.h"

#include <cstdint>

extern uint8_t* g_ScratchBuffer;
extern uint8_t* g_ScratchHalfB;
extern uint32_t g_ScratchHalfSize;

// Null while no worker exists (before it starts and after it stops).
extern win::CRITICAL_SECTION* g_SearchWorkerLock;

// Enter and leave the worker's critical section; nothing while no worker exists.
void LockSearchWorker();
void UnlockSearchWorker();

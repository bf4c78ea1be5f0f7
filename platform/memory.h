// Memory strategies of MemAlloc (declared in fileio.h) and the state of the shared mapping.
#pragma once

#include "port/wintypes.h"

#include <cstdint>

constexpr uint32_t kSharedMapBytes = 25165824; // 24 MiB

extern win::HANDLE g_SharedMapHandle; // null when no mapping exists
extern uint8_t* g_SharedMapView;      // base of the mapped view, null when none
extern uint8_t* g_SharedMapNext;      // next free byte, null before the mapping's first block
// Blocks handed out and not given back. 32 bits: it cannot wrap while blocks are live.
extern uint32_t g_SharedMapLiveCount;

// Strategy 0: reserve and commit; never given back.
void* AllocPages(uint32_t size);
// Strategy 1: bump allocation in the 24 MiB mapping "NaviMemDataMap".
void* SharedMapAlloc(uint32_t size);
void SharedMapFree(void* block);
// 1 when the mapping and its view exist afterwards.
int CreateSharedMemoryMap(uint32_t size);
void ReleaseSharedMemoryMap();

// The memory plan: allocates the blocks of core/engine_memory.h once, before any engine starts,
// and releases them in order at shut-down.
#pragma once

#include "core/engine_memory.h"

#include <cstdint>

// Where the plan gets and gives back its blocks (the memory layer; tests fail allocations). The
// blocks that must start zero come from the zeroed allocation, which writes no fresh page.
using EngineAllocFn = void* (*)(uint32_t size);
using EngineFreeFn = void (*)(void* block);
extern EngineAllocFn g_EngineAlloc;
extern EngineAllocFn g_EngineAllocZeroed;
extern EngineFreeFn g_EngineFree;

// 1 when every required block was allocated, else 0 (what was allocated stays for
// ReleaseEngineMemory).
int32_t PlanEngineMemory();
// Frees what the plan and the start-up allocated; a second call does nothing.
void ReleaseEngineMemory();
// 1 when the four route buffers exist, 0 when one could not be allocated.
int32_t InitMultiRouteSet();
void FreeMultiRouteBuffers();

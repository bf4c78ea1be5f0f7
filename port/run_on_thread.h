// RunOnThread (win_window.h) with a limit on the wait for the thread to take the call.
#pragma once

#include "port/wintypes.h"

#include <cstdint>

namespace port {

// As RunOnThread, and false as well when the thread has not taken the call within realLimitMs
// of real time (a virtual clock does not hold this limit up); the call is then withdrawn and
// never runs. A call the thread has taken is waited for to its end: it may use the caller's
// memory.
bool RunOnThreadWithin(win::DWORD threadId, intptr_t (*fn)(void*), void* ctx, intptr_t* result,
                       uint32_t realLimitMs);

} // namespace port

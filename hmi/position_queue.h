// The map screens' position queue: fixes that arrive while another screen is current are kept
// (at most six, the oldest dropped) and replayed through the positioning step when a map
// screen is current again.
#pragma once

#include <cstdint>

constexpr int32_t POSITION_QUEUE_SIZE = 6;
constexpr int32_t POSITION_QUEUE_REPLAY_MIN = 5;

// 0 when the attached fix was queued (not a map screen), 1 when the queue was replayed (at
// least five kept) or emptied.
int32_t QueueOrReplayPositions();
void ResetPositionQueue();
// How many fixes are kept (tests).
int32_t PositionQueueCount();

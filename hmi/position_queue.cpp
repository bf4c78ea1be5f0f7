/*
 * Copies the attached GPS fix into a short queue while the current screen is not a replay screen,
 * and on a replay screen runs the kept fixes, oldest first, through the positioning step. Both
 * paths share one array and its count, and a call on a replay screen leaves the count at 0.
 */
#include "hmi/position_queue.h"

#include "hmi/screen_manager.h"
#include "locate/engine/positioning.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/nmea_receiver.h"

#include <cstring>

namespace {

GpsFix s_Queue[POSITION_QUEUE_SIZE];
int32_t s_Count = 0;

bool ReplaysHere(int32_t screen) {
    return screen == 568 || screen == 569 || screen == 589 || screen == 626;
}

} // namespace

int32_t QueueOrReplayPositions() {
    if (!ReplaysHere(GetCurrentScreen())) {
        if (g_GpsFixPtr == nullptr) return 0;
        // With six kept, the five newer ones move down so the new fix takes the last slot.
        if (s_Count == POSITION_QUEUE_SIZE) {
            std::memmove(s_Queue, s_Queue + 1, sizeof(GpsFix) * (POSITION_QUEUE_SIZE - 1));
            --s_Count;
        }
        s_Queue[s_Count++] = *g_GpsFixPtr;
        return 0;
    }
    if (s_Count >= POSITION_QUEUE_REPLAY_MIN) {
        for (int32_t i = 0; i < s_Count; ++i) {
            // A kept fix without a position (or outside the map) is not a position to replay.
            GpsFix fix = s_Queue[i];
            if ((fix.flags & GPS_FLAGS_SOURCE) == 0 || (fix.flags & GPS_FLAG_NO_POSITION) != 0 ||
                !FixInRange(&fix))
                continue;
            if (GpsToMapCoord(1, &fix) == 0) PositioningStep(&fix);
        }
    }
    s_Count = 0;
    return 1;
}

void ResetPositionQueue() {
    s_Count = 0;
}

int32_t PositionQueueCount() {
    return s_Count;
}

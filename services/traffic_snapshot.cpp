/*
 * Keeps a pointer to the latest traffic reply with its counts, and reads records, events and a
 * time text straight from that buffer. TrafficSnapshotTake supplies buffer and counts while
 * SetTrafficDataValid raises the flag separately, so both calls must be made before the readers
 * deliver anything. The age runs on its own: the heartbeat advances it, whether or not the
 * snapshot is readable.
 */
#include "services/traffic_snapshot.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "render/overlay/tmc_traffic.h"
#include "services/services_slots.h"
#include "services/traffic_settings.h"

#include <cstring>

namespace {

// Borrowed, not copied: the buffer must outlive its use here, and nothing in this code frees it.
uint8_t* s_Snapshot;
TrafficSnapshotInfo s_Info;
uint32_t s_DataValid;
int32_t s_Age;
char s_TimeText[17];

bool Readable() {
    return s_DataValid != 0 && IsTrafficOff() == 0 && s_Snapshot != nullptr;
}

int32_t TickSeconds() {
    return g_ServicesSlots.TickSeconds != nullptr ? g_ServicesSlots.TickSeconds() : 3;
}

void BecomeStale() {
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    s_Age = TRAFFIC_AGE_LIMIT;
}

} // namespace

uint8_t* TrafficSnapshotBuffer() {
    return s_Snapshot;
}

void TrafficSnapshotTake(uint8_t* buffer, const TrafficSnapshotInfo& info) {
    s_Snapshot = buffer;
    s_Info = info;
}

void SetTrafficDataValid(uint32_t valid) {
    s_DataValid = valid != 0 ? 1 : 0;
}

uint32_t IsTrafficDataValid() {
    return s_DataValid;
}

int32_t GetTrafficSnapshotData(const uint8_t** records, int32_t* count) {
    if (!Readable()) return -1;
    if (records != nullptr) *records = s_Snapshot + TRAFFIC_REPLY_HEAD_BYTES;
    if (count != nullptr) *count = int32_t(s_Info.recordCount);
    return 0;
}

int32_t GetTrafficEventCount() {
    if (!Readable() || GetTrafficState() == TRAFFIC_HELD) return 0;
    return int32_t(s_Info.eventCount);
}

// The event is cleared first, so an index outside the events still returns 0 but leaves an empty
// text.
int32_t GetTrafficEvent(int32_t index, TrafficEvent* event) {
    if (event != nullptr) *event = TrafficEvent{};
    if (!Readable()) return -1;
    if (event != nullptr && index >= 0 && uint32_t(index) < s_Info.eventCount) {
        // Events follow the link records, so the offset depends on recordCount as well as on
        // index.
        const uint8_t* at = s_Snapshot + 52 + s_Info.recordCount * TRAFFIC_RECORD_BYTES +
                            uint32_t(index) * TRAFFIC_EVENT_BYTES;
        std::memcpy(event->text, at, sizeof event->text);
    }
    return 0;
}

// The text lives in one static buffer that the next call overwrites. "201203050830" becomes
// "2012-03-05 08:30", 16 characters plus the terminator.
const char* TrafficSnapshotTimeText() {
    s_TimeText[0] = 0;
    if (!Readable() || s_Info.recordCount == 0) return s_TimeText;
    const char* t = reinterpret_cast<const char*>(s_Snapshot) + 48;
    // year-month-day hour:minute, the digits as the first record holds them
    std::memcpy(s_TimeText, t, 4);
    s_TimeText[4] = '-';
    std::memcpy(s_TimeText + 5, t + 4, 2);
    s_TimeText[7] = '-';
    std::memcpy(s_TimeText + 8, t + 6, 2);
    s_TimeText[10] = ' ';
    std::memcpy(s_TimeText + 11, t + 8, 2);
    s_TimeText[13] = ':';
    std::memcpy(s_TimeText + 14, t + 10, 2);
    s_TimeText[16] = 0;
    return s_TimeText;
}

int32_t ClassifyTrafficSpeed(uint8_t value) {
    if (value <= 29) return 0;
    return value <= 59 ? 1 : 2;
}

void TrafficSetSelection() {
    static const TrafficLevelEntry kLevels[3] = {{59, 10013}, {29, 10012}, {0, 10014}};
    TmcSetLevelTable(GetNavContext(), 3, kLevels);
}

void AgeTrafficData(int32_t seconds) {
    AgeTrafficDataBy(seconds, TickSeconds());
}

void AgeTrafficDataBy(int32_t seconds, int32_t tickSeconds) {
    if (IsTrafficOff() != 0 || seconds < 0) {
        if (seconds == -1)
            BecomeStale();
        else
            s_Age = 0;
        return;
    }
    const int32_t state = GetTrafficState();
    if (state != TRAFFIC_CHECKING && state != TRAFFIC_HELD) {
        s_Age = 0;
        return;
    }
    // With a tick of 3 and seconds 0, age 3600 becomes 3603, 3 past the limit: redraw is requested
    // and the age set to 3604. The next step gives 3607, 7 past, and requests nothing.
    const int32_t age = s_Age + tickSeconds + seconds;
    if (age <= TRAFFIC_STALE_SECONDS) {
        s_Age = age;
        return;
    }
    // Only the step that makes the data stale asks the map to refresh.
    if (age - TRAFFIC_STALE_SECONDS <= tickSeconds) {
        BecomeStale();
        return;
    }
    s_Age = TRAFFIC_AGE_LIMIT;
}

int32_t TrafficDataAge() {
    return s_Age;
}

int32_t IsTrafficDataStale() {
    return s_Age > TRAFFIC_STALE_SECONDS ? 1 : 0;
}

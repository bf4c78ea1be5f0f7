// The traffic service: a screen timer (671) polls at the user's interval, each poll starts one
// download thread that asks the network library for the current zone's snapshot and reports
// back through application messages 22 (started) and 24 (done); the main thread checks the
// reply (an error code, or a header with a CRC-32 and zlib data), inflates it into the snapshot
// buffer, hands the link records to the map's traffic overlay and keeps TrafficState, which
// the screens and the heartbeat read. Eleven failures in a row switch the service off.
#pragma once

#include "port/win_thread.h"
#include "port/wintypes.h"

#include <cstdint>

constexpr uint32_t TRAFFIC_REPLY_CAPACITY = 102400;
constexpr uint32_t TRAFFIC_SNAPSHOT_BYTES = 1u << 20;
constexpr uint32_t TRAFFIC_REPLY_HEAD_BYTES = 40;
constexpr uint32_t TRAFFIC_URL_BYTES = 1024;
constexpr uint32_t TRAFFIC_POLL_TIMER = 671;
constexpr uint32_t TRAFFIC_EVENT_BYTES = 156;
constexpr int32_t TRAFFIC_NO_SETTINGS = -2003;

// The reply header's fields (little-endian).
enum TrafficReplyField : uint32_t {
    TRAFFIC_REPLY_CRC = 0,
    TRAFFIC_REPLY_RECORD_SIZE = 8,
    TRAFFIC_REPLY_RECORD_COUNT = 10,
    TRAFFIC_REPLY_EVENT_COUNT = 14,
    TRAFFIC_REPLY_PAYLOAD_LENGTH = 24,
};

enum TrafficState : int32_t {
    TRAFFIC_IDLE = 0,
    TRAFFIC_DOWNLOADING = 1,
    TRAFFIC_NOTIFIED = 2,
    TRAFFIC_FRESH = 3,
    TRAFFIC_CHECKING = 4, // also: the last reply was an error code or failed its check
    TRAFFIC_HELD = 6,     // the unit is without GPS
    TRAFFIC_NOTIFIED_OTHER_ZONE = 7,
    TRAFFIC_FRESH_OTHER_ZONE = 8,
    TRAFFIC_STATE_OFF = 13,
};

struct TrafficContext {
    win::HANDLE thread; // the last download thread
    uint8_t reply[TRAFFIC_REPLY_CAPACITY];
    char url[TRAFFIC_URL_BYTES];
    uint32_t replySize;         // in: the capacity; out: bytes received
    int32_t result;             // NetHttpDownload's; non-zero: received
    uint32_t stop;              // polling was stopped: a reply arriving now is dropped
    win::CRITICAL_SECTION lock; // reply, url, replySize, result
    const char* host;
    // 1 from a thread's start until its done message (24) is handled: till then a poll starts
    // no transfer, which the handler would wait for under the lock and take for the first's.
    volatile win::LONG doneUnhandled;
};
extern TrafficContext* g_TrafficContext;

// What a checked reply put into the snapshot.
struct TrafficSnapshotInfo {
    uint32_t recordCount; // 28-byte link records from byte 40
    uint32_t eventCount;  // events that lie wholly inside the snapshot's bytes
    uint32_t bytes;       // of the snapshot filled: the header and the payload
};
enum TrafficReplyResult : int32_t {
    TRAFFIC_REPLY_SNAPSHOT = 0,
    TRAFFIC_REPLY_ERROR_CODE = 1, // four digits
    TRAFFIC_REPLY_BAD_CHECKSUM = -1,
    TRAFFIC_REPLY_DAMAGED = -2, // short, sizes past the reply or the snapshot, no inflation
};
// The checks of a reply that write nothing: four bytes are an error code; any other reply needs
// 40 to 102,400 bytes, its CRC-32, 28-byte records and a payload length inside the reply.
int32_t TrafficCheckReplyHead(const uint8_t* reply, uint32_t size);
// After a good head: the reply into the snapshot (capacity bytes), its payload inflated behind
// the head; the records (and with events, 12 bytes and the events) must lie inside the payload.
int32_t TrafficUnpackReply(const uint8_t* reply, uint32_t size, uint8_t* snapshot,
                           uint32_t capacity, TrafficSnapshotInfo* info);
// Both.
int32_t TrafficCheckReply(const uint8_t* reply, uint32_t size, uint8_t* snapshot, uint32_t capacity,
                          TrafficSnapshotInfo* info);
// Minus the four digits' value ("0003" gives -3); sets the map's refresh request.
int32_t TrafficParseErrorReply(const uint8_t* reply);

// Start-up, after the network library, only with traffic settings: the snapshot buffer and the
// context, the host (the service-host list is cut at its first ','), the overlay and its speed
// levels. A failed allocation leaves the service disabled (no settings).
void TrafficInit();
// Shut-down frees the context and the snapshot only once the download thread has ended.
void TrafficShutdown();
// kind 1: polling starts, or is held while the unit is without GPS; TRAFFIC_NO_SETTINGS
// without settings, else 0.
int32_t TrafficServiceRequest(int32_t kind);
void TrafficStartPolling();
void TrafficStopPolling();
// Stops a running transfer and waits up to 10 s for its thread: 0 when none runs now, -1 when it
// still does (its handle is kept).
int32_t TrafficCancelDownload();
void TrafficScheduleNext(uint32_t ms);
void TrafficScheduleIn(uint32_t seconds);
void TrafficOnPollTimer(win::HWND window, win::UINT message, win::UINT_PTR timerId,
                        win::DWORD time);
// Codes 22, 23 and 24 of the application message: the thread started (the zone is chosen again),
// the library notified, the download done (the reply checked and taken).
void TrafficOnServiceMessage(int32_t code);
void TrafficOnThreadStarted();
void TrafficOnNetNotify();
void TrafficOnDownloadDone();
// The download thread's body; param is the context.
win::DWORD TrafficDownloadThread(void* param);
// Into url (room bytes): 0, or -1 when it does not fit.
int32_t BuildTrafficZoneUrl(char* url, uint32_t room, const char* host, int32_t zone,
                            int32_t provider);
int32_t BuildTrafficRequestUrl(char* url, uint32_t room, const char* host, int32_t zone,
                               int32_t provider);
void TrafficShowConnectFailure(int32_t code);

// 1 while the unit has no fix and does not replay a GPS log.
int32_t TrafficUnitWithoutGps();
int32_t GetTrafficState(); // TRAFFIC_STATE_OFF while the service is off
void SetTrafficState(int32_t state);
uint32_t TrafficFailureCount();

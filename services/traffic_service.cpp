/*
 * Polls the traffic service and turns its replies into the snapshot the map overlay draws. A
 * window timer prepares the shared context and starts a thread, which downloads into the context's
 * reply buffer and posts codes 22 and 24 to the main window. The handlers there check the reply,
 * unpack it into the snapshot and hand its records to the overlay. The context's lock guards the
 * request and reply, stop makes a finished transfer's result be dropped, and doneUnhandled keeps a
 * new transfer from starting before the last one's message is handled. TrafficInit needs the
 * traffic settings to exist already.
 */
#include "services/traffic_service.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "port/win_window.h"
#include "render/overlay/tmc_overlay.h"
#include "render/overlay/tmc_traffic.h"
#include "services/net_library.h"
#include "services/services_slots.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "services/vks_interrupt.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

// Null before TrafficInit has succeeded and again from TrafficShutdown on, which is how late
// messages and timers find out that they must do nothing.
TrafficContext* g_TrafficContext;

namespace {

// The count must exceed this, so it is the eleventh failed download since the last good snapshot
// that can switch traffic off.
constexpr uint32_t FAILURES_BEFORE_OFF = 10;
constexpr uint32_t ERROR_REPLY_BYTES = 4;
constexpr uint32_t CANCEL_WAIT_MS = 10000;
constexpr size_t UNIT_CODE_CHARS = 4;

// The last state set while traffic was on; GetTrafficState answers TRAFFIC_STATE_OFF over it while
// traffic is off.
int32_t s_State;
uint32_t s_Failures;
// 1 once the file list was loaded, so later transfers load it again only when the zone entry
// changes.
uint32_t s_FileListLoaded;

// An interval of 5 minutes gives 300,000 ms. Without settings the 0 makes TrafficScheduleNext set
// no timer.
uint32_t IntervalMs() {
    const TrafficSettings* s = CurrentTrafficSettings();
    return s != nullptr ? s->intervalMinutes * 60000u : 0;
}

// The exit code settles the usual case without waiting. Otherwise the wait decides, holding the
// caller for 10 ms at most; a wait that fails counts as not running.
bool ThreadRuns(win::HANDLE thread) {
    if (thread == nullptr) return false;
    win::DWORD code = 0;
    if (win::GetExitCodeThread(thread, &code) && code != win::STILL_ACTIVE) return false;
    return win::WaitForSingleObject(thread, 10) == win::WAIT_TIMEOUT;
}

// Gives up the handle only, it does not end the thread; callers make sure first that the thread is
// over.
void CloseThread(TrafficContext* ctx) {
    if (ctx->thread != nullptr) win::CloseHandle(ctx->thread);
    ctx->thread = nullptr;
}

bool EntryServesCurrentZone() {
    const TrafficSettings* s = CurrentTrafficSettings();
    return s != nullptr && TrafficEntryZoneId() == s->currentZone;
}

void RequestRedraw() {
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
}

// The overlay keeps pointers into the snapshot: they go before its bytes change.
void WithdrawRecords() {
    SetTrafficDataValid(0);
    TmcSetTrafficRecords(GetNavContext(), nullptr, 0);
    TrafficSnapshotTake(TrafficSnapshotBuffer(), TrafficSnapshotInfo{});
}

} // namespace

// The context comes as the argument: shut-down may let go of g_TrafficContext while a transfer
// that ignored the stop still runs here.
win::DWORD TrafficDownloadThread(void* param) {
    auto* ctx = static_cast<TrafficContext*>(param);
    // Posted before the transfer, so that the main thread can choose the zone entry and load the
    // file list while the download runs.
    win::PostMessageW(GetMainWindow(), g_AppMessageId, 22, 0);
    // Held for the whole transfer: a main-thread caller that takes the lock meanwhile would freeze
    // the screen, which is why the poll timer checks the thread before it enters.
    win::EnterCriticalSection(&ctx->lock);
    ctx->result = NetHttpDownload(ctx->url, 1, ctx->reply, &ctx->replySize);
    // Copied under the lock, so the message below needs no shared field after the lock is
    // released.
    const int32_t result = ctx->result;
    win::LeaveCriticalSection(&ctx->lock);
    // A done message that never arrives would hold every later poll.
    if (win::PostMessageW(GetMainWindow(), g_AppMessageId, 24, result) == 0)
        win::InterlockedExchange(&ctx->doneUnhandled, 0);
    return 0;
}

// With the zone entry unchanged, this only loads the file list the first time. A changed entry
// makes the running transfer useless: the stop lets its result be dropped, and the new request
// finds the transfer still pending, so the poll timer tries again every 5 s until it is over.
void TrafficOnThreadStarted() {
    const int32_t entry = TrafficCurrentEntryIndex();
    const int32_t changed = TrafficSelectZoneEntry();
    if (changed != 1 && entry == TrafficCurrentEntryIndex()) {
        if (s_FileListLoaded == 0) TrafficLoadFileList();
        s_FileListLoaded = 1;
    } else {
        s_FileListLoaded = 1;
        TrafficStopPolling();
        TrafficLoadFileList();
        if (g_ServicesSlots.SaveParams != nullptr) g_ServicesSlots.SaveParams(0x4000);
        TrafficServiceRequest(1);
    }
    SetTrafficState(TRAFFIC_DOWNLOADING);
}

// Moves on only from downloading, notified or fresh for another zone; in the remaining states the
// notice changes nothing.
void TrafficOnNetNotify() {
    const int32_t state = GetTrafficState();
    if (state != TRAFFIC_DOWNLOADING && state != TRAFFIC_NOTIFIED &&
        state != TRAFFIC_FRESH_OTHER_ZONE)
        return;
    SetTrafficState(EntryServesCurrentZone() ? TRAFFIC_NOTIFIED : TRAFFIC_NOTIFIED_OTHER_ZONE);
}

namespace {

const char* RefusalText(int32_t code) {
    return code == TRAFFIC_REPLY_BAD_CHECKSUM ? "its CRC does not match"
                                              : "its head or counts do not hold";
}

// Spares screens that show no map the full redraw; the map ones and screen 660 get it at once.
void RedrawMapScreens() {
    const int32_t id = GetCurrentScreen();
    const bool map =
        g_ServicesSlots.IsMapFamilyScreen != nullptr && g_ServicesSlots.IsMapFamilyScreen(id);
    if ((map || id == 660) && g_ServicesSlots.RedrawWhole != nullptr) g_ServicesSlots.RedrawWhole();
}

} // namespace

void TrafficOnDownloadDone() {
    TrafficContext* ctx = g_TrafficContext;
    if (ctx == nullptr) return;
    // Cleared before the stop test: a stopped transfer's result is dropped, but the next poll must
    // still be free to start.
    win::InterlockedExchange(&ctx->doneUnhandled, 0);
    if (ctx->stop != 0) return;
    // The thread posts code 24 after it has left the lock, so this does not wait for a transfer.
    win::EnterCriticalSection(&ctx->lock);
    SetTrafficState(TRAFFIC_CHECKING);
    if (ctx->result == 0) {
        ++s_Failures;
        // While the one-key service does not allow an interruption, the count goes on rising and
        // the retries continue; the switch-off then comes with the first failure at which it does.
        if (s_Failures > FAILURES_BEFORE_OFF && VksMayInterrupt() != 0) {
            s_Failures = 0;
            // Polling stops and the off setting is saved before the notice, which tells the user
            // that both have happened.
            TrafficStopPolling();
            SetTrafficOff(1);
            if (g_ServicesSlots.SaveParams != nullptr) g_ServicesSlots.SaveParams(0x4000);
            TrafficShowConnectFailure(ctx->result);
        } else {
            // Replaces the timer that was set for the full interval when the transfer began, so a
            // failure is retried after 30 s.
            TrafficScheduleIn(30);
            SetTrafficState(TRAFFIC_IDLE);
        }
        win::LeaveCriticalSection(&ctx->lock);
        return;
    }
    SetTrafficDataValid(0);
    uint8_t* snapshot = TrafficSnapshotBuffer();
    const uint32_t size = ctx->replySize;
    const int32_t head = TrafficCheckReplyHead(ctx->reply, size);
    if (head == TRAFFIC_REPLY_ERROR_CODE) {
        // Only its four bytes change: the drawn records stay until they turn stale.
        std::memcpy(snapshot, ctx->reply, ERROR_REPLY_BYTES);
        const int32_t code = TrafficParseErrorReply(ctx->reply);
        if (g_ServicesSlots.RedrawWhole != nullptr) g_ServicesSlots.RedrawWhole();
        win::LeaveCriticalSection(&ctx->lock);
        RunLog("traffic: the service answered the error code %04d", int(-code));
        return;
    }
    // A refused reply does not end polling: the timer set at the transfer's start is still
    // pending.
    if (head != TRAFFIC_REPLY_SNAPSHOT) {
        win::LeaveCriticalSection(&ctx->lock);
        DebugPrintTmc("traffic: a reply of %u bytes refused (%d)\r\n", size, head);
        RunLog("traffic: a reply of %u bytes refused (%s)", size, RefusalText(head));
        return;
    }
    // The overlay points into the snapshot: it lets go before those bytes change.
    WithdrawRecords();
    TrafficSnapshotInfo info{};
    const int32_t unpacked =
        TrafficUnpackReply(ctx->reply, size, snapshot, TRAFFIC_SNAPSHOT_BYTES, &info);
    // The reply buffer is no longer needed; from here on only the snapshot is used.
    win::LeaveCriticalSection(&ctx->lock);
    // The unpacking may have changed part of the snapshot already. The overlay was given no
    // records before it, so it cannot draw the remains.
    if (unpacked != TRAFFIC_REPLY_SNAPSHOT) {
        DebugPrintTmc("traffic: a reply of %u bytes does not unpack (%d)\r\n", size, unpacked);
        RunLog("traffic: a reply of %u bytes does not unpack (%s); the map shows no traffic", size,
               RefusalText(unpacked));
        return;
    }
    TrafficSnapshotTake(snapshot, info);
    SetTrafficDataValid(1);
    SetTrafficState(EntryServesCurrentZone() ? TRAFFIC_FRESH : TRAFFIC_FRESH_OTHER_ZONE);
    TmcSetTrafficRecords(GetNavContext(), snapshot + TRAFFIC_REPLY_HEAD_BYTES,
                         int32_t(info.recordCount));
    // Only an accepted snapshot proves the service works; refused replies and error codes leave
    // the failure count as it is.
    s_Failures = 0;
    RequestRedraw();
    RedrawMapScreens();
}

namespace {

// verid's characters: a character a query could read as its own syntax goes percent-encoded.
bool AppendQueryText(char* url, uint32_t room, uint32_t* used, const char* text, size_t n) {
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 128 up give hex indices 8 to 15 instead of negative ones.
        const auto c = uint8_t(text[i]);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '.' || c == '-' || c == '_';
        const uint32_t need = plain ? 1 : 3;
        // Keeps a byte for the terminator: with room 10 and 7 used, a plain character fits but an
        // encoded one does not. On false the text may be unterminated, so the caller has to empty
        // it.
        if (*used + need >= room) return false;
        if (plain) {
            url[(*used)++] = char(c);
        } else {
            url[(*used)++] = '%';
            // A slash, 0x2F, becomes %2F: the high half first, then the low half.
            url[(*used)++] = hex[c >> 4];
            url[(*used)++] = hex[c & 15];
        }
    }
    url[*used] = 0;
    return true;
}

} // namespace

int32_t TrafficCheckReplyHead(const uint8_t* reply, uint32_t size) {
    if (reply == nullptr) return TRAFFIC_REPLY_DAMAGED;
    // Tested ahead of the minimum size, which would otherwise refuse the 4-byte error reply as
    // damaged.
    if (size == ERROR_REPLY_BYTES) return TRAFFIC_REPLY_ERROR_CODE;
    if (size < TRAFFIC_REPLY_HEAD_BYTES || size > TRAFFIC_REPLY_CAPACITY)
        return TRAFFIC_REPLY_DAMAGED;
    // Covers everything from byte 4 to the end; the first four bytes stay outside the sum.
    const uint32_t crc = uint32_t(crc32(0, reply + 4, size - 4));
    if (crc != GetLe32(reply + TRAFFIC_REPLY_CRC)) return TRAFFIC_REPLY_BAD_CHECKSUM;
    // The overlay reads the records 28 bytes apart: another size is not this service's reply.
    if (GetLe16(reply + TRAFFIC_REPLY_RECORD_SIZE) != TRAFFIC_RECORD_BYTES)
        return TRAFFIC_REPLY_DAMAGED;
    // The subtraction cannot wrap, because a reply shorter than the head was refused above.
    if (GetLe32(reply + TRAFFIC_REPLY_PAYLOAD_LENGTH) > size - TRAFFIC_REPLY_HEAD_BYTES)
        return TRAFFIC_REPLY_DAMAGED;
    return TRAFFIC_REPLY_SNAPSHOT;
}

// Fills the snapshot with the head and the plain payload, and info only when both counts fit.
// After a failure info holds zeros, but the snapshot may have changed, so nothing may be drawing
// from it during the call.
int32_t TrafficUnpackReply(const uint8_t* reply, uint32_t size, uint8_t* snapshot,
                           uint32_t capacity, TrafficSnapshotInfo* info) {
    if (info != nullptr) *info = TrafficSnapshotInfo{};
    // A snapshot at least as large as the largest reply lets the whole reply be copied below
    // without a further size test.
    if (snapshot == nullptr || info == nullptr || capacity < TRAFFIC_REPLY_CAPACITY)
        return TRAFFIC_REPLY_DAMAGED;
    const int32_t head = TrafficCheckReplyHead(reply, size);
    if (head != TRAFFIC_REPLY_SNAPSHOT) return head;
    const uint32_t records = GetLe16(reply + TRAFFIC_REPLY_RECORD_COUNT);
    const uint32_t events = GetLe16(reply + TRAFFIC_REPLY_EVENT_COUNT);
    const uint32_t packed = GetLe32(reply + TRAFFIC_REPLY_PAYLOAD_LENGTH);
    std::memcpy(snapshot, reply, size);
    uint32_t payload = size - TRAFFIC_REPLY_HEAD_BYTES;
    // A payload length of 0 marks a payload sent uncompressed, which the copy above has already
    // put in place. Otherwise the unpacked bytes overwrite the compressed ones behind the head.
    if (packed != 0) {
        // In: the room behind the head; out: the bytes unpacked.
        uint32_t out = capacity - TRAFFIC_REPLY_HEAD_BYTES;
        if (LockedUncompress(snapshot + TRAFFIC_REPLY_HEAD_BYTES, &out,
                             reply + TRAFFIC_REPLY_HEAD_BYTES, packed) != Z_OK)
            return TRAFFIC_REPLY_DAMAGED;
        payload = out;
    }
    // Records, then 12 bytes, then the events: a count the payload does not hold is a lie.
    const uint64_t recordBytes = uint64_t(records) * TRAFFIC_RECORD_BYTES;
    if (recordBytes > payload) return TRAFFIC_REPLY_DAMAGED;
    // The 12 bytes are demanded only when events follow, so a reply without events may end right
    // behind its last record: 100 records need 2,800 bytes and no more.
    if (events != 0 && 12 + recordBytes + uint64_t(events) * TRAFFIC_EVENT_BYTES > payload)
        return TRAFFIC_REPLY_DAMAGED;
    info->recordCount = records;
    info->eventCount = events;
    info->bytes = TRAFFIC_REPLY_HEAD_BYTES + payload;
    return TRAFFIC_REPLY_SNAPSHOT;
}

// The head is tested here first so that its verdict wins over a missing buffer: with a null
// snapshot, TrafficUnpackReply would call even an error reply damaged.
int32_t TrafficCheckReply(const uint8_t* reply, uint32_t size, uint8_t* snapshot, uint32_t capacity,
                          TrafficSnapshotInfo* info) {
    if (info != nullptr) *info = TrafficSnapshotInfo{};
    const int32_t head = TrafficCheckReplyHead(reply, size);
    if (head != TRAFFIC_REPLY_SNAPSHOT) return head;
    return TrafficUnpackReply(reply, size, snapshot, capacity, info);
}

// Reads up to four digits and stops at the first other character: 0012 gives -12, and a reply that
// starts with no digit gives 0. The bytes have no terminator, hence the fixed bound.
int32_t TrafficParseErrorReply(const uint8_t* reply) {
    RequestRedraw();
    int32_t value = 0;
    for (uint32_t i = 0; i < ERROR_REPLY_BYTES; ++i) {
        if (reply[i] < '0' || reply[i] > '9') break;
        value = value * 10 + (reply[i] - '0');
    }
    return -value;
}

void TrafficInit() {
    if (g_TrafficSettings == nullptr) return;
    auto* snapshot = static_cast<uint8_t*>(MemAlloc(TRAFFIC_SNAPSHOT_BYTES));
    auto* ctx = snapshot != nullptr ? static_cast<TrafficContext*>(MemAlloc(sizeof(TrafficContext)))
                                    : nullptr;
    // The two buffers are had together or not at all.
    if (ctx == nullptr) {
        if (snapshot != nullptr) MemFree(snapshot);
        // Without its buffers the service stays off until the program ends.
        MemFree(g_TrafficSettings);
        g_TrafficSettings = nullptr;
        return;
    }
    std::memset(snapshot, 0, TRAFFIC_SNAPSHOT_BYTES);
    // The whole context is zeroed, lock included, so this must come before the lock is
    // initialised.
    std::memset(static_cast<void*>(ctx), 0, sizeof *ctx);
    win::InitializeCriticalSection(&ctx->lock);
    // The list is "traffic host,one-key host": the one-key service reads behind the cut.
    char* list = g_NaviConfig.ServiceHostList;
    // Terminated by force, so the search for the comma cannot run past the array.
    list[sizeof g_NaviConfig.ServiceHostList - 1] = 0;
    if (char* comma = std::strchr(list, ','); comma != nullptr) *comma = 0;
    // Points into the configuration, not to a copy: the list must stay unchanged while the context
    // lives.
    ctx->host = list;
    // Published only now, with the lock and the host ready for whoever finds it non-null.
    g_TrafficContext = ctx;
    TrafficSnapshotTake(snapshot, TrafficSnapshotInfo{});
    TmcOverlayInit(GetNavContext());
    TrafficSetSelection();
}

void TrafficShutdown() {
    TrafficContext* ctx = g_TrafficContext;
    if (ctx == nullptr) return;
    // Runs while g_TrafficContext is still set, because the cancel finds the thread through it.
    const bool ended = TrafficCancelDownload() == 0;
    g_TrafficContext = nullptr;
    // The overlay ends before the snapshot is freed, as it holds pointers into those bytes.
    TmcOverlayExit(GetNavContext());
    SetTrafficDataValid(0);
    uint8_t* snapshot = TrafficSnapshotBuffer();
    TrafficSnapshotTake(nullptr, TrafficSnapshotInfo{});
    if (ended) {
        win::DeleteCriticalSection(&ctx->lock);
        MemFree(ctx);
        if (snapshot != nullptr) MemFree(snapshot);
    } else {
        // The thread still holds the context's lock and writes its reply buffer.
        RunLog("traffic: the download thread still runs after the stop; its buffers stay");
    }
    s_State = 0;
    s_Failures = 0;
    s_FileListLoaded = 0;
}

// Kind 1 starts polling; other kinds answer 0 and do nothing. An entry index of -1 means none was
// chosen yet, and the first entry is then taken.
int32_t TrafficServiceRequest(int32_t kind) {
    TrafficSettings* s = CurrentTrafficSettings();
    if (s == nullptr) return TRAFFIC_NO_SETTINGS;
    if (kind != 1) return 0;
    if (s->entryCount > 0 && s->currentEntry == -1) s->currentEntry = 0;
    if (TrafficUnitWithoutGps() != 0) {
        SetTrafficState(TRAFFIC_HELD);
        return 0;
    }
    TrafficStartPolling();
    return 0;
}

void TrafficStartPolling() {
    if (IsTrafficOff() != 0) return;
    SetTrafficState(TRAFFIC_IDLE);
    // Calls the timer handler directly, so the first download starts at once instead of one
    // interval later.
    if (TrafficEntryCount() > 0) TrafficOnPollTimer(GetMainWindow(), 0, TRAFFIC_POLL_TIMER, 0);
}

// Neither waits for a running transfer nor ends it: the stop flag only makes TrafficOnDownloadDone
// drop the result. The next transfer start clears the flag.
void TrafficStopPolling() {
    if (CurrentTrafficSettings() == nullptr) return;
    if (g_TrafficContext != nullptr) g_TrafficContext->stop = 1;
    win::KillTimer(GetMainWindow(), TRAFFIC_POLL_TIMER);
}

// Answers 0 when no transfer is left and -1 when the thread outlasts the wait; the caller is
// blocked for up to 10 s. After -1 the handle stays open and the thread may still use the context,
// so that must not be freed.
int32_t TrafficCancelDownload() {
    NetStopDownload();
    TrafficStopPolling();
    TrafficContext* ctx = g_TrafficContext;
    if (ctx == nullptr || ctx->thread == nullptr) return 0;
    if (win::WaitForSingleObject(ctx->thread, CANCEL_WAIT_MS) != win::WAIT_OBJECT_0) return -1;
    CloseThread(ctx);
    return 0;
}

// Replaces a pending poll by one in ms milliseconds. With 0, or with traffic off, the old timer is
// still removed and none is set.
void TrafficScheduleNext(uint32_t ms) {
    win::KillTimer(GetMainWindow(), TRAFFIC_POLL_TIMER);
    if (ms > 0 && IsTrafficOff() == 0)
        win::SetTimer(GetMainWindow(), TRAFFIC_POLL_TIMER, ms, TrafficOnPollTimer);
}

void TrafficScheduleIn(uint32_t seconds) {
    TrafficScheduleNext(seconds * 1000);
}

void TrafficOnPollTimer(win::HWND, win::UINT, win::UINT_PTR timerId, win::DWORD) {
    if (timerId != TRAFFIC_POLL_TIMER) return;
    // A window timer repeats until killed. Removing it first makes each poll a single shot, and
    // the paths below set the next one themselves.
    win::KillTimer(GetMainWindow(), TRAFFIC_POLL_TIMER);
    TrafficContext* ctx = g_TrafficContext;
    TrafficSettings* s = CurrentTrafficSettings();
    if (ctx == nullptr || s == nullptr) return;
    // A transfer whose done message waits in the queue counts as running.
    if (ThreadRuns(ctx->thread) || win::InterlockedExchangeAdd(&ctx->doneUnhandled, 0) != 0) {
        // After a stop someone is waiting for a fresh start, so it looks again in 5 s; a transfer
        // that is merely slow gets a full interval.
        if (ctx->stop == 0)
            TrafficScheduleNext(IntervalMs());
        else
            TrafficScheduleIn(5);
        return;
    }
    win::EnterCriticalSection(&ctx->lock);
    // In: the room of the reply buffer; the download replaces it with the bytes received, so it
    // has to be set again each time.
    ctx->replySize = TRAFFIC_REPLY_CAPACITY;
    ctx->result = 0;
    // Must be cleared before the new thread starts, or the result of this transfer would be
    // dropped as well.
    ctx->stop = 0;
    if (BuildTrafficRequestUrl(ctx->url, TRAFFIC_URL_BYTES, ctx->host, s->currentZone,
                               TrafficEntryProviderId()) != 0)
        ctx->url[0] = 0;
    win::LeaveCriticalSection(&ctx->lock);
    // The last thread has ended by now; its handle would be lost when the new one is stored.
    CloseThread(ctx);
    // Set before the thread exists: set afterwards, it could overwrite the 0 of a thread whose
    // done message failed to post, and no poll would start again.
    win::InterlockedExchange(&ctx->doneUnhandled, 1);
    ctx->thread = win::CreateThread(nullptr, 0, TrafficDownloadThread, ctx, 0, nullptr);
    if (ctx->thread == nullptr) win::InterlockedExchange(&ctx->doneUnhandled, 0);
    // The interval runs from the start of the transfer, not from its end.
    if (ctx->stop == 0) TrafficScheduleNext(IntervalMs());
}

// Sorts the posted codes to their handlers; other codes are ignored, and so are messages that
// arrive after shut-down.
void TrafficOnServiceMessage(int32_t code) {
    if (g_TrafficContext == nullptr) return;
    if (code == 22)
        TrafficOnThreadStarted();
    else if (code == 23)
        TrafficOnNetNotify();
    else if (code == 24)
        TrafficOnDownloadDone();
}

int32_t BuildTrafficZoneUrl(char* url, uint32_t room, const char* host, int32_t zone,
                            int32_t provider) {
    if (url == nullptr || room == 0) return -1;
    const int n =
        std::snprintf(url, room, "http://%s/tmc/get_zone_traffic_snapshoot.wsv?cdid=%d&cpid=%d",
                      host != nullptr ? host : "", zone, provider);
    // The value returned is the length the full text needs, so one that reaches room means it was
    // cut. A cut address is emptied, since it could still look like a valid request.
    if (n < 0 || uint32_t(n) >= room) {
        url[0] = 0;
        return -1;
    }
    return 0;
}

int32_t BuildTrafficRequestUrl(char* url, uint32_t room, const char* host, int32_t zone,
                               int32_t provider) {
    if (BuildTrafficZoneUrl(url, room, host, zone, provider) != 0) return -1;
    // verid: the unit's code, the version's last four characters, the map data's first four.
    char unit[UNIT_CODE_CHARS + 1] = "0000", version[5] = {}, map[5] = {};
    const char* scheme =
        g_ServicesSlots.SchemeText != nullptr ? g_ServicesSlots.SchemeText() : nullptr;
    // Laid over the zeros without a terminator, so a short code is padded: AB gives AB00, and no
    // scheme text gives 0000.
    if (scheme != nullptr) std::memcpy(unit, scheme, strnlen(scheme, UNIT_CODE_CHARS));
    const size_t length = strnlen(g_ProgramVersionText, sizeof g_ProgramVersionText);
    // A version text of four characters or fewer is taken whole.
    std::memcpy(version, g_ProgramVersionText + (length > 4 ? length - 4 : 0),
                length > 4 ? 4 : length);
    const char* info = nullptr;
    // Without map data this part stays empty, and verid is shorter by four characters.
    if (GetMapDataInfo(&info) == 0 && info != nullptr) std::memcpy(map, info, strnlen(info, 4));
    uint32_t used = uint32_t(std::strlen(url));
    static const char verid[] = "&verid=";
    static const char tail[] = "&zlibcomp=1";
    if (used + sizeof verid - 1 >= room) return url[0] = 0, -1;
    // The size includes the terminator, so the text is complete before the parts are appended.
    std::memcpy(url + used, verid, sizeof verid);
    used += sizeof verid - 1;
    // A part that does not fit may leave the text unterminated, so a failure here empties the
    // address.
    if (!AppendQueryText(url, room, &used, unit, std::strlen(unit)) ||
        !AppendQueryText(url, room, &used, version, std::strlen(version)) ||
        !AppendQueryText(url, room, &used, map, std::strlen(map)) ||
        used + sizeof tail - 1 >= room) {
        url[0] = 0;
        return -1;
    }
    std::memcpy(url + used, tail, sizeof tail);
    return 0;
}

// Tells the user that the connection failed and traffic was switched off, with the code in
// brackets. It switches nothing itself.
void TrafficShowConnectFailure(int32_t code) {
    char narrow[96];
    std::snprintf(narrow, sizeof narrow, "%d", code);
    std::u16string text = u"连接失败,交通路况自动关闭,请稍后再试.(错误代码:";
    // Digits and the minus sign are ASCII, so widening each character gives correct UTF-16.
    for (const char* c = narrow; *c != 0; ++c)
        text += char16_t(*c);
    text += u")";
    if (g_ServicesSlots.ShowNotice != nullptr) g_ServicesSlots.ShowNotice(text.c_str());
}

int32_t GetTrafficState() {
    return IsTrafficOff() != 0 ? TRAFFIC_STATE_OFF : s_State;
}

// Ignored while traffic is off, so a transfer that ends late cannot change the state kept for when
// it is on again.
void SetTrafficState(int32_t state) {
    if (IsTrafficOff() == 0) s_State = state;
}

uint32_t TrafficFailureCount() {
    return s_Failures;
}

// While this is 1, TrafficServiceRequest holds polling back. Without main settings it answers 0
// and holds nothing.
int32_t TrafficUnitWithoutGps() {
    return g_MainSettings != nullptr && g_MainSettings->GpsFixState != 0 &&
                   g_NaviConfig.GpsLogMode != 1
               ? 1
               : 0;
}

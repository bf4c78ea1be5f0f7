/*
 * Loads, edits and saves three user lists, each in its own list file. The loaders share one
 * pattern: ReadListHead classifies the file, the records are read, and only a current file within
 * capacity whose digest matches is left as it is; otherwise the file is written anew from what
 * could be taken. Tracks and cameras stay in memory between load and save. Route plans do not:
 * each edit reads the whole list into a heap buffer, changes it and writes it back, leaving just
 * the count, the page position and one page of records.
 */
#include "params/userlists.h"

#include "core/engine_memory.h"
#include "params/listfile.h"
#include "core/mainsettings.h"
#include "platform/fileio.h"

#include <cstddef>
#include <cstring>

int32_t g_RoutePlanCount = 0;
// First record of the page that LoadRoutePlanRecord reads; EditRoutePlanList counts its index from
// here.
int32_t g_RoutePlanIndex = 0;
int32_t g_RoutePlanLoadCount = 0;
// Source record for inserting and replacing; it has to be filled before EditRoutePlanList is
// called with op 1 or 2.
uint8_t g_RoutePlanEditRecord[ROUTE_PLAN_ENTRY_SIZE];
UserCamera g_UserCameras[USER_CAMERA_CAPACITY];
int32_t g_UserCameraCount = 0;

namespace {

constexpr char kListRoutePlans[] = "RPParams.pxd";
constexpr char kTracks[] = "HisTrackParams.pxd";
constexpr char kListCameras[] = "CustomCamera.pxd";
// The current track sits between the header and the saved tracks, so the saved ones start one
// track later than in a plain list.
constexpr uint32_t kTrackDataOffset = LIST_HEADER_SIZE + HISTORY_TRACK_SIZE; // 8,140
constexpr uint32_t kOldHeadAndSection = 68;

// The list is edited in a buffer of its own: the shared scratch half holds only 926 records.
struct PlanBuffer {
    uint8_t* bytes;
    uint32_t size;
};

// The caller checks bytes for null and releases it with PlainFree. The room is for the full
// capacity, not the present count, so neither a load nor an insert can outgrow it.
PlanBuffer NewPlanBuffer() {
    uint32_t size = uint32_t(RoutePlanCapacity()) * ROUTE_PLAN_ENTRY_SIZE;
    return {static_cast<uint8_t*>(PlainMalloc(size)), size};
}

// The current track spans several fields from TrackPointCount on: the address is taken from
// the record, so that the compiler sees the whole record as the copy's room.
uint8_t* CurrentTrack() {
    return g_MainSettings != nullptr ? reinterpret_cast<uint8_t*>(g_MainSettings) +
                                           offsetof(MainSettings, TrackPointCount)
                                     : nullptr;
}

uint8_t* SavedTracks() {
    return g_MainSettings != nullptr ? static_cast<uint8_t*>(g_MainSettings->Tracks) : nullptr;
}

int32_t WriteRoutePlans(const uint8_t* buffer, int32_t count) {
    uint32_t capacity = uint32_t(RoutePlanCapacity());
    ListPiece piece = {buffer, uint32_t(count) * ROUTE_PLAN_ENTRY_SIZE};
    return WriteListFile(kListRoutePlans, &g_RPParamsDescriptor, capacity, uint32_t(count),
                         LIST_HEADER_SIZE, capacity * ROUTE_PLAN_ENTRY_SIZE, &piece, 1);
}

} // namespace

int32_t RoutePlanCapacity() {
    int32_t capacity = g_RoutePlanCapacity;
    // A value outside 11 to 1,000 is not moved to the nearest limit: 5 gives 1,000, just as 5,000
    // does.
    if (capacity < 11 || capacity > 1000) capacity = 1000;
    return capacity;
}

// ---- Route plans ----

int32_t SaveRoutePlanList(const uint8_t* buffer) {
    return WriteRoutePlans(buffer, g_RoutePlanCount);
}

int32_t LoadRoutePlanList(uint8_t* buffer) {
    const uint32_t capacity = uint32_t(RoutePlanCapacity());
    Stream* stream = nullptr;
    ListHeadInfo head = ReadListHead(kListRoutePlans, &g_RPParamsDescriptor, &stream);
    int32_t result = -1;
    // Rewriting is the default; only a current file that passes its digest check clears it.
    int32_t rewrite = 1;
    int32_t read = 0;
    if (head.kind == LIST_CURRENT) {
        uint32_t count = head.count < capacity ? head.count : capacity;
        read = ReadListRecords(stream, head, head.dataOffset, buffer, count, ROUTE_PLAN_ENTRY_SIZE);
        if (read) {
            ListPiece piece = {buffer, count * ROUTE_PLAN_ENTRY_SIZE};
            if (head.count > capacity) {
                result = int32_t(count); // cut, written back without a digest check
            } else if (ListDigestMatches(head, &piece, 1)) {
                result = int32_t(count);
                rewrite = 0;
            }
        }
    } else if (head.kind == LIST_OLD && head.oldVersion == ROUTE_PLAN_OLD_VERSION &&
               uint64_t(head.length) ==
                   uint64_t(head.capacity) * ROUTE_PLAN_ENTRY_SIZE + kOldHeadAndSection) {
        // The length has matched exactly by now, worked out in 64 bits so that a large capacity in
        // the header cannot wrap round and pass.
        uint32_t count = head.count < capacity ? head.count : capacity;
        if (ReadListRecords(stream, head, head.dataOffset, buffer, count, ROUTE_PLAN_ENTRY_SIZE))
            result = int32_t(count);
    }
    if (stream != nullptr) FileClose(stream);
    DamageNote note = {};
    NoteListDamage(&note, head, capacity, read, result >= 0 && (head.kind == LIST_OLD || !rewrite),
                   "route plans");
    ReportDamageNote(kListRoutePlans, note);
    // A list that could not be taken counts as empty, and the rewrite below then puts an empty
    // list in the file.
    g_RoutePlanCount = result < 0 ? 0 : result;
    if (rewrite) WriteRoutePlans(buffer, g_RoutePlanCount);
    return head.kind == LIST_MISSING ? -1 : result;
}

void LoadRoutePlanFile() {
    g_RoutePlanIndex = 0;
    g_RoutePlanLoadCount = 0;
    g_RoutePlanCount = 0;
    PlanBuffer buffer = NewPlanBuffer();
    if (buffer.bytes == nullptr) return;
    LoadRoutePlanList(buffer.bytes);
    PlainFree(buffer.bytes);
}

int32_t LoadRoutePlanRecord() {
    if (g_RoutePlanRecord == nullptr || g_RoutePlanIndex < 0 || g_RoutePlanLoadCount < 0 ||
        g_RoutePlanLoadCount > ROUTE_PLAN_PAGE)
        return 1;
    Stream* stream = nullptr;
    ListHeadInfo head = ReadListHead(kListRoutePlans, &g_RPParamsDescriptor, &stream);
    // Fetches one page without a digest check, as only part of the list is read. Index 20 with one
    // record to load needs a stored count of 21 or more. Success is 0 here and failure 1.
    int32_t ok =
        head.kind == LIST_CURRENT &&
        uint32_t(g_RoutePlanIndex + g_RoutePlanLoadCount) <= head.count &&
        ReadListRecords(stream, head,
                        head.dataOffset + uint32_t(g_RoutePlanIndex) * ROUTE_PLAN_ENTRY_SIZE,
                        g_RoutePlanRecord, uint32_t(g_RoutePlanLoadCount), ROUTE_PLAN_ENTRY_SIZE);
    if (stream != nullptr) FileClose(stream);
    return ok ? 0 : 1;
}

int32_t EditRoutePlanList(int32_t op, int32_t index) {
    PlanBuffer buffer = NewPlanBuffer();
    if (buffer.bytes == nullptr) return 0;
    int32_t loaded = LoadRoutePlanList(buffer.bytes);
    if (loaded < 0) {
        PlainFree(buffer.bytes);
        return 0;
    }
    const int32_t capacity = RoutePlanCapacity();
    int32_t count = g_RoutePlanCount;
    // index counts from the start of the page: page start 20 and index 3 mean record 23 of the
    // list.
    int32_t at = g_RoutePlanIndex + index;
    uint8_t* bytes = buffer.bytes;
    switch (op) {
    case 1: {
        // New plans go to the front. With a full list of 1,000, n is 999, so the last record drops
        // out and the count is 1,000 again; with 5 records all move down and the count becomes 6.
        int32_t n = count < capacity - 1 ? count : capacity - 1;
        std::memmove(bytes + ROUTE_PLAN_ENTRY_SIZE, bytes, size_t(n) * ROUTE_PLAN_ENTRY_SIZE);
        std::memcpy(bytes, g_RoutePlanEditRecord, ROUTE_PLAN_ENTRY_SIZE);
        count = n + 1;
        break;
    }
    case 2:
        if (at >= 0 && at < count)
            std::memcpy(bytes + size_t(at) * ROUTE_PLAN_ENTRY_SIZE, g_RoutePlanEditRecord,
                        ROUTE_PLAN_ENTRY_SIZE);
        break;
    case 3:
        if (at >= 0 && at < count) {
            // Removing record 1 of 4 moves 4 - 1 - 1 = 2 records forward; for the last record the
            // length is 0.
            std::memmove(bytes + size_t(at) * ROUTE_PLAN_ENTRY_SIZE,
                         bytes + size_t(at + 1) * ROUTE_PLAN_ENTRY_SIZE,
                         size_t(count - at - 1) * ROUTE_PLAN_ENTRY_SIZE);
            --count;
        }
        break;
    case 4:
        count = 0;
        break;
    // Op 0, which the general save passes, ends here: the list is written back with its records
    // unchanged.
    default:
        break;
    }
    g_RoutePlanCount = count;
    int32_t saved = WriteRoutePlans(bytes, count);
    PlainFree(buffer.bytes);
    return saved;
}

// ---- History tracks ----

int32_t g_HisTrackChanged = 0;

int32_t SaveHisTrack() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || SavedTracks() == nullptr) return 0;
    // Points left from a track no longer being recorded are dropped, in memory as well as in the
    // file.
    if (s->TrackRecording == 0) s->TrackPointCount = 0;
    int32_t count = s->TrackCount;
    if (count < 0) count = 0;
    if (count > HISTORY_TRACK_CAPACITY) count = HISTORY_TRACK_CAPACITY;
    ListPiece pieces[2] = {{CurrentTrack(), HISTORY_TRACK_SIZE},
                           {SavedTracks(), uint32_t(count) * HISTORY_TRACK_SIZE}};
    int32_t written = WriteListFile(
        kTracks, &g_HisTrackParamsDescriptor, HISTORY_TRACK_CAPACITY, uint32_t(count),
        kTrackDataOffset, HISTORY_TRACK_CAPACITY * HISTORY_TRACK_SIZE, pieces, count > 0 ? 2 : 1);
    // The flag stays set after a failed write, so the change is still marked as unsaved.
    if (written == 1) g_HisTrackChanged = 0;
    return written;
}

void LoadHisTrack() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || SavedTracks() == nullptr) return;
    g_HisTrackChanged = 0;
    Stream* stream = nullptr;
    ListHeadInfo head = ReadListHead(kTracks, &g_HisTrackParamsDescriptor, &stream);
    int32_t keep = 0;
    int32_t taken = 0;
    int32_t read = 0;
    if (head.kind == LIST_CURRENT) {
        uint32_t count = head.count < uint32_t(HISTORY_TRACK_CAPACITY)
                             ? head.count
                             : uint32_t(HISTORY_TRACK_CAPACITY);
        // The current track is read into a copy first: a failed check leaves no half of it.
        static uint8_t current[HISTORY_TRACK_SIZE];
        read = ReadListRecords(stream, head, LIST_HEADER_SIZE, current, 1, HISTORY_TRACK_SIZE) &&
               ReadListRecords(stream, head, head.dataOffset, SavedTracks(), count,
                               HISTORY_TRACK_SIZE);
        if (read) {
            // The saved tracks went straight into the settings; should the check fail, the count
            // set to 0 further down hides them.
            ListPiece pieces[2] = {{current, HISTORY_TRACK_SIZE},
                                   {SavedTracks(), count * HISTORY_TRACK_SIZE}};
            // A list over capacity is taken without the check, as only its first part was read;
            // keep then stays 0 so that the cut list is written.
            if (head.count > uint32_t(HISTORY_TRACK_CAPACITY) ||
                ListDigestMatches(head, pieces, count > 0 ? 2 : 1)) {
                std::memcpy(CurrentTrack(), current, HISTORY_TRACK_SIZE);
                s->TrackCount = int16_t(count);
                taken = 1;
                keep = head.count <= uint32_t(HISTORY_TRACK_CAPACITY);
            }
        }
    } else if (head.kind == LIST_OLD && head.oldVersion == HISTORY_TRACK_OLD_VERSION &&
               head.length >= 8132) {
        // Only old files with room for exactly 5 or 15 tracks are taken; another length gives
        // capacity 0 and is refused. The length was compared with 8,132 first, so the subtraction
        // cannot wrap.
        uint32_t room = head.length - 8132;
        uint32_t capacity = room == 5 * HISTORY_TRACK_SIZE    ? 5
                            : room == 15 * HISTORY_TRACK_SIZE ? 15
                                                              : 0;
        uint32_t count = head.count < capacity ? head.count : capacity;
        if (capacity != 0 && ReadListRecords(stream, head, head.dataOffset, SavedTracks(), count,
                                             HISTORY_TRACK_SIZE)) {
            // The current track stays as the settings hold it.
            if (s->TrackRecording == 0) s->TrackPointCount = 0;
            s->TrackCount = int16_t(count);
            taken = 1;
        }
    }
    if (stream != nullptr) FileClose(stream);
    DamageNote note = {};
    NoteListDamage(&note, head, HISTORY_TRACK_CAPACITY, read,
                   taken && (keep || head.kind == LIST_OLD), "tracks");
    ReportDamageNote(kTracks, note);
    if (!taken) {
        // All three are cleared together, so that recording does not carry on with a current track
        // that has just been emptied.
        s->TrackCount = 0;
        s->TrackPointCount = 0;
        s->TrackRecording = 0;
    }
    // Point counts index the fixed point arrays: a file cannot make them larger.
    if (s->TrackPointCount < 0 || s->TrackPointCount > HISTORY_TRACK_POINTS) s->TrackPointCount = 0;
    auto* tracks = reinterpret_cast<HistoryTrack*>(SavedTracks());
    for (int32_t i = 0; i < s->TrackCount; ++i)
        if (tracks[i].pointCount < 0 || tracks[i].pointCount > HISTORY_TRACK_POINTS)
            tracks[i].pointCount = 0;
    // This comes last because SaveHisTrack takes its data from the settings, where the counts must
    // already be set and limited.
    if (!keep) SaveHisTrack();
}

// ---- User cameras ----

int32_t SaveCustomCameras() {
    int32_t count = g_UserCameraCount;
    if (count < 0) count = 0;
    if (count > USER_CAMERA_CAPACITY) count = USER_CAMERA_CAPACITY;
    ListPiece piece = {g_UserCameras, uint32_t(count) * USER_CAMERA_SIZE};
    return WriteListFile(kListCameras, &g_CustomCameraDescriptor, USER_CAMERA_CAPACITY,
                         uint32_t(count), LIST_HEADER_SIZE, USER_CAMERA_CAPACITY * USER_CAMERA_SIZE,
                         &piece, 1);
}

void LoadCustomCameras() {
    Stream* stream = nullptr;
    ListHeadInfo head = ReadListHead(kListCameras, &g_CustomCameraDescriptor, &stream);
    const uint32_t capacity = USER_CAMERA_CAPACITY;
    int32_t keep = 0;
    // -1 means nothing usable was read, unlike 0 for a valid empty list; the damage note below
    // depends on the difference.
    int32_t count = -1;
    int32_t read = 0;
    if (head.kind == LIST_CURRENT) {
        uint32_t n = head.count < capacity ? head.count : capacity;
        read = ReadListRecords(stream, head, head.dataOffset, g_UserCameras, n, USER_CAMERA_SIZE);
        if (read) {
            ListPiece piece = {g_UserCameras, n * USER_CAMERA_SIZE};
            if (head.count > capacity) {
                count = int32_t(n);
            } else if (ListDigestMatches(head, &piece, 1)) {
                count = int32_t(n);
                keep = 1;
            }
        }
    } else if (head.kind == LIST_OLD &&
               (head.oldVersion == USER_CAMERA_OLD_VERSION_A ||
                head.oldVersion == USER_CAMERA_OLD_VERSION_B) &&
               head.length == 100068) {
        uint32_t n = head.count < capacity ? head.count : capacity;
        if (ReadListRecords(stream, head, head.dataOffset, g_UserCameras, n, USER_CAMERA_SIZE)) {
            count = int32_t(n);
            // Records of version A with kind 0 become kind 2; those of version B keep the kind
            // they were stored with.
            if (head.oldVersion == USER_CAMERA_OLD_VERSION_A)
                for (uint32_t i = 0; i < n; ++i)
                    if (g_UserCameras[i].kind == 0) g_UserCameras[i].kind = 2;
        }
    }
    if (stream != nullptr) FileClose(stream);
    DamageNote note = {};
    NoteListDamage(&note, head, capacity, read, count >= 0 && (keep || head.kind == LIST_OLD),
                   "user cameras");
    ReportDamageNote(kListCameras, note);
    // Set before the save, which takes its count from this global.
    g_UserCameraCount = count < 0 ? 0 : count;
    if (!keep) SaveCustomCameras();
}

/*
 * Turns vehicle positions into tracks kept inside g_MainSettings. RecordTrackPoint decides on each
 * call whether to append the position, start over, or hand the current record to
 * StoreTrackInHistory, which names it and copies it to the end of the history array. The current
 * record is not emptied by that copy; IsCurrentTrackSaved recognises it by its first point, which
 * prevents a second copy. Changes raise g_HisTrackChanged, which SaveChangedTracks tests before
 * writing.
 */
#include "app/tracks.h"

#include "locate/gps/clock.h"
#include "core/mainsettings.h"
#include "params/mainsettings.h"
#include "params/saveparams.h"
#include "core/vehiclestate.h"
#include "platform/card_lock.h"
#include "mapdb/geodesic.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

char16_t g_TrackFileName[TRACK_FILE_NAME_UNITS];

namespace {

constexpr size_t kNameUnits = sizeof(HistoryTrack::name) / sizeof(char16_t);

// The count as an index bound: a damaged file may hold anything.
int32_t PointCount(const HistoryTrack* t) {
    int32_t n = t->pointCount;
    return n < 0 ? 0 : n > HISTORY_TRACK_POINTS ? HISTORY_TRACK_POINTS : n;
}

int32_t StoredCount() {
    int32_t n = g_MainSettings->TrackCount;
    return n < 0 ? 0 : n > HISTORY_TRACK_CAPACITY ? HISTORY_TRACK_CAPACITY : n;
}

// Old points stay in the array; the count of 1 puts them out of use and later points overwrite
// them.
void StartNewTrack(HistoryTrack* t) {
    t->points[0] = {g_VehicleState.x, g_VehicleState.y};
    t->pointCount = 1;
    g_HisTrackChanged = 1;
}

void SetName(char16_t* field, const char16_t* name) {
    size_t n = 0;
    for (; n + 1 < kNameUnits && name[n] != 0; ++n)
        field[n] = name[n];
    // At least one unit is left for this fill, so the field ends in 0 even when a long name was
    // cut.
    std::memset(field + n, 0, (kNameUnits - n) * sizeof(char16_t));
}

// A field filled to its last unit without a terminator still compares correctly, because the loop
// stops at the field width.
bool SameName(const char16_t* a, const char16_t* b) {
    for (size_t i = 0; i < kNameUnits; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

void UnnamedName(char16_t* out, int32_t n) {
    static const char16_t prefix[] = u"未命名";
    size_t k = 0;
    for (; prefix[k] != 0; ++k)
        out[k] = prefix[k];
    char digits[12];
    std::snprintf(digits, sizeof digits, "%d", int(n));
    for (size_t i = 0; digits[i] != 0; ++i)
        out[k++] = char16_t(digits[i]);
    out[k] = 0;
}

// The first of 未命名1..未命名15 no kept track carries (the oldest does not count when it is
// about to go); 未命名15 when all are taken.
void ChooseUnnamedName(char16_t* out) {
    const HistoryTrack* tracks = HistoryTracks();
    const int32_t count = StoredCount();
    // A full history loses entry 0 when the new track is stored, so that entry's name is free for
    // reuse.
    const int32_t from = count < HISTORY_TRACK_CAPACITY ? 0 : 1;
    for (int32_t n = 1; n <= HISTORY_TRACK_CAPACITY; ++n) {
        UnnamedName(out, n);
        bool taken = false;
        for (int32_t i = from; i < count && !taken; ++i)
            taken = SameName(tracks[i].name, out);
        if (!taken) return;
    }
}

} // namespace

// The result points into g_MainSettings, not at a copy: writes through it change the settings. The
// settings fields from TrackPointCount on must therefore keep the layout of HistoryTrack.
HistoryTrack* CurrentTrackRecord() {
    if (g_MainSettings == nullptr) return nullptr;
    // The record's words begin at the point count (byte 204 of the settings).
    return reinterpret_cast<HistoryTrack*>(reinterpret_cast<uint8_t*>(g_MainSettings) +
                                           offsetof(MainSettings, TrackPointCount));
}

HistoryTrack* HistoryTracks() {
    return g_MainSettings != nullptr ? static_cast<HistoryTrack*>(g_MainSettings->Tracks) : nullptr;
}

void MakeTrackFileName() {
    uint16_t t[8] = {};
    CurrentDateTime(t, nullptr);
    char narrow[TRACK_FILE_NAME_UNITS];
    // Index 2 is skipped: in the SYSTEMTIME order it is the weekday. 7 March 2024, 09:05:02 gives
    // "240307_090502".
    std::snprintf(narrow, sizeof narrow, "%d%02d%02d_%02d%02d%02d", t[0] % 2000, t[1], t[3], t[4],
                  t[5], t[6]);
    size_t i = 0;
    for (; narrow[i] != 0; ++i)
        g_TrackFileName[i] = char16_t(narrow[i]);
    g_TrackFileName[i] = 0;
}

int32_t IsCurrentTrackSaved() {
    const HistoryTrack* tracks = HistoryTracks();
    // The null test must come first, since StoredCount reads g_MainSettings unchecked.
    if (tracks == nullptr || StoredCount() < 1) return 0;
    const TrackPoint a = tracks[StoredCount() - 1].points[0];
    const TrackPoint b = CurrentTrackRecord()->points[0];
    return a.x == b.x && a.y == b.y ? 1 : 0;
}

void RecordTrackPoint() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || HistoryTracks() == nullptr) return;
    // Comes before the recording test, so at exactly this position a stopped track is not stored
    // either.
    if (g_VehicleState.x == g_SavedStartPoint.x && g_VehicleState.y == g_SavedStartPoint.y) return;
    HistoryTrack* track = CurrentTrackRecord();
    const int32_t count = PointCount(track);
    if (s->TrackRecording == 0) {
        // With recording off this runs on every call. After the first store the newest history
        // entry has the same first point, so the track is not stored again. A single point is not
        // worth an entry.
        if (count > 1 && IsCurrentTrackSaved() == 0) {
            MakeTrackFileName();
            StoreTrackInHistory();
        }
        return;
    }
    // Tested before the fix state, so a full track is stored and restarted even when no point
    // could be appended. It also keeps the index used below within the array.
    if (count >= HISTORY_TRACK_POINTS) {
        MakeTrackFileName();
        StoreTrackInHistory();
        StartNewTrack(track);
        return;
    }
    if (s->GpsFixState != 0) return;
    if (count == 0) {
        StartNewTrack(track);
        return;
    }
    const TrackPoint last = track->points[count - 1];
    if (GeoDistance(last.x, last.y, g_VehicleState.x, g_VehicleState.y) < TRACK_POINT_SPACING_M)
        return;
    // The record was already copied to the history, for instance when recording was stopped and
    // then resumed. Appending would continue a finished track, so a new one begins here.
    if (IsCurrentTrackSaved() != 0) {
        StartNewTrack(track);
        return;
    }
    track->points[count] = {g_VehicleState.x, g_VehicleState.y};
    track->pointCount = int16_t(count + 1);
    g_HisTrackChanged = 1;
    // With count 99 the 100th point has just been added and 100 % 100 is 0, so the save happens
    // now.
    if ((count + 1) % TRACK_SAVE_EVERY == 0) SaveParams(SAVE_TRACK_POINTS);
}

void StoreTrackInHistory() {
    MainSettings* s = g_MainSettings;
    HistoryTrack* tracks = HistoryTracks();
    if (s == nullptr || tracks == nullptr) return;
    HistoryTrack* current = CurrentTrackRecord();
    if (current->pointCount <= 0) return;
    char16_t name[TRACK_FILE_NAME_UNITS];
    // Only fix state 0 gives a date and time name; any other state takes a numbered one.
    if (s->GpsFixState == 0) {
        MakeTrackFileName();
        std::memcpy(name, g_TrackFileName, sizeof name);
    } else {
        ChooseUnnamedName(name);
    }
    SetName(current->name, name);
    int32_t count = StoredCount();
    if (count == HISTORY_TRACK_CAPACITY) {
        // With 15 tracks, entries 1 to 14 move down to 0 to 13, and the new track goes to index
        // 14. The regions overlap, hence memmove.
        std::memmove(&tracks[0], &tracks[1], (HISTORY_TRACK_CAPACITY - 1) * sizeof(HistoryTrack));
        --count;
    }
    std::memcpy(&tracks[count], current, sizeof(HistoryTrack));
    tracks[count].recording = 0;
    ++count;
    // Empty entries go; the others keep their order.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (tracks[i].pointCount == 0) continue;
        if (kept != i) std::memcpy(&tracks[kept], &tracks[i], sizeof(HistoryTrack));
        ++kept;
    }
    // Clears the slots freed by the compaction, so no stale copies remain behind the new count.
    if (kept < count) std::memset(&tracks[kept], 0, size_t(count - kept) * sizeof(HistoryTrack));
    s->TrackCount = int16_t(kept);
    g_HisTrackChanged = 1;
}

void SaveChangedTracks() {
    if (g_MainSettings == nullptr || g_HisTrackChanged == 0) return;
    // Straight to the file: a save put off while a sound plays would never come now.
    CardFilesLock lock;
    SaveHisTrack();
}

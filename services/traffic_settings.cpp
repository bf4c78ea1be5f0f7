/*
 * Keeps the traffic options and the zone and provider entries in one shared record and turns the
 * current choice into the path of a local data file. The accessors look the record up on each
 * call, so they also work while there is none. TrafficSelectZoneEntry derives the zone from the
 * car's or the map's position and moves the current entry to match, and TrafficStepEntry moves it
 * among one zone's entries. TrafficLoadFileList then reads both values, so the choice has to be
 * made before the file is loaded.
 */
#include "services/traffic_settings.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "platform/fileio.h"
#include "render/overlay/tmc_overlay.h"
#include "search/district_directory.h"
#include "services/services_slots.h"
#include "services/traffic_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t FILE_LIST_LIMIT = 64u << 10; // a list is a few lines; more is not a list
constexpr int32_t ZONE_LEVEL = 2;

bool Counting(const TrafficSettings* s, int32_t i, int32_t zone) {
    return s->entries[i].zoneId == zone;
}

// The reader of the list's text, never past its end.
struct ListText {
    const char* text;
    size_t size;
    size_t at = 0;

    // A zero byte ends the text even before size is reached. The other methods ask this before
    // they read text[at], which keeps them inside the buffer.
    bool More() const { return at < size && text[at] != 0; }
    // To the character after the next '#'; false when there is none.
    bool PastHash() {
        while (More() && text[at] != '#')
            ++at;
        if (!More()) return false;
        ++at;
        return true;
    }
    // A decimal number (a sign allowed); false when no digit stands here.
    bool Number(int64_t* value) {
        bool negative = false;
        if (More() && text[at] == '-') {
            negative = true;
            ++at;
        }
        if (!More() || text[at] < '0' || text[at] > '9') return false;
        int64_t v = 0;
        while (More() && text[at] >= '0' && text[at] <= '9') {
            // Digits past 2^40 are consumed but no longer added, so the value stays below about
            // 1.1e13: it cannot overflow, two counts can be summed, and an overlong id cannot wrap
            // round to a valid 32-bit one.
            if (v < (int64_t(1) << 40)) v = v * 10 + (text[at] - '0');
            ++at;
        }
        *value = negative ? -v : v;
        return true;
    }
    // Steps over one separator, whatever character it is.
    void Skip() {
        if (More()) ++at;
    }
    // The name up to the next blank (or the text's end): where it starts and how long it is.
    void Name(size_t* from, size_t* length) {
        *from = at;
        while (More() && text[at] != ' ')
            ++at;
        *length = at - *from;
    }
};

// A name the list may put into the data file's path: it stays one file in its folder. Only a
// provider's name may end in the separator that makes it a folder.
bool SafeName(const char* name, size_t n, bool provider) {
    if (n == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 0x80 up are not taken for negative values and refused as
        // control characters.
        const auto c = uint8_t(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == ':') return false;
        if (c == '\\' && !(provider && i + 1 == n)) return false;
        // Two dots in a row are refused anywhere in the name, "a..b" included; single dots pass.
        if (c == '.' && i + 1 < n && name[i + 1] == '.') return false;
    }
    return true;
}

// The level-2 district that holds a point, -1 when none. A city found itself is the zone: the
// directory's ancestor of a district at its own level is its parent.
int32_t ZoneAt(int32_t x, int32_t y) {
    int32_t district = -1, zone = -1;
    if (FindDistrictAtPoint(x, y, &district) != 0 || district < 0) return -1;
    SearchListItem item;
    // A level below 2 has no level-2 district above it to return, so such a point counts as having
    // no zone.
    if (GetDistrictRecord(district, &item) != 0 || item.level < ZONE_LEVEL) return -1;
    if (item.level == ZONE_LEVEL) return district;
    if (FindDistrictAncestor(district, ZONE_LEVEL, &zone) < 0 || zone < 0) return -1;
    return zone;
}

bool Append(char* path, size_t room, size_t* used, const char* part, size_t n) {
    // The extra 1 keeps room for the terminator: with 120 of 128 bytes used, 7 more characters fit
    // and 8 do not. On refusal the path stays as it was.
    if (*used + n + 1 > room) return false;
    std::memcpy(path + *used, part, n);
    *used += n;
    path[*used] = 0;
    return true;
}

} // namespace

TrafficSettings* CurrentTrafficSettings() {
    return static_cast<TrafficSettings*>(g_TrafficSettings);
}

int32_t ClampTrafficSettings(TrafficSettings* s) {
    if (s == nullptr) return 0;
    int32_t changed = 0;
    // The count is repaired first because the current entry is checked against it: a count of 250
    // becomes 100, and a current entry of 120 then becomes -1.
    if (s->entryCount < 0 || s->entryCount > TRAFFIC_ENTRY_CAPACITY) {
        s->entryCount = s->entryCount < 0 ? 0 : TRAFFIC_ENTRY_CAPACITY;
        changed = 1;
    }
    if (s->currentEntry < -1 || s->currentEntry >= s->entryCount) {
        s->currentEntry = -1;
        changed = 1;
    }
    // Covers the whole array, not just the counted entries. A name is cut to 31 characters when
    // its last unit is not zero, even if it ends earlier.
    for (TrafficEntry& e : s->entries) {
        for (char16_t* name : {e.zoneName, e.providerName}) {
            if (name[TRAFFIC_NAME_CHARS - 1] == 0) continue;
            name[TRAFFIC_NAME_CHARS - 1] = 0;
            changed = 1;
        }
    }
    return changed;
}

int32_t IsTrafficOff() {
    const TrafficSettings* s = CurrentTrafficSettings();
    return s == nullptr ? 1 : int32_t(s->off);
}

void SetTrafficOff(uint32_t value) {
    if (TrafficSettings* s = CurrentTrafficSettings()) s->off = value;
    // Switching off also drops the validity of the data, with or without a record; switching on
    // again does not restore it.
    if (value != 0) SetTrafficDataValid(0);
}

int32_t GetTrafficInterval() {
    const TrafficSettings* s = CurrentTrafficSettings();
    return s == nullptr ? -1 : int32_t(s->intervalMinutes);
}

void SetTrafficInterval(uint32_t minutes) {
    if (TrafficSettings* s = CurrentTrafficSettings()) s->intervalMinutes = minutes;
}

uint32_t TrafficAnnouncedZoneId() {
    const TrafficSettings* s = CurrentTrafficSettings();
    return s == nullptr ? uint32_t(-1) : uint32_t(s->currentZone);
}

int32_t GetTrafficForRouting() {
    const TrafficSettings* s = CurrentTrafficSettings();
    return s == nullptr ? 0 : int32_t(s->useForRouting);
}

void SetTrafficForRouting(uint32_t flag) {
    if (TrafficSettings* s = CurrentTrafficSettings()) s->useForRouting = flag;
}

int32_t TrafficEntryCount() {
    const TrafficSettings* s = CurrentTrafficSettings();
    // The count is limited here as well, so loops that use it stay inside the array even if the
    // record was never clamped.
    if (s == nullptr || s->entryCount < 0) return 0;
    return s->entryCount > TRAFFIC_ENTRY_CAPACITY ? TRAFFIC_ENTRY_CAPACITY : s->entryCount;
}

int32_t TrafficCurrentEntryIndex() {
    const TrafficSettings* s = CurrentTrafficSettings();
    return s == nullptr ? -1 : s->currentEntry;
}

int32_t TrafficEntryZoneId() {
    const TrafficSettings* s = CurrentTrafficSettings();
    if (s == nullptr || s->currentEntry < 0 || s->currentEntry >= TRAFFIC_ENTRY_CAPACITY) return -1;
    return s->entries[s->currentEntry].zoneId;
}

int32_t TrafficEntryProviderId() {
    const TrafficSettings* s = CurrentTrafficSettings();
    if (s == nullptr || s->currentEntry < 0 || s->currentEntry >= TRAFFIC_ENTRY_CAPACITY) return -1;
    return s->entries[s->currentEntry].providerId;
}

const char16_t* TrafficEntryProviderName(int32_t index) {
    const TrafficSettings* s = CurrentTrafficSettings();
    if (s == nullptr || index < 0 || index >= TrafficEntryCount()) return nullptr;
    // The pointer leads into the record itself, so the text changes when the record does.
    const char16_t* name = s->entries[index].providerName;
    return name[0] == 0 ? nullptr : name;
}

int32_t TrafficStepEntry(int32_t zone, int32_t step) {
    TrafficSettings* s = CurrentTrafficSettings();
    const int32_t count = TrafficEntryCount();
    if (s == nullptr || s->currentEntry < 0 || count < 1 || s->off != 0) return 3;
    const int32_t current = s->currentEntry;
    // Both searches return the nearest entry of the zone on their side, or -1, and change nothing.
    // With zones 5, 7, 5, 5 and entry 0 current, step 1 for zone 5 selects entry 2 and returns 1,
    // then entry 3 and returns 2, then returns 3 and stays there.
    auto after = [&](int32_t from) {
        for (int32_t i = from + 1; i < count; ++i)
            if (Counting(s, i, zone)) return i;
        return -1;
    };
    auto before = [&](int32_t from) {
        // A current entry beyond the count starts the search at the last counted entry.
        for (int32_t i = (from < count ? from : count) - 1; i >= 0; --i)
            if (Counting(s, i, zone)) return i;
        return -1;
    };
    switch (step) {
    case 1: {
        const int32_t next = after(current);
        if (next < 0) return 3;
        s->currentEntry = next;
        return after(next) >= 0 ? 1 : 2;
    }
    case -1: {
        const int32_t previous = before(current);
        if (previous < 0) return 3;
        s->currentEntry = previous;
        return before(previous) >= 0 ? -1 : -2;
    }
    case 0: {
        const bool a = after(current) >= 0, b = before(current) >= 0;
        return a && b ? 0 : a ? 1 : b ? -1 : 3;
    }
    default:
        return 3;
    }
}

int32_t TrafficSelectZoneEntry() {
    TrafficSettings* s = CurrentTrafficSettings();
    if (s == nullptr) return -1;
    const int32_t vehicle = ZoneAt(g_VehicleState.x, g_VehicleState.y);
    // Without the slot the map counts as following the car, so its centre is not considered.
    const bool follows =
        g_ServicesSlots.MapFollowsVehicle == nullptr || g_ServicesSlots.MapFollowsVehicle() != 0;
    const int32_t map = follows || g_MainSettings == nullptr
                            ? -1
                            : ZoneAt(g_MainSettings->MapCentreX, g_MainSettings->MapCentreY);
    // Without the car's zone nothing is decided and nothing changes.
    if (vehicle < 0) return -1;
    const int32_t count = TrafficEntryCount();
    int32_t entry = -1;
    for (int32_t i = 0; map >= 0 && i < count && entry < 0; ++i)
        if (s->entries[i].zoneId == map) entry = i;
    // The map's zone wins only if an entry serves it; otherwise the request stays with the car's
    // zone.
    const int32_t zone = entry >= 0 ? map : vehicle;
    const int32_t result = zone != s->currentZone ? 1 : 0;
    s->currentZone = zone;
    if (entry >= 0) s->currentEntry = entry;
    // The current entry follows the zone when one of its entries serves it.
    if (s->currentEntry >= 0 && s->currentEntry < count &&
        s->entries[s->currentEntry].zoneId != s->currentZone) {
        // Reached only when the current entry serves another zone, so a provider picked by
        // stepping is kept while the car stays in its zone. If no entry matches, the current one
        // remains.
        for (int32_t i = 0; i < count; ++i)
            if (s->entries[i].zoneId == s->currentZone) {
                s->currentEntry = i;
                break;
            }
    }
    return result;
}

int32_t TrafficFileListPath(const char* text, size_t size, int32_t providerId, int32_t zone,
                            const char* folder, char* path, size_t room) {
    if (text == nullptr || folder == nullptr || path == nullptr || room < 1) return -1;
    size_t used = 0;
    path[0] = 0;
    if (!Append(path, room, &used, folder, std::strlen(folder))) return -1;
    ListText t{text, size};
    int64_t providers = 0, zones = 0;
    if (!t.PastHash() || !t.Number(&providers)) return -1;
    t.Skip();
    if (!t.Number(&zones) || providers < 0 || zones < 0) return -1;
    // A record's kind follows from its position alone, so one with an unreadable id still uses up
    // its place. Counts larger than the list end at the last '#'.
    for (int64_t r = 0; r < providers + zones && t.PastHash(); ++r) {
        int64_t id = 0;
        if (!t.Number(&id)) continue;
        t.Skip();
        size_t from = 0, length = 0;
        t.Name(&from, &length);
        const bool provider = r < providers;
        if ((provider && id == providerId) || (!provider && id == zone)) {
            if (!SafeName(text + from, length, provider)) return -1;
            if (!Append(path, room, &used, text + from, length)) return -1;
            if (!provider) break; // the first zone record only
        }
    }
    // Also reached when no record matched; the path is then the folder without a file name, and
    // opening it decides the outcome.
    return 0;
}

int32_t TrafficLoadFileList() {
    NavContext* nav = GetNavContext();
    const TrafficSettings* s = CurrentTrafficSettings();
    if (nav == nullptr || s == nullptr || s->currentEntry < 0 || s->currentZone <= 0) return -1;
    // The 8 extra bytes hold "\TMC\" and the terminator, the 16 the 12 characters of the list's
    // name, so only the first formatting needs a length check.
    char folder[sizeof nav->programFolder + 8], list[sizeof folder + 16];
    const int32_t n = std::snprintf(folder, sizeof folder, "%s\\TMC\\", nav->programFolder);
    if (n < 0 || size_t(n) >= sizeof folder) return -1;
    std::snprintf(list, sizeof list, "%sfilelist.pxd", folder);
    Stream* f = FileOpen(list, "rb");
    if (f == nullptr) {
        TmcOpenFile(nav, list); // leaves the overlay without a data file
        return -1;
    }
    std::vector<char> text;
    char chunk[4096];
    for (uint32_t n = 1; n > 0 && text.size() < FILE_LIST_LIMIT;) {
        // Shrinks the last read so that the text never exceeds the limit, even after short reads;
        // a longer file is cut there.
        const size_t want = std::min(sizeof chunk, size_t(FILE_LIST_LIMIT) - text.size());
        n = ThrottledRead(chunk, 1, uint32_t(want), f);
        text.insert(text.end(), chunk, chunk + n);
    }
    FileClose(f);
    char path[TRAFFIC_PATH_BYTES];
    // An empty list fails here too, since it has no '#' to find.
    if (TrafficFileListPath(text.data(), text.size(), TrafficEntryProviderId(), s->currentZone,
                            folder, path, sizeof path) != 0)
        return -1;
    return TmcOpenFile(nav, path) == 0 ? 0 : -1;
}

// The traffic service's settings and entries: the user's traffic options and the list of up to
// 100 (zone, provider) entries the unit may ask traffic for, in the one persistent record that
// TMC.pxd stores (g_TrafficSettings, null when the service is not configured), its accessors,
// the stepping among one zone's entries, and the file list that names the local traffic data
// file of the current provider and zone.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t TRAFFIC_ENTRY_CAPACITY = 100;
constexpr int32_t TRAFFIC_NAME_CHARS = 32;
constexpr int32_t TRAFFIC_PATH_BYTES = 128; // the data file's path, terminator included

struct TrafficEntry {
    int32_t zoneId;
    char16_t zoneName[TRAFFIC_NAME_CHARS];
    int32_t providerId;
    char16_t providerName[TRAFFIC_NAME_CHARS];
    uint8_t reserved[48]; // kept as loaded
};
static_assert(sizeof(TrafficEntry) == 184);
static_assert(offsetof(TrafficEntry, providerId) == 68);
static_assert(offsetof(TrafficEntry, providerName) == 72);

struct TrafficSettings {
    uint32_t off; // 1: switched off by the user
    uint32_t intervalMinutes;
    uint32_t useForRouting;
    int32_t currentZone;
    int32_t entryCount;
    int32_t currentEntry; // -1 none
    TrafficEntry entries[TRAFFIC_ENTRY_CAPACITY];
};
static_assert(sizeof(TrafficSettings) == 18424);
static_assert(offsetof(TrafficSettings, currentZone) == 12);
static_assert(offsetof(TrafficSettings, entries) == 24);

// The record (null when the service is not configured).
TrafficSettings* CurrentTrafficSettings();
// A loaded record made safe to read: the entry count within 0..100, the current entry -1 or one
// of the entries, every name ended within its 32 units. 1 when something changed.
int32_t ClampTrafficSettings(TrafficSettings* s);

// Accessors; without a record each gives its neutral value.
int32_t IsTrafficOff(); // 1 also without a record
void SetTrafficOff(uint32_t value);
int32_t GetTrafficInterval(); // minutes; -1 without a record
void SetTrafficInterval(uint32_t minutes);
// The zone of the last announced traffic data: the zone the requests ask for.
uint32_t TrafficAnnouncedZoneId();
int32_t GetTrafficForRouting();
void SetTrafficForRouting(uint32_t flag);
int32_t TrafficEntryCount();        // entries, at most 100; 0 without a record
int32_t TrafficCurrentEntryIndex(); // -1 without a record
int32_t TrafficEntryZoneId();       // of the current entry; -1 without one
int32_t TrafficEntryProviderId();   // of the current entry; -1 without one
// The provider name of entry index; null outside the entries or for an empty name.
const char16_t* TrafficEntryProviderName(int32_t index);

// Among the entries of `zone`: step 1 makes the next one current (1: another follows, 2: it is
// the last), -1 the previous one (-1: another lies before, -2: it is the first), 0 asks (0 both
// sides, 1 only after, -1 only before); 3 when it is not possible (no current entry, no entries,
// traffic off, no such entry, another step).
int32_t TrafficStepEntry(int32_t zone, int32_t step);

// Chooses the zone to ask for: the level-2 district of the map centre while the user browses
// the map there and an entry serves it, else the car's; the current entry follows the zone when
// one of its entries serves it. 1 when the zone changed, 0 when not, -1 when the car's zone is
// unknown (nothing changes then).
int32_t TrafficSelectZoneEntry();

// The data file's path named by the file list's text (a provider count, the zone count, then
// the provider and the zone records, each "#id<separator>name" up to a blank): the folder, the
// names of every provider record with providerId, the name of the first zone record with zone.
// 0, or -1 when the text does not hold the counts, the path would not fit `room` bytes, or a
// name taken is empty or could leave the folder: '/', ':', "..", a control character, or a '\'
// other than a provider name's last character.
int32_t TrafficFileListPath(const char* text, size_t size, int32_t providerId, int32_t zone,
                            const char* folder, char* path, size_t room);
// Opens the current provider's and zone's data file in the traffic overlay, as the list
// "<program folder>\TMC\filelist.pxd" names it: 0, -1 (no record, no current entry or zone, no
// list, a list that names no file the overlay opens).
int32_t TrafficLoadFileList();

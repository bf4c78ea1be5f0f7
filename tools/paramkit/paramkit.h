// Writers of the user's parameter files for tests and the sample card, built field by field
// from the format tables. Every file comes back as its bytes; records are byte images the
// caller fills (helpers below). Titles, versions and sizes can be bent to make damaged files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace paramkit {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v);
void Put32(Bytes& b, size_t at, uint32_t v);
uint32_t Get32(const Bytes& b, size_t at);
void PutText(Bytes& b, size_t at, const std::u16string& text, size_t units);
void PutNarrow(Bytes& b, size_t at, const std::string& text, size_t bytes);
void Md5(const uint8_t* data, size_t size, uint8_t out[16]);
// The 64-byte self-checking head: magic, version 1, title; sealed over `size` bytes.
void InitChecked(Bytes& b, const std::string& title);
void SealChecked(Bytes& b, uint32_t size);
// The older 48-byte head.
void PutOldHeader(Bytes& b, const std::string& title, uint32_t size, uint32_t version);
bool WriteFile(const std::string& path, const Bytes& bytes);

// ---- AddrParams.pxd ----
Bytes AddrEntry(int32_t x, int32_t y, const std::u16string& name, uint32_t kind, int16_t alert,
                uint16_t group);
Bytes AddrGroup(uint32_t id, const std::u16string& name);
Bytes FrequentPlace(int32_t x, int32_t y, const std::u16string& name, const std::u16string& label);
struct AddrBook {
    uint32_t capacity = 2000;
    std::vector<Bytes> entries; // 216 bytes each
    std::vector<Bytes> groups;  // 44 bytes each
    std::vector<Bytes> places;  // 88 bytes each (8 in the current layout)
};
// Current layout; counts are those of the vectors unless given.
Bytes AddrParamsFile(const AddrBook& book);
// Layout 'A' (version 20101201, 8 places), 'B' (20080912, 5 places) or 'C' (no head, 4 places).
Bytes AddrParamsOldFile(char layout, const AddrBook& book);
// The default groups and place labels as the system makes them.
AddrBook DefaultAddrBook(uint32_t capacity);

// ---- AddrBooks.pxd (the address book's own file in the program folder) ----
// The 48-byte head (title "Peltrino Parameters Address", -1, capacity x 216 + 52, version), the
// count word and the records. The count is written as given, whatever the records.
Bytes AddrBooksFile(uint32_t capacity, int32_t count, const std::vector<Bytes>& entries,
                    uint32_t version = 20080402);
// A record of that file: home (0) and office (1) carry their label at byte 56, group 0xFFFF and
// kind -1.
Bytes AddrBooksFixedEntry(int32_t x, int32_t y, const std::u16string& name,
                          const std::u16string& label);

// ---- RPParams.pxd, HisTrackParams.pxd, CustomCamera.pxd ----
// Current layout: the 96-byte head and the records (or the current track and the tracks).
Bytes ListFile(const std::string& title, uint32_t capacity, uint32_t count, uint32_t dataOffset,
               uint32_t dataBytes, const Bytes& data);
Bytes RoutePlansFile(uint32_t capacity, const std::vector<Bytes>& plans);    // 1,244 bytes each
Bytes RoutePlansOldFile(uint32_t capacity, const std::vector<Bytes>& plans); // 20080901
// A stored route plan (1,244 bytes): its name (39 characters at most), the start and the
// destination, up to ten via and ten avoid points (52-byte route points, as OldDestination)
// with their counts, the criterion (1, 8, 16 or 2).
Bytes RoutePlan(const std::u16string& name, const Bytes& start, const Bytes& destination,
                const std::vector<Bytes>& via, const std::vector<Bytes>& avoid, uint32_t criterion);
// The plans of an RPParams.pxd as its head names them (count at 68, records from the offset at
// 72); none when the head does not hold them.
std::vector<Bytes> ReadRoutePlans(const Bytes& file);
// A plan's name, and its route point at a byte offset (604 start, 656 destination, 80 + 52k via
// k, 708 + 52k avoid k) as x, y, valid word and name.
std::u16string RoutePlanName(const Bytes& plan);
struct KitRoutePoint {
    int32_t x, y;
    uint32_t valid;
    std::u16string name;
};
KitRoutePoint RoutePlanPoint(const Bytes& plan, size_t offset);
Bytes HistoryTrack(const std::u16string& name,
                   const std::vector<std::pair<int32_t, int32_t>>& points, uint16_t recording = 0);
Bytes TracksFile(const Bytes& current, const std::vector<Bytes>& tracks, uint32_t count);
// A track as HisTrackParams.pxd holds it: the point count word (points beyond 1,000 are not
// read), the shown word (the recording switch on the current track) and the name.
struct KitTrack {
    uint16_t pointCount = 0;
    uint16_t shown = 0;
    std::u16string name;
    std::vector<std::pair<int32_t, int32_t>> points;
};
struct KitTracks {
    KitTrack current;
    std::vector<KitTrack> tracks;
};
// The current layout's file: false when its head is not sealed, its count is above 15, its
// records lie outside the file or their digest differs.
bool ReadTracksFile(const Bytes& file, KitTracks* out);
// 20070901 with room for 5 or 15 tracks.
Bytes TracksOldFile(uint32_t capacity, const std::vector<Bytes>& tracks, const Bytes& current);
Bytes UserCamera(uint32_t kind, int32_t x, int32_t y, uint32_t speedLimit,
                 const std::u16string& place, uint32_t alertDistance);
Bytes CamerasFile(const std::vector<Bytes>& cameras, uint32_t count);
Bytes CamerasOldFile(uint32_t version, const std::vector<Bytes>& cameras);

// ---- QueryHistory.pxd, VKS.pxd, OldDest.pxd, TMC.pxd, MutiRoutes.pxd ----
Bytes BlockFile(const std::string& title, const Bytes& block, uint32_t sizeWord);
// A route point of 52 bytes {x, y, name of 20, valid 1} (RouteTemp.pxd, the settings).
Bytes OldDestination(int32_t x, int32_t y, const std::u16string& name);
// A previous destination of OldDest.pxd, 52 bytes {kind (0 start, 1 via point, 3 destination),
// x, y, name of 20}.
Bytes PreviousDestination(uint32_t kind, int32_t x, int32_t y, const std::u16string& name);
Bytes OldDestFile(const std::vector<Bytes>& records, uint32_t count);
Bytes OldDestOldFile(const std::vector<Bytes>& records, uint32_t firstWord);
Bytes TrafficFile(uint32_t version, const Bytes& record); // 18,424 bytes
// The traffic settings of a unit with the service on (polling every 5 minutes, not used for
// routing) and one entry, current, for the zone and the provider.
Bytes TrafficSettingsRecord(int32_t zone, const std::u16string& zoneName, int32_t provider,
                            const std::u16string& providerName);
// The same with one entry per provider for the zone, the first current, and the switch that
// keeps the next route off congested links.
struct TrafficKitEntry {
    int32_t zone;
    std::u16string zoneName;
    int32_t provider;
    std::u16string providerName;
};
Bytes TrafficSettingsRecord(const std::vector<TrafficKitEntry>& entries, bool useForRouting);
Bytes MultiRoutesFile(int16_t selected, int16_t count, const std::vector<Bytes>& buffers);

// ---- NaviUpdateInfo.pxd, NaviBackupTip.pxd, RARUDI.PXD, fmselections.pxd ----
// A self-checking record of `size` bytes with the content from offset 64 (title optional).
Bytes CheckedRecord(uint32_t size, const std::string& title, const Bytes& content);
// First GPS date as eight u16 (year, month, day of week, day, hour, minute, second, ms).
Bytes UpdateInfoFile(const std::vector<uint16_t>& firstDate, const Bytes& mapInfo16);
// Reminder dates as YYYYMMDD at 156 and 160.
Bytes BackupTipFile(uint32_t firstDate, uint32_t secondDate);
struct FmDistrict {
    uint32_t code;
    std::vector<Bytes> stations; // 172 bytes each
};
// A station record (172 bytes): its district code at 4 (non-zero: the entry exists), the
// frequency in 0.1 MHz at 8 and the name, at most 20 UTF-16 characters, at 132.
Bytes FmStation(uint32_t district, uint32_t frequency, const std::u16string& name);
// Districts are written in the order given (the index must be sorted by code to be found).
Bytes RarudiFile(const std::vector<FmDistrict>& districts);
Bytes FmSelectionsFile(const std::vector<std::pair<uint32_t, uint32_t>>& pairs);

// ---- Every file ----
// Seals a user file (by its name: "AddrParams.pxd", "fmselections.pxd") again over the bytes it
// holds now, as the kit seals it: each body's digest over the records its head counts, from the
// offset the head gives (as far as the file holds them; none when the count passes the
// format's room, which is read without its digest), the block files' size word set to their
// block's size, then the head's own digest (a self-checking record's size word kept, or the
// file's length when it passes it). Damaged bodies are then read as sound ones are. False for
// a file that carries no digest (CurPos.pxd, MutiRoutes.pxd, RARUDI.PXD) or a head of an
// older layout.
bool SealUserFileAgain(const std::string& name, Bytes* file);

// ---- RouteTemp.pxd ----
// An unfinished navigation: the route flag, the car's position, the start, one via point and the
// destination (52-byte route points, as OldDestination), no route bytes (the planner plans it
// again from the points when the program starts).
Bytes RouteTempFile(int32_t carX, int32_t carY, const Bytes& start, const Bytes& via,
                    const Bytes& destination);
} // namespace paramkit

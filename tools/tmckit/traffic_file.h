// Card kit: the traffic data file (magic 0x00993325) that holds the drawable shapes of the road
// stretches traffic messages name, the TMC file list that leads to it, and traffic link records
// as the traffic service's snapshot lays them out. The writer takes cells of levels 1..4 with
// their shapes; it sorts cells and shapes as the reader expects and lays out the tables.
#pragma once

#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct KitTrafficPoint {
    int32_t x, y;
};

struct KitTrafficShape {
    uint32_t code;      // the link code the records name
    uint32_t cell1;     // the level-1 cell the records of the stretch belong to
    int16_t group;      // road group index
    int8_t detailClass; // 1..4
    std::vector<KitTrafficPoint> points;
};

struct KitTrafficCell {
    uint32_t cell; // level 1..4
    std::vector<KitTrafficShape> shapes;
};

struct KitTrafficGroup {
    int16_t locationCount;
    uint32_t firstLocation;
    int8_t oneSide;
};

struct KitTrafficSpec {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the covered area
    std::vector<KitTrafficGroup> groups;
    int32_t locationCount = 0; // 16-byte entries, each naming its index
    std::vector<KitTrafficCell> cells;
};

// Where the tables lie in a written file (for tests that damage one).
struct KitTrafficLayout {
    uint32_t groupOffset, locationOffset, indexOffset, shapeOffset, pointOffset, size;
};

// A spec whose covered area is the map cell's rectangle, with nothing in it yet.
KitTrafficSpec TrafficSpecOverCell(int32_t cell);

Bytes BuildTrafficFile(const KitTrafficSpec& spec, KitTrafficLayout* layout = nullptr);

// The file list "TMC/filelist.pxd": providers and one zone, leading to
// TMC/<provider folder>/<zone file>.
std::string BuildTrafficFileList(const std::vector<std::pair<int32_t, std::string>>& providers,
                                 int32_t zoneId, const std::string& zoneFile);
std::string BuildTrafficFileList(int32_t providerId, const std::string& providerFolder,
                                 int32_t zoneId, const std::string& zoneFile);

// A traffic link record (28 bytes): link code, level-1 cell, the time as twelve digits
// (yyyymmddhhmm) at byte 8, value at byte 20; the rest zero.
struct KitTrafficRecord {
    uint32_t code;
    uint32_t cell1;
    uint8_t value;
};
constexpr const char* KIT_TRAFFIC_TIME = "201308030830";
Bytes BuildTrafficRecords(const std::vector<KitTrafficRecord>& records,
                          const char* time = KIT_TRAFFIC_TIME);

// The traffic service's reply that carries these records (28 bytes each) and one 156-byte event
// per text: the 40-byte head (the CRC-32 of every byte behind its first four, the record size,
// the counts, the payload's length) and the payload, zlib data unless packed is false (length
// 0: the payload as it is). The payload holds the records, 12 bytes, then the events.
Bytes BuildTrafficReply(const Bytes& records, const std::vector<std::string>& events = {},
                        bool packed = true);
// Where the service's server keeps the reply to the snapshot request for a zone and a provider
// of the host: relative to its replies folder.
std::string TrafficReplyPath(const std::string& host, int32_t zone, int32_t provider);

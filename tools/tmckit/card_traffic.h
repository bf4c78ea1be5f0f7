// Card kit: the sample card's traffic from its compiled road network. The traffic data file
// holds units for cells of levels 1 to 4: at level 1 each public link's exact shape, at levels
// 2 to 4 the stretches of detail class at most 5 - level, simplified to about half a pixel of
// the level's scale, one shape per stretch and level-1 cell; one road group per code (one-sided
// for one-way carriageways of motorways and trunks) with one location entry each. Synthetic
// traffic: seeded records for about half the stretches, values over the three levels of the
// traffic service's table, some stretches named twice, some codes the file lacks; the review
// table gives every link's expected style. Two providers serve the zone, the car's city: each
// with its folder under TMC/ and the same data file; the service's server answers either with
// the synthetic traffic from the replies beside the card (CARD.web, tools/svcserver).
#pragma once

#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A level-1 link of a public road with its stretch's traffic code.
struct KitTrafficLink {
    int32_t cell;
    int64_t way;      // OpenStreetMap id
    int32_t position; // the link's place along its way
    uint32_t code;
    int8_t detailClass; // 1 motorway to primary, 2 secondary, 3 tertiary, 4 other public roads
    int8_t oneSide;     // a one-way carriageway of a motorway or trunk
    std::vector<std::pair<int32_t, int32_t>> points;
};

constexpr const char* KIT_TRAFFIC_FOLDER = "TMC/KIT";
constexpr const char* KIT_TRAFFIC_FILE = "TMC/KIT/LI.DAT";
constexpr const char* KIT_TRAFFIC_FOLDER2 = "TMC/KIT2";
constexpr const char* KIT_TRAFFIC_FILE2 = "TMC/KIT2/LI.DAT";
constexpr const char* KIT_TRAFFIC_LIST = "TMC/filelist.pxd";
constexpr int32_t KIT_TRAFFIC_PROVIDER = 1;
constexpr int32_t KIT_TRAFFIC_PROVIDER2 = 2;
// The zone of a map without districts (no district of the map holds it).
constexpr int32_t KIT_TRAFFIC_NO_ZONE = 1;
constexpr uint32_t KIT_TRAFFIC_SEED = 49;
// The traffic host of the kit's service-host list; the server answers its snapshot request for
// the kit's zone and either provider with the synthetic traffic.
constexpr const char* KIT_TRAFFIC_HOST = "traffic.kit";

// The code of the city (level 2) whose outline holds the point, KIT_TRAFFIC_NO_ZONE when none.
int32_t KitTrafficZoneAt(const std::vector<KitDistrict>& districts, int32_t x, int32_t y);
// Beside the card: the server's replies (CARD.web) and the kit's zone (CARD.traffic.zone, read
// back as KIT_TRAFFIC_NO_ZONE when absent).
std::string KitRepliesFolder(const std::string& card);
int32_t ReadKitTrafficZone(const std::string& card);

struct CardTraffic {
    Bytes file;           // KIT_TRAFFIC_FILE
    std::string fileList; // KIT_TRAFFIC_LIST
    Bytes records;        // 28-byte traffic link records
    // One line per link: code, level-1 cell, detail class, one-sided, expected style (10012,
    // 10013, 10014, or 0 for none), then the link's points "x,y x,y ...".
    std::string tsv;
    int32_t zone = KIT_TRAFFIC_NO_ZONE;
    int32_t stretches = 0, named = 0, namedTwice = 0, unknownCodes = 0;
};

// The level the traffic service's table gives a value: 10013 above 59, 10012 above 29, else
// 10014.
int32_t KitTrafficStyle(int32_t value);
CardTraffic BuildCardTraffic(const std::vector<KitTrafficLink>& links, uint32_t seed,
                             int32_t zone = KIT_TRAFFIC_NO_ZONE);
// Writes the data file (in both providers' folders) and the file list into the card; beside it
// the service's replies for both providers (CARD.web), the records, the table and the zone
// (CARD.traffic.records, CARD.traffic.tsv, CARD.traffic.zone). False when a file cannot be
// written.
bool WriteCardTraffic(const std::string& card, const CardTraffic& traffic);

// Card kit: writer of the public-transport files, ptdata.pxd (a 160-byte header, 84-byte city
// entries) and the city files (a 264-byte header and every table), little-endian, field by
// field. Names are stored as 44-byte slots (and the line record's 40-byte field); at exactly
// the name-pool version also as pools after the slots; a newer version keeps the same bytes,
// which the reader then does not take as names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace transitkit {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kSlotVersion = 2010120100;
constexpr int32_t kPoolVersion = 2011010100;

struct Point {
    int32_t x, y;
};

struct Stop {
    uint16_t station;
    Point at;
    std::vector<uint16_t> lines;
    std::u16string name;
    uint32_t word = 0;
};

struct Station {
    int16_t kind = 1; // 1 bus, 2 rail, -1 and -2 hidden
    std::vector<uint16_t> stops;
    Point at;
    std::u16string name;
    uint32_t word = 0;
};

struct Link {
    uint16_t node0, node1; // the stop indices at its ends, in stored order
    uint16_t word = 0;
    std::vector<Point> shape;
};

struct Item {
    uint16_t station, stop;
    Point at;
    uint32_t valid = 1;
};

struct LinkUse {
    uint16_t link;
    uint16_t direction; // 0 against the stored order
};

struct Line {
    std::u16string name;
    int16_t kind = 1;
    int16_t pair = -1; // into the pair table
    uint16_t word44 = 0;
    uint32_t word52 = 0;
    std::vector<LinkUse> links;
    std::vector<Item> items; // links.size() + 1 when written by the kit
};

struct Place {
    uint16_t a = 0;
    std::u16string name;
    uint16_t words[4] = {};
    std::u16string text1, text2, text3;
};

struct Aux {
    uint16_t word = 0;
    std::u16string text;
    uint32_t words[3] = {};
    uint32_t last = 0;
};

struct Pair {
    uint16_t a, b;
};

struct City {
    uint32_t code = 0;
    std::u16string name;
    std::string fileName;
    uint32_t dataOffset = 0; // where the city's header starts in its file
    std::vector<Station> stations;
    std::vector<Stop> stops;
    std::vector<Line> lines;
    std::vector<Link> links;
    std::vector<Place> places;
    std::vector<Aux> aux;
    std::vector<Pair> pairs;
};

// Byte offsets of the tables in a city file, relative to the city's data offset.
struct CityLayout {
    uint32_t stationTable, stationNames, stopTable, stopNames, linkTable, shapePool, linkRefPool,
        lineListPool, auxTable, placeTable, linePairTable, stopItemPool, lineIndexTable, lineTable;
};

Bytes CityFile(const City& city, int32_t version, CityLayout* layout = nullptr);
Bytes IndexFile(const std::vector<City>& cities, int32_t version);
// Writes ptdata.pxd and every city file into the folder; false on a write error.
bool WriteTransitFiles(const std::string& folder, const std::vector<City>& cities, int32_t version);

} // namespace transitkit

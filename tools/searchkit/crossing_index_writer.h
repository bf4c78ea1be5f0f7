// Card kit: the crossing index of a province (RDCRS<NN>.PXD; the layout is in
// search/index/crossing_search.h, its reader). Groups by district (ascending), the roads of a
// group in their given order, pages of at most 64 roads and page 0 a dummy; search and detail
// blocks deflated, then scrambled with the card's block coding; each road's crossing list stored
// unpacked: 16-byte entries, then the names and letter keys.
#pragma once

#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/render_units.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitCrossing {
    KitPoint point{};
    std::u16string name;
    std::string letterKey; // TAB between alternatives
};

// A first road: one per (county, name), its search record at its middle node.
struct KitCrossingRoad {
    uint32_t district = 0;
    std::u16string name;
    std::string letterKey;
    KitPoint middle{};
    std::vector<KitCrossing> crossings;
    // Fixtures of damaged details: the crossing count and list offset written, -1 the true ones.
    int32_t writtenCount = -1;
    int64_t writtenListOffset = -1;
};

struct KitCrossingIndexSpec {
    std::vector<KitCrossingRoad> roads;
    int32_t method = 4;
    int32_t pageRecords = 64;
    bool plainBlocks = false; // blocks stored as they inflate (the fuzz target packs them)
};

struct KitCrossingIndex {
    Bytes file;
    struct Placed {
        size_t road;
        int32_t page, index;
        uint32_t listAt, listBytes;
    };
    std::vector<Placed> order; // in index order
    int32_t groups = 0, pages = 0;
    uint32_t groupTable = 0, pageTable = 0;
};

KitCrossingIndex BuildKitCrossingIndex(const KitCrossingIndexSpec& spec);

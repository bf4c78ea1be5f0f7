// Card kit: the initials pair index (POIFPALL.PXD; the layout is in search/index/pair_index.h,
// its reader) of the card's POIs, all provinces together. One group per letter pair and
// position in the letter key, split where a group would count more than 32,767 postings; its
// records sorted by (district, kind), their postings by (alternative, page, detail index);
// groups deflated only.
#pragma once

#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitPairPoi {
    uint32_t district = 0, kind = 0;
    int32_t page = 0, index = 0; // in its province's POI index
    std::string letterKey;       // TAB between alternatives
};

struct KitPairIndex {
    Bytes file;
    int32_t groups = 0, references = 0;
    uint32_t letterTable = 0, directory = 0; // offsets, for fixtures that damage them
};

// plain: groups stored as they inflate (the fuzz target packs them).
KitPairIndex BuildKitPairIndex(const std::vector<KitPairPoi>& pois, bool plain = false);

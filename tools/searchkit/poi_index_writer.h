// Card kit: the POI index of a province (POI<NN>.PXD; the layout is in search/index/poi_index.h,
// its reader) and the map patches' POI tables (letter 'B'). Groups are sorted by (district,
// kind), the POIs of a group keep their given order, pages hold at most 64 records and page 0
// is a dummy; each page's search, detail and extension blocks are deflated, then scrambled with
// the card's block coding. The character index lists every character of the names (simplified
// where a district lies in Hong Kong or Macao, as the keywords are matched).
#pragma once

#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/render_units.h"

#include <cstdint>
#include <string>
#include <vector>

// One POI of an index. A name is at most 31 characters, a letter key at most 127 bytes (TAB
// between alternatives). The other texts are optional (empty: absent).
struct KitIndexPoi {
    uint32_t kind = 0;
    KitPoint point{};
    uint32_t district = 0;
    std::u16string name;
    std::string letterKey;
    std::u16string second, third; // detail texts
    bool tail = false;            // a 4-byte tail value behind the third text
    uint32_t tailValue = 0;
    std::u16string extension1, extension2; // extension texts (with a head behind the others)
};

struct KitPoiIndexSpec {
    std::vector<KitIndexPoi> pois;
    int32_t method = 4;       // the card's block coding
    int32_t pageRecords = 64; // at most this many records a page
    bool charIndex = true;
    bool plainBlocks = false; // blocks stored as they inflate (the fuzz target packs them)
};

// Where a POI of the spec went: its group, page and index there.
struct KitPlacedPoi {
    size_t poi;
    int32_t group;
    int32_t page;
    int32_t index;
};

struct KitPoiIndex {
    Bytes file;
    std::vector<KitPlacedPoi> order; // in index order
    int32_t groups = 0, pages = 0;
    int32_t charGroups = 0, charPostings = 0;
    bool charIndex = false; // written (false also when the groups exceed the table's 65,535)
    // Offsets of the tables and of each page's blocks, for fixtures that damage them.
    uint32_t groupTable = 0, pageTable = 0, charSection = 0;
};

KitPoiIndex BuildKitPoiIndex(const KitPoiIndexSpec& spec);

// The 40-byte detail record and its texts at textsOffset: name, [narrow name for map data],
// second, third, tail, extension head (offsets of the extension texts in extensionBase's block:
// the extension block for index records, the texts themselves for map data).
struct KitDetailTexts {
    Bytes record;
    Bytes texts;
    Bytes extension; // index records: the extension texts for the page's extension block
};
KitDetailTexts KitDetailRecord(const KitIndexPoi& poi, uint32_t textsOffset, bool mapData,
                               uint32_t extensionAt);

// A patch record of a POI table: {district, kind, page} and the page's search, detail and
// extension blocks (deflated, never scrambled; plain when plain is set).
struct KitPoiPatchPage {
    uint32_t district = 0, kind = 0, page = 0;
    std::vector<KitIndexPoi> pois;
    bool plain = false;
};
// PATH.CDX and PATH.CDT; false when the records do not fit a table.
bool WriteKitPoiPatchTable(const std::string& path, const std::vector<KitPoiPatchPage>& pages);

// The search block of records (letter key and name of each, detail reference of page and index).
Bytes KitSearchBlock(const std::vector<KitIndexPoi>& pois, int32_t page);

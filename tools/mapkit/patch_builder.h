// Card kit: the first map patch of a card. Both cards are read by the kit's own reading of the
// layer-file layout it writes (map_writer.h), every unit of the base card is compared with the
// changed card's, and the patch table takes
// - every unit that is new, differs or vanished (a vanished unit becomes a one-byte unit, which
//   the system reads as absent);
// - for each upper road cell whose link numbering changed, a kind-18 unit (old number -> new,
//   0 where no kept unit needs the number), so that road units differing only in their
//   upper-level link numbers stay out and the road fix-up translates them;
// - {level-2 cell, 13/16/17} where the division of a level-2 cell changed (field 1 lists the
//   level-1 cells with data, one byte each; empty: no longer divided).
#pragma once

#include "tools/mapkit/kit_tables.h"
#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

using KitUnitKey = std::pair<int32_t, int32_t>; // {cell, unit kind}

struct KitCardUnits {
    std::string edition;
    std::map<KitUnitKey, Bytes> units;
    std::map<KitUnitKey, Bytes> divisions; // {level-2 cell, 13/16/17} -> children with data
};

// The units of a card folder; false with a message when a file cannot be read.
bool ReadKitCard(const std::string& folder, KitCardUnits* card, std::string* error);

// The units of one layer file of the card folder as they are stored (a cell's units by
// sub-block, empty where it has none), for tests that rewrite them and build the file again;
// false with a message when it cannot be read.
bool ReadKitLayerCells(const std::string& folder, const std::string& name,
                       std::vector<KitCell>* cells, std::string* error);
// The same for a layer file at a path of its own (the display files the map compiler leaves
// beside a card, CARD.display/), read with the header of the card folder's NAVIMAP.PXD.
bool ReadKitLayerFileCells(const std::string& folder, const std::string& path,
                           std::vector<KitCell>* cells, std::string* error);

struct KitPatchReport {
    int32_t changed = 0;      // units new or different
    int32_t vanished = 0;     // units gone
    int32_t translated = 0;   // road units left to the fix-up
    int32_t translations = 0; // kind-18 units
    int32_t divisions = 0;
};

std::vector<KitPatchRecord> BuildKitPatch(const KitCardUnits& base, const KitCardUnits& changed,
                                          KitPatchReport* report);

// The table's path in folder for an edition and number: "PATCHES/<edition>_NN<letter>", the
// edition cut to characters 1..3 and 8 when it is 16 characters long.
std::string KitPatchPath(const std::string& folder, const std::string& edition, int32_t number,
                         char letter);

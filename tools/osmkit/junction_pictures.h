// Card kit: junction pictures for the compiled road network. Five real junctions near the
// card's default position are chosen (a node where at least three links meet, all in one
// level-1 cell, one link that can be driven into it and two or more out of it); for each:
// - the entry link's attribute record gets a LinkExtraRecord (+10 its index, flag bit 13) whose
//   two picture numbers (+4, +6) name the junction's layer-9 item of its level-2 cell;
// - every exit link's attribute record +20 holds the exit's id, which the item's picture
//   entries list;
// - the picture index (role-3 layer file) gets a picture record: the day and the night picture
//   and, per exit, a variant whose images are the exit's arrow layer; the caption is the
//   junction's synthetic name.
// The pictures themselves are drawn from the junctions' geometry (CARD.junctions.json beside the
// card) by draw_junctions.py and packed into the picture file by make_picture_file.
#pragma once

#include "tools/mapkit/picture_writer.h"
#include "tools/osmkit/road_compiler.h"

#include <string>
#include <vector>

constexpr int32_t KIT_JUNCTIONS = 5;
constexpr int32_t KIT_JUNCTION_MAX_EXITS = 6;
// Picture ids of junction j: day 1 + 8j, night 2 + 8j, arrow of exit e 3 + 8j + e.
constexpr uint32_t KitJunctionPicture(int32_t j, int32_t slot) {
    return uint32_t(1 + 8 * j + slot);
}
// Exit ids: the exit link's traffic code (its attribute record +20), else 710000 + 10 j + e.
constexpr uint32_t KitExitId(int32_t j, int32_t e) {
    return uint32_t(710000 + 10 * j + e);
}

struct KitJunction {
    int64_t node;      // OpenStreetMap node id
    int32_t x, y;      // map units
    int32_t cell;      // level-1 cell of its links
    int32_t item;      // layer-9 item in the level-2 cell
    int32_t entryLink; // link number in the cell
    std::vector<int32_t> exitLinks;
    std::vector<uint32_t> exitIds; // the pictures' ids of the exits, in their order
    std::u16string name;
};

struct JunctionPictures {
    std::vector<KitJunction> junctions;
    KitPictureIndex index; // screens {1, 800, 480}, kinds day 0 and night 1
    std::string json;      // the junctions' geometry for the drawing
};

// Chooses the junctions near (x, y) and writes their fields into the compiled kind-5 units.
JunctionPictures AddJunctionPictures(const RoadInput& input, CompiledRoads* roads, int32_t x,
                                     int32_t y);

// Pictured junctions of a drawn network: the entry link's sign value for its travel direction
// is the key (the other direction keeps 0), every exit link's road word its id, and the picture
// record's group word the picture code. Each gets a small day and night picture (RGB565, zlib).
struct KitPicturedJunction {
    int32_t cell = 0, entryLink = 0;
    int32_t entryDirection = 0;                     // 0: from the link's start node to its end node
    std::vector<std::pair<int32_t, int32_t>> exits; // cell, link
    uint32_t groupWord = 0;                         // 0: the kit's own
    std::u16string caption;                         // empty: a picture without a name
};
// Exit ids of drawn junction j: 720000 + 10 j + e.
constexpr uint32_t KitDrawnExitId(int32_t j, int32_t e) {
    return uint32_t(720000 + 10 * j + e);
}
struct KitPicturedCard {
    KitPictureIndex index;
    std::vector<KitPicture> pictures;
};
KitPicturedCard AddPicturedJunctions(CompiledRoads* roads,
                                     const std::vector<KitPicturedJunction>& junctions);
// The compiled link that joins two consecutive nodes of the extract: its cell, its number and
// the direction from a to b; false when none.
bool FindCompiledLink(const CompiledRoads& roads, int64_t a, int64_t b, int32_t* cell,
                      int32_t* link, int32_t* direction);

// Card kit: the POI layer (role 2, "NAVIPOI.PXD") from an OpenStreetMap extract. Tagged nodes
// and closed ways (at the centroid of their ring) of the kinds below; the first rule that
// matches decides, amenity before tourism, shop, leisure and highway:
//   amenity  restaurant 1101, fast_food 1105, cafe 1106, bar/pub 1108, fuel 1920, parking 1921,
//            hospital 1701, clinic/doctors 1702, pharmacy 1703, police 1801, post_office 1806,
//            bank 2101, school 1511, kindergarten 1513, library 1509, place_of_worship 1605,
//            toilets 2407, theatre/cinema 1504
//   tourism  hotel/guest_house/hostel 1201, museum 1506, attraction/viewpoint 1601
//   shop     car 1922, car_repair 1923, supermarket/convenience 1403
//   leisure  park 1602
//   highway  bus_stop 1919
// Multipolygon relations are not read. Names are synthetic, GB 2312 Chinese of at most 31
// characters (the objects' own names are not kept): a China brand of the name-suggestion-index
// for the object's category (brands/brands_cn.tsv), by a stable hash of the object, with a
// district or road stem and 店 (加油站, 支行 for fuel and banks); others that stem and the kind's
// word (朝阳加油站); bus stops the nearest named road and 站. The stem: the name of the
// district that holds the point (counties before cities, else the nearest county's centre)
// without its last character, or the nearest named road's name without its class suffix. Each
// POI's letter key comes from the system's pinyin initials (tools/searchkit/poi_names.h).
// tools/cardcheck/poicheck.py holds its own copy of these rules; change both.
#pragma once

#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/render_units.h"
#include "tools/osmkit/road_compiler.h"

#include <map>
#include <string>
#include <vector>

struct PoiLayer {
    std::vector<KitPoi> pois;          // nodes in id order, then ways in id order
    std::vector<std::string> osmIds;   // "n123", "w45" beside each POI
    std::vector<KitCell> cells;        // the layer file's cells (KitPoiCells)
    std::map<uint32_t, int32_t> count; // POIs per kind code
    int32_t fromWays = 0;
};

// What the names are made of: brands by OSM tag, the card's districts and the card's road
// names by OpenStreetMap name (any may be empty).
struct PoiNaming {
    std::map<std::string, std::vector<std::u16string>> brands;
    std::vector<KitDistrict> districts;
    std::map<std::string, std::u16string> roadNames;
};

// The kind code of an object's tags, 0 for none.
uint32_t PoiKindOfTags(const std::map<std::string, std::string>& tags);
// The extract's POIs (longitudes moved by the input's move, as the roads').
PoiLayer CompilePois(const RoadInput& input, const PoiNaming& naming = PoiNaming{});
// The box of a district's outline (its ring 0). A point outside it is inside no ring: beyond the
// ring's rows no edge crosses the point's row, right of its columns no crossing lies right of
// the point, and left of them every crossing does, an even count for a closed ring.
struct KitRingBox {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Excludes(KitPoint p) const { return p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1; }
};
// Each district's outline boxes: with them the two below test a point only against the
// outlines whose box holds it (the same answers; each POI and named road tested every ring).
using KitDistrictBoxes = std::vector<std::vector<KitRingBox>>;
KitDistrictBoxes KitBoxesOf(const std::vector<KitDistrict>& districts);
// The county (level 3) whose outline holds the point, 0 for none.
uint32_t KitCountyHolding(const std::vector<KitDistrict>& districts, KitPoint point,
                          const KitDistrictBoxes* boxes = nullptr);
// The district a point lies in (counties first, then cities, then the province), else the
// county (or any district) whose centre is nearest; 0 without districts.
uint32_t PoiDistrictAt(const std::vector<KitDistrict>& districts, KitPoint point,
                       const KitDistrictBoxes* boxes = nullptr);

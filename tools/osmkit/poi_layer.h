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
// Names are the objects' own (UTF-16). Multipolygon relations are not read.
// tools/cardcheck/poicheck.py holds its own copy of these rules; change both.
#pragma once

#include "tools/mapkit/render_units.h"
#include "tools/osmkit/road_compiler.h"

#include <map>
#include <string>
#include <vector>

struct PoiLayer {
    std::vector<KitPoi> pois;          // nodes in id order, then ways in id order
    std::vector<KitCell> cells;        // the layer file's cells (KitPoiCells)
    std::map<uint32_t, int32_t> count; // POIs per kind code
    int32_t fromWays = 0;
    std::string tsv; // "code<TAB>x<TAB>y<TAB>osm type+id<TAB>name" lines (UTF-8)
};

// The kind code of an object's tags, 0 for none.
uint32_t PoiKindOfTags(const std::map<std::string, std::string>& tags);
// The extract's POIs (longitudes moved by the input's move, as the roads').
PoiLayer CompilePois(const RoadInput& input);

// road_probe CARD: answers road queries on a card's map for outside checks, one per input
// line: "snap X Y" -> "RC CELL LINK" (SnapPointToLink at level 1, the planner's radius);
// "side X Y N X0 Y0 ... " -> the SideOfPolyline code.
#include "app/navcontext.h"
#include "mapdb/corridor.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_search.h"
#include "port/win_file.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD < queries\n", argv[0]);
        return 2;
    }
    if (port::MountCard(argv[1]) != 1) {
        std::fprintf(stderr, "road_probe: cannot mount %s\n", argv[1]);
        return 1;
    }
    const uint32_t bytes = 7u << 20;
    std::vector<uint8_t> memory(bytes + 16, 0);
    NavContext nav{};
    std::snprintf(nav.programFolder, sizeof nav.programFolder, "%s", port::kDefaultProgramFolder);
    nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(memory.data()) + 15) & ~uintptr_t(15));
    nav.mapInstanceSize = bytes;
    if (InitMapDatabase(&nav) != 0) {
        std::fprintf(stderr, "road_probe: no map database\n");
        return 1;
    }
    InstallRoadCellHooks(&nav);
    if (nav.mapInstance->openResult != 0) {
        std::fprintf(stderr, "road_probe: the map of %s does not open (%u)\n", argv[1],
                     nav.mapInstance->openResult);
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        int32_t x = 0, y = 0;
        in >> what >> x >> y;
        if (what == "snap") {
            int16_t link = -1;
            int32_t cell = -1;
            int32_t rc = SnapPointToLink(1, x, y, 175000, &link, &cell);
            std::printf("%d %d %d\n", rc, cell, link);
        } else if (what == "side") {
            int32_t n = 0;
            in >> n;
            std::vector<GeoPoint> points(size_t(n > 0 ? n : 0));
            for (GeoPoint& p : points)
                in >> p.x >> p.y;
            std::printf("%d\n", SideOfPolyline(x, y, n, points.data()));
        } else {
            std::printf("?\n");
        }
    }
    FreeMapDatabase();
    return 0;
}

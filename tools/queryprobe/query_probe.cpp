// query_probe CARD: the screens' questions about roads and places near a point on a card's
// map, for the outside check (tools/cardcheck/querycheck.py), one answer line per input line:
//   "roads X Y METRES MAX" -> "N RADIUS LIMIT CELL LINE DISTANCE ..." (FindRoadsNearPoint; the
//   radius and the early-return limit in map units as the query takes them);
//   "place X Y METRES" -> "RC DISTANCE UX UY NAME" (FindNearestPointName; the name as hex UTF-16
//   units, "-" for none; UX, UY the map units per 1,024 m the box is measured with).
#include "core/navcontext.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "render/overlay/road_queries.h"
#include "render/view/map_view.h"
#include "tools/probekit/probe_card.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD < queries\n", argv[0]);
        return 2;
    }
    probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "query_probe", argv[1])) return 1;
    NavContext& nav = probe.nav;
    // The map view installs the render layer's record sizes, without which a walk through a
    // unit's road lines stops after the first.
    std::vector<uint8_t> view(MapViewMemorySize() + 16, 0);
    nav.mapDraw = probekit::Aligned16<MapDrawContext>(view);
    g_NavContext = &nav;
    if (!probekit::ProbeMapOpened(&probe, "query_probe", argv[1], InitMapDatabase(&nav) == 0))
        return 1;
    if (MapViewInit(&nav) != 0) {
        std::fprintf(stderr, "query_probe: the map view does not start\n");
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        int32_t x = 0, y = 0, metres = 0;
        in >> what >> x >> y >> metres;
        double mx = 0, my = 0;
        MetresPerUnit(x, y, &mx, &my);
        if (what == "roads") {
            int32_t max = 0;
            in >> max;
            std::vector<RoadHit> hits(size_t(max > 0 ? max : 1));
            int32_t n = FindRoadsNearPoint(x, y, metres, hits.data(), max);
            std::printf("%d %d %.3f", n, my > 0 ? int32_t(metres / my) : 0, my > 0 ? 5.0 / my : 0);
            for (int32_t i = 0; i < n; ++i)
                std::printf(" %u %u %d", hits[size_t(i)].cellId, hits[size_t(i)].lineId,
                            hits[size_t(i)].distance);
            std::printf("\n");
        } else if (what == "place") {
            char16_t name[64] = {};
            int32_t distance = 0;
            int32_t rc = FindNearestPointName(x, y, metres, 64, name, &distance);
            std::printf("%d %d %d %d ", rc, distance, mx > 0 ? int32_t(1024 / mx) : 0,
                        my > 0 ? int32_t(1024 / my) : 0);
            if (name[0] == 0) std::printf("-");
            for (int32_t i = 0; i < 64 && name[i] != 0; ++i)
                std::printf("%04x", unsigned(name[i]));
            std::printf("\n");
        } else {
            std::printf("?\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

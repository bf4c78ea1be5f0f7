// districtquery CARD: the district directory's answers on a card, one line of standard input at
// a time: "P x y" prints the code of the district FindDistrictAtPoint finds there (-1 none), "B
// code" the box GetDistrictBounds gives ("x0 y0 x1 y1", or "none"). The outside truth
// (tools/cardcheck/districtcheck.py) asks it.
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "search/district_directory.h"
#include "tools/probekit/probe_card.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD < queries\n", argv[0]);
        return 2;
    }
    probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "districtquery", argv[1])) return 1;
    g_NavContext = &probe.nav;
    if (!probekit::ProbeMapOpened(&probe, "districtquery", argv[1],
                                  InitMapDatabase(&probe.nav) == 0))
        return 1;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "P") {
            int32_t x = 0, y = 0, code = -1;
            in >> x >> y;
            const int32_t rc = FindDistrictAtPoint(x, y, &code);
            std::printf("%d\n", rc == 0 ? code : -1000 - rc);
        } else if (what == "B") {
            int32_t code = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            in >> code;
            if (GetDistrictBounds(code, &x0, &y0, &x1, &y1) == 0)
                std::printf("%d %d %d %d\n", x0, y0, x1, y1);
            else
                std::printf("none\n");
        } else {
            std::printf("?\n");
        }
    }
    return 0;
}

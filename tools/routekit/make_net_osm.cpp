// make_net_osm FIXTURE OUT.osm: writes a letter-grid road network (net_fixture.h) as
// OpenStreetMap XML for make_osm_map, and prints its letters with their node ids and map
// coordinates ("A 1 419475240 169707600"), the letter manifest.
#include "tools/routekit/net_fixture.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_net_osm FIXTURE OUT.osm\n");
        return 2;
    }
    NetFixture fixture;
    std::string error;
    if (!LoadNetFixture(argv[1], &fixture, &error)) {
        std::fprintf(stderr, "make_net_osm: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2]);
    out << NetFixtureOsmXml(fixture);
    if (!out) {
        std::fprintf(stderr, "make_net_osm: cannot write %s\n", argv[2]);
        return 1;
    }
    for (const auto& [letter, node] : fixture.nodes) {
        int32_t x, y;
        NetNodeUnits(fixture, letter, &x, &y);
        std::printf("%c %lld %d %d\n", letter, static_cast<long long>(node.id), x, y);
    }
    return 0;
}

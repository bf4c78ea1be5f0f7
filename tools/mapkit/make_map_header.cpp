// make_map_header CARD: writes the map data set's directory header (no layer files yet).
#include "tools/mapkit/map_header.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD\n", argv[0]);
        return 2;
    }
    if (WriteMapHeaderFile(argv[1], MapHeaderSpec{}) != 0) {
        std::fprintf(stderr, "make_map_header: cannot write %s/NAVIMAP.PXD\n", argv[1]);
        return 1;
    }
    return 0;
}

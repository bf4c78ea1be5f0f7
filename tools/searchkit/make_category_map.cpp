// make_category_map CARD: writes the sample category map file into the card folder.
#include <cstdio>

#include "tools/searchkit/category_map_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_category_map CARD\n");
        return 2;
    }
    if (!WriteSampleCategoryMap(argv[1])) {
        std::fprintf(stderr, "make_category_map: cannot write %s/NAVICS.DLL\n", argv[1]);
        return 1;
    }
    return 0;
}

// make_table PATH: writes a small keyed table PATH.CDX / PATH.CDT with the card kit's writer.
#include <cstdio>

#include "tools/tablekit/table_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_table PATH\n");
        return 2;
    }
    std::vector<KitRecord> records = {
        {1, 1, 100, "alpha"}, {1, 2, 200, "beta"},    {1, 7, 300, ""},     {2, 0, 400, "gamma"},
        {3, 5, 500, "delta"}, {3, 9, 600, "epsilon"}, {9, 9, 700, "zeta"},
    };
    KitTableLayout layout;
    if (!WriteKitTable(argv[1], records, &layout)) {
        std::fprintf(stderr, "make_table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

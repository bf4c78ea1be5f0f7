// make_symbols CARD: writes the sample picture-symbol file into the card folder.
#include <cstdio>

#include "tools/symkit/symkit.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_symbols CARD\n");
        return SKINKIT_BAD_ARGUMENT;
    }
    int result = WriteSampleSymbolFile(argv[1]);
    if (result != SKINKIT_OK)
        std::fprintf(stderr, "make_symbols: cannot write %s/peltrinopicsymbol.dll\n", argv[1]);
    return result;
}

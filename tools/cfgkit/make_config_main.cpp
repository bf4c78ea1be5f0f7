// make_config CARD [SCHEME]: writes the sample configuration of an 800 x 480 unit into
// CARD/NaviResFile/NaviConfig.dll and, with SCHEME, the scheme text beside the card's scheme
// library stand-in.
#include "tools/cfgkit/cfgkit.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CARD [SCHEME]\n", argv[0]);
        return 2;
    }
    int r = WriteSampleCardConfig(argv[1]);
    if (r == CFGKIT_OK && argc > 2) r = WriteSchemeTextFile(argv[1], argv[2]);
    if (r != CFGKIT_OK) {
        std::fprintf(stderr, "%s: cannot write the configuration (%d)\n", argv[0], r);
        return 1;
    }
    return 0;
}

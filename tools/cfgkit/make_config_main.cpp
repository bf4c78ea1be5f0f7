// make_config CARD [SCHEME] [--portrait]: writes the sample configuration of an 800 x 480 unit
// (480 x 800 with --portrait) into CARD/NaviResFile/NaviConfig.dll and, with SCHEME, the
// scheme text beside the card's scheme library stand-in.
#include "tools/cfgkit/cfgkit.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* card = nullptr;
    const char* scheme = nullptr;
    bool portrait = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--portrait") == 0)
            portrait = true;
        else if (!card)
            card = argv[i];
        else if (!scheme)
            scheme = argv[i];
    }
    if (!card) {
        std::fprintf(stderr, "usage: %s CARD [SCHEME] [--portrait]\n", argv[0]);
        return 2;
    }
    int r = WriteSampleCardConfig(card, portrait);
    if (r == CFGKIT_OK && scheme) r = WriteSchemeTextFile(card, scheme);
    if (r != CFGKIT_OK) {
        std::fprintf(stderr, "%s: cannot write the configuration (%d)\n", argv[0], r);
        return 1;
    }
    return 0;
}

// make_skin CARD [landscape|portrait] [DESCRIPTION]: draws the sample skin into
// CARD/NaviResFile; the coordinate file follows the orientation (landscape by default).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/skinkit/skinkit.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CARD [landscape|portrait] [DESCRIPTION]\n", argv[0]);
        return 2;
    }
    uint32_t variant = argc > 2 && std::string(argv[2]) == "portrait" ? 2 : 1;
    std::string description = argc > 3 ? argv[3] : NAVI_SAMPLE_SKIN;
    std::ifstream in(description);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], description.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    int r = BuildSkinFromDescription(text.str(), argv[1], variant);
    if (r != SKINKIT_OK) {
        std::fprintf(stderr, "%s: cannot build the skin (%d)\n", argv[0], r);
        return 1;
    }
    return 0;
}

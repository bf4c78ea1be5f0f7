// make_params CARD: the sample card's parameter folder with the user's own data.
#include "tools/paramkit/paramkit.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_params CARD\n");
        return 2;
    }
    std::string folder = std::string(argv[1]) + "/NaviParamsFile/";
    (void)folder;
    return 0;
}

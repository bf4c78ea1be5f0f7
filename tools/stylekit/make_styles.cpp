// make_styles CARD: writes the sample card's symbol and render files.
#include "tools/stylekit/stylekit.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD\n", argv[0]);
        return 2;
    }
    std::string problem = WriteStyleFiles(argv[1], SampleStyle());
    if (!problem.empty()) {
        std::fprintf(stderr, "make_styles: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}

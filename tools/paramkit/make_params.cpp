// make_params CARD [--older]: the sample card's user files (--older: the same data in the
// older layouts the system takes over).
#include "tools/paramkit/sample_params.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2 || (argc > 2 && std::strcmp(argv[2], "--older") != 0)) {
        std::fprintf(stderr, "usage: make_params CARD [--older]\n");
        return 2;
    }
    if (!paramkit::WriteSampleParams(argv[1], argc > 2)) {
        std::fprintf(stderr, "make_params: cannot write the parameter files in %s\n", argv[1]);
        return 1;
    }
    return 0;
}

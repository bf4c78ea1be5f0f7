// make_3d_config CARD [--es1 | --rgba | --reinit | --blocked]: writes the sample 3D
// configuration (or one variant) into CARD/Navi3DCfg.dll.
// make_3d_config --damaged NAME FILE: writes a damaged copy (names: --damaged list).
#include "tools/cfgkit/navi3d_config.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// The first argument picks the mode: --damaged, or else a card folder followed by options. The
// exit code is 0 on success, 1 when the file could not be written and 2 for wrong arguments.
int main(int argc, char** argv) {
    const char* usage = "usage: %s CARD [--es1|--rgba|--reinit|--blocked] | --damaged NAME FILE\n";
    if (argc >= 3 && std::strcmp(argv[1], "--damaged") == 0) {
        // Tested before the argument count below, since "list" needs no FILE.
        if (std::strcmp(argv[2], "list") == 0) {
            for (const std::string& n : DamagedNavi3DConfigNames())
                std::printf("%s\n", n.c_str());
            return 0;
        }
        const std::vector<uint8_t> bytes =
            argc == 4 ? DamagedNavi3DConfig(argv[2]) : std::vector<uint8_t>();
        // Empty bytes stand for both a wrong argument count and an unknown name, and no file is
        // created for either.
        if (bytes.empty()) {
            std::fprintf(stderr, usage, argv[0]);
            return 2;
        }
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed open or write leaves the stream in a failed state, so this one test after the
        // flush covers both.
        return out.flush() ? 0 : 1;
    }
    // Keeps an option typed first from being taken for a folder name.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    int variant = NAVI3D_SAMPLE;
    // Variants do not combine: the last option given wins.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--es1") == 0)
            variant = NAVI3D_ES1;
        else if (std::strcmp(argv[i], "--rgba") == 0)
            variant = NAVI3D_RGBA;
        else if (std::strcmp(argv[i], "--reinit") == 0)
            variant = NAVI3D_REINIT;
        else if (std::strcmp(argv[i], "--blocked") == 0)
            variant = NAVI3D_BLOCKED;
        else {
            std::fprintf(stderr, usage, argv[0]);
            return 2;
        }
    }
    const std::string path = std::string(argv[1]) + "/Navi3DCfg.dll";
    if (!WriteNavi3DConfig(path, Navi3DConfigVariant(variant))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
        return 1;
    }
    return 0;
}

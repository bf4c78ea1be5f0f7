// make_picture_file LIST OUT [SCRAMBLE]: packs pictures into a picture file "RUDIDOV<set>.PXD".
// LIST has one picture a line: "id method width height colour file" (colour as hex, method 0
// for raw RGB565 pixels, which are zlib-packed here, 1 for JPEG bytes stored as they are);
// files are named relative to LIST's folder.
#include "tools/mapkit/picture_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s LIST OUT.PXD [SCRAMBLE]\n", argv[0]);
        return 2;
    }
    std::string list = argv[1];
    std::string folder =
        list.find('/') == std::string::npos ? "." : list.substr(0, list.rfind('/'));
    uint32_t scramble = argc == 4 ? uint32_t(std::strtoul(argv[3], nullptr, 0)) : 0;
    std::ifstream in(list);
    if (!in) {
        std::fprintf(stderr, "make_picture_file: cannot read %s\n", list.c_str());
        return 1;
    }
    std::vector<KitPicture> pictures;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        KitPicture p;
        int method = 0, width = 0, height = 0;
        std::string colour, file;
        if (!(fields >> p.id >> method >> width >> height >> colour >> file) || p.id < 1 ||
            width < 1 || height < 1 || width > 32767 || height > 32767) {
            std::fprintf(stderr, "make_picture_file: %s:%d: bad line\n", list.c_str(), lineNo);
            return 1;
        }
        std::ifstream data(folder + "/" + file, std::ios::binary);
        if (!data) {
            std::fprintf(stderr, "make_picture_file: cannot read %s\n", file.c_str());
            return 1;
        }
        p.data.assign(std::istreambuf_iterator<char>(data), std::istreambuf_iterator<char>());
        p.method = uint8_t(method);
        p.width = int16_t(width);
        p.height = int16_t(height);
        p.colour = uint32_t(std::strtoul(colour.c_str(), nullptr, 16));
        if (method == 0 && p.data.size() != size_t(width) * size_t(height) * 2) {
            std::fprintf(stderr, "make_picture_file: %s is not %dx%d RGB565 pixels\n", file.c_str(),
                         width, height);
            return 1;
        }
        pictures.push_back(std::move(p));
    }
    if (WriteFileBytes(argv[2], BuildPictureFile(pictures, scramble)) != 0) {
        std::fprintf(stderr, "make_picture_file: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(stderr, "make_picture_file: %zu pictures in %s\n", pictures.size(), argv[2]);
    return 0;
}

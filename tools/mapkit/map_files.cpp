// Writing the kit's files, apart from the builders: a program that only builds bytes (and
// writes them its own way) does not take these.
#include "tools/mapkit/map_writer.h"

#include <cstdio>

int WriteFileBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return -1;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

int WriteMapSet(const std::string& folder, const KitMapSpec& spec,
                const std::vector<KitMapFile>& files) {
    if (WriteFileBytes(folder + "/NAVIMAP.PXD", BuildNavimap(spec, files)) != 0) return -1;
    for (const KitMapFile& f : files)
        if (WriteFileBytes(folder + "/" + f.name, f.bytes) != 0) return -1;
    return 0;
}

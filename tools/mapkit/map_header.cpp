/*
 * Lays out a directory header in a 2,048-byte buffer, zeroed first so that unset fields read as
 * none, and writes it as a card's NAVIMAP.PXD.
 */
#include "tools/mapkit/map_header.h"
#include "platform/le_bytes.h"

#include <cstdio>
#include <cstring>

void BuildMapHeader(const MapHeaderSpec& spec, uint8_t out[2048]) {
    std::memset(out, 0, 2048);
    // At most 31 bytes, so the byte at 223 stays zero and ends the text.
    std::memcpy(out + 192, spec.edition.data(),
                spec.edition.size() < 31 ? spec.edition.size() : 31);
    out[322] = static_cast<uint8_t>(spec.codingMethod);
    out[328] = 3; // format byte
    PutLe32(out + 352, static_cast<uint32_t>(spec.defaultX));
    PutLe32(out + 356, static_cast<uint32_t>(spec.defaultY));
    // 366: no directory entries; 1920..2039: no role slots; 2040/2044: no check block.
}

int WriteMapHeaderFile(const char* cardFolder, const MapHeaderSpec& spec) {
    uint8_t header[2048];
    BuildMapHeader(spec, header);
    std::string path = std::string(cardFolder) + "/NAVIMAP.PXD";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    // fclose comes first in the test so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

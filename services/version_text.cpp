/*
 * Picks seven version bytes out of the map data's description, widens them from GBK and appends
 * the service pack text, cutting the result to the caller's capacity.
 */
#include "services/version_text.h"

#include "core/config.h"
#include "mapdb/map_instance.h"
#include "platform/textenc.h"

#include <cstring>
#include <initializer_list>

void GetMapDataVersion(uint8_t out[7]) {
    const char* info = nullptr;
    if (out == nullptr || GetMapDataInfo(&info) != 0 || info == nullptr) return;
    std::memcpy(out, info, 3);
    std::memcpy(out + 3, info + 7, 4);
}

char16_t* VersionText(char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return out;
    // The eighth byte stays zero as terminator; without map data the whole array does, leaving
    // only the suffix.
    uint8_t narrow[8] = {};
    GetMapDataVersion(narrow);
    char16_t wide[16] = {};
    GbkToUnicode(reinterpret_cast<const char*>(narrow), wide);
    const char16_t* suffix = ServicePackText();
    int32_t n = 0;
    for (const char16_t* part : {static_cast<const char16_t*>(wide), suffix})
        for (int32_t i = 0; part[i] != 0 && n + 1 < capacity; ++i)
            out[n++] = part[i];
    out[n] = 0;
    return out;
}

#include "hmi/place_descriptions.h"

#include "core/gps_fix.h"
#include "core/mainsettings.h"
#include "locate/gps/fix_handler.h"
#include "mapdb/geom_int.h"
#include "search/district_directory.h"

#include <cstring>

namespace {

struct DistrictPathCache {
    int32_t x = -1, y = -1, code = -1, levels = 0;
    char16_t names[3][DISTRICT_PATH_NAME_CHARS] = {};
};
DistrictPathCache s_Cache;

// Districts directly below these have no province above them.
bool IsSpecialCode(uint32_t code) {
    return code == 10000 || code == 20000 || code == 30000 || code == 40000 || code == 852000 ||
           code == 853000;
}

void Copy(char16_t* to, const char16_t* from) {
    if (to == nullptr) return;
    int32_t i = 0;
    for (; from != nullptr && i + 1 < DISTRICT_PATH_NAME_CHARS && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}

int32_t FromCache(char16_t* province, char16_t* city, char16_t* district, int32_t* levels) {
    Copy(province, s_Cache.names[0]);
    Copy(city, s_Cache.names[1]);
    Copy(district, s_Cache.names[2]);
    if (levels != nullptr) *levels = s_Cache.levels;
    return s_Cache.code;
}

} // namespace

int32_t DistrictPathAtPoint(int32_t x, int32_t y, char16_t* province, char16_t* city,
                            char16_t* district, int32_t* levels) {
    if (s_Cache.x != -1 && s_Cache.y != -1 && s_Cache.code != -1 &&
        int32_t(DistanceMetres(s_Cache.x, s_Cache.y, x, y)) <= DISTRICT_PATH_CACHE_METRES)
        return FromCache(province, city, district, levels);
    int32_t code = -1;
    FindDistrictAtPoint(x, y, &code);
    const int32_t before = s_Cache.code;
    s_Cache.x = x;
    s_Cache.y = y;
    s_Cache.code = code;
    if (code != -1 && code == before) return FromCache(province, city, district, levels);
    std::memset(s_Cache.names, 0, sizeof s_Cache.names);
    s_Cache.levels = 0;
    SearchListItem item;
    if (code == -1 || GetDistrictRecord(code, &item) != 0) {
        FromCache(province, city, district, levels);
        return -1;
    }
    Copy(s_Cache.names[2], item.name);
    s_Cache.levels = 1;
    SearchListItem parent;
    if (GetDistrictRecord(int32_t(item.parentCode), &parent) == 0) {
        Copy(s_Cache.names[1], parent.name);
        s_Cache.levels = 2;
        SearchListItem grand;
        if (IsSpecialCode(parent.code)) {
            s_Cache.levels = 3;
        } else if (GetDistrictRecord(int32_t(parent.parentCode), &grand) == 0) {
            Copy(s_Cache.names[0], grand.name);
            s_Cache.levels = 3;
        }
    }
    return FromCache(province, city, district, levels);
}

int32_t DescribeGpsPosition() {
    const GpsFix& fix = g_CurrentGpsFix;
    if ((fix.flags & GPS_FLAGS_SOURCE) == 0 || fix.satellites < 3 || g_MainSettings == nullptr ||
        g_MainSettings->GpsFixState != 0)
        return -1;
    char16_t names[3][DISTRICT_PATH_NAME_CHARS];
    int32_t levels = 0;
    return DistrictPathAtPoint(fix.lon, fix.lat, names[0], names[1], names[2], &levels);
}

void ResetDistrictPathCache() {
    s_Cache = DistrictPathCache{};
}

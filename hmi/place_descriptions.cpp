/*
 * Puts a map point into words: the district, city and province around it, or the nearest POI, road
 * or place label. DistrictPathAtPoint climbs from district to parent to grandparent and remembers
 * the last answer, while DistrictNamesAtPoint makes the same climb afresh on each call.
 * DescribePosition weighs the nearest POI against the result of DescribeNearestPlace, which itself
 * weighs a road against a place label. Apart from the cached path, the lookups go through the
 * replaceable table g_PlaceDescriptionLinks. The cache and some results live in static storage
 * without a lock, so calls must not overlap between threads.
 */
#include "hmi/place_descriptions.h"

#include "core/gps_fix.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/screens/map/road_shields.h"
#include "locate/gps/fix_handler.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "render/overlay/road_queries.h"
#include "search/district_directory.h"
#include "search/index/poi_search.h"
#include "search/nearby_search.h"

#include <cmath>
#include <cstring>

namespace {

// The last district answer and the point it was looked up for. The names run from province (0)
// through city (1) to district (2); -1 in x, y or code means there is nothing to reuse.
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

// Copies a name cut to DISTRICT_PATH_NAME_CHARS - 1 units plus the 0. A null target is skipped,
// which lets callers leave out names they don't want; a null source gives an empty name.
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
    // The stored point moves only when a lookup is made, so small steps add up until the limit is
    // passed and the district is looked up again. After a lookup that found no district the code
    // is -1, and the next call searches again.
    if (s_Cache.x != -1 && s_Cache.y != -1 && s_Cache.code != -1 &&
        int32_t(DistanceMetres(s_Cache.x, s_Cache.y, x, y)) <= DISTRICT_PATH_CACHE_METRES)
        return FromCache(province, city, district, levels);
    int32_t code = -1;
    FindDistrictAtPoint(x, y, &code);
    const int32_t before = s_Cache.code;
    s_Cache.x = x;
    s_Cache.y = y;
    s_Cache.code = code;
    // Still the same district: the names stay valid and only the stored point has moved, which
    // saves the record lookups.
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
        // Such a parent goes into the city name and the province stays empty, yet the levels count
        // as 3. With parent 10000 the result is district, the name of 10000, and no province.
        if (IsSpecialCode(parent.code)) {
            s_Cache.levels = 3;
        } else if (GetDistrictRecord(int32_t(parent.parentCode), &grand) == 0) {
            Copy(s_Cache.names[0], grand.name);
            s_Cache.levels = 3;
        }
    }
    return FromCache(province, city, district, levels);
}

// Needs a fix with a source flag, at least 3 satellites and GpsFixState 0, otherwise -1. The names
// are dropped here and only the code is returned, but the lookup leaves the cache filled for later
// calls near this position.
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

namespace {

int32_t RoadNumberOfName(int32_t x, int32_t y, const char16_t* name, char* number, int32_t size) {
    int32_t link = 0, cell = 0;
    uint16_t from = 0, to = 0;
    if (FindNamedRoadNear(1, x, y, PLACE_ROAD_LINK_RADIUS_METRES, name, &link, &cell, &from, &to) !=
            0 ||
        cell <= 0 || link <= 0)
        return -1;
    // The size is passed by address from this function's own copy, so the caller's value does not
    // change. A result of 0 means the number was found.
    return GetRoadNumber(cell, link, number, &size);
}

// The road line nearest the point within the tolerance (pixels of the drawn map) and its name,
// empty for a nameless line: a nameless road under the point names no road, even with a named
// one farther off.
int32_t NearestRoadLineName(int32_t x, int32_t y, int32_t tolerance, char16_t* name40,
                            int32_t* distance) {
    // 40 is a byte count: the name holds 20 units, the same 20 that is passed to RoadLineNameById.
    std::memset(name40, 0, 40);
    *distance = PLACE_NO_ROAD;
    int32_t cell = 0, line = 0, d = PLACE_NO_ROAD;
    if (FindNearestRoadLine(x, y, tolerance, &cell, &line, &d) != 0) return 0;
    *distance = d;
    RoadLineNameById(cell, line, name40, 20);
    return 1;
}

int32_t Length(const char16_t* s) {
    int32_t n = 0;
    while (s != nullptr && s[n] != 0)
        ++n;
    return n;
}

// Copies at most chars - 1 characters and the 0.
void CopyCut(char16_t* to, int32_t chars, const char16_t* from) {
    int32_t i = 0;
    for (; from != nullptr && i + 1 < chars && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// The message table's "...附近" (the same before the table is loaded).
void NearText(char16_t* text, int32_t chars) {
    CopyCut(text, chars, g_MsgNearSuffix[0] != 0 ? g_MsgNearSuffix : u"...附近");
}

} // namespace

const PlaceDescriptionLinks g_DefaultPlaceDescriptionLinks = {
    NearbyPoiSearch,      NearestRoadLineName, RoadNumberOfName,
    FindNearestPointName, GetDistrictRecord,   FindDistrictAtPoint};
// The working copy that the functions below call through; the default table stays constant, so an
// entry replaced here can be put back from it.
PlaceDescriptionLinks g_PlaceDescriptionLinks = g_DefaultPlaceDescriptionLinks;

// On entry *distance is the range to search, on success the distance of the POI found. On failure
// it is left alone, and text holds the "near" wording with -1 returned.
int32_t FindNearestPoiName(int32_t x, int32_t y, char16_t* text, int32_t* distance) {
    std::memset(text, 0, sizeof(char16_t) * PLACE_TEXT_CHARS);
    static SearchResultRecord found[3];
    std::memset(found, 0, sizeof found);
    // The search radius is about 0.704 of the range: 1000 gives 704.
    const int32_t radius = int32_t(*distance * 0.7042253521126761);
    int32_t n = 3;
    if (g_PlaceDescriptionLinks.NearbyPoiSearch(x, y, radius, 0, nullptr, nullptr, 0, 1, &n,
                                                found) != 0)
        n = 0;
    if (n < 2) {
        NearText(text, PLACE_TEXT_CHARS);
        return -1;
    }
    const PoiResultFields nearest = ReadResultFields(found[0]);
    // The differences are taken as doubles, because two far-apart 32-bit coordinates could
    // overflow an integer subtraction. The result is a straight line in coordinate units (3 and 4
    // give 5), capped to fit 32 bits.
    const double dx = double(nearest.x) - x, dy = double(nearest.y) - y;
    const double d = std::sqrt(dx * dx + dy * dy);
    *distance = d < 2147483647.0 ? int32_t(d) : 0x7FFFFFFF;
    // Ends a name that fills its field, so that the copy stops there.
    found[0].name[31] = 0;
    CopyCut(text, PLACE_TEXT_CHARS, found[0].name);
    return 0;
}

// Picks the nearer of a named road and a place label and gives its distance. If there is neither,
// text gets the "near" wording, *distance is untouched and the result is -1.
int32_t DescribeNearestPlace(int32_t x, int32_t y, char16_t* text, int32_t textChars,
                             int32_t* distance) {
    const PlaceDescriptionLinks& l = g_PlaceDescriptionLinks;
    // The road: its name and route number as the bar joins them.
    char16_t name[20] = {}, road[ROAD_LABEL_CHARS] = {};
    int32_t dRoad = PLACE_NO_ROAD;
    if (l.FindRoadName(x, y, PLACE_ROAD_TOLERANCE, name, &dRoad) != 1 || name[0] == 0) {
        // A nameless line returns 1 and has already written its distance, so the distance is put
        // back to "no road" or it would compete below.
        dRoad = PLACE_NO_ROAD;
    } else {
        name[19] = 0;
        char raw[40] = {};
        char16_t number[40] = {};
        // Without a route number, number stays empty and the label is built from the name alone.
        if (l.RoadNumberOfName(x, y, name, raw, int32_t(sizeof raw)) == 0) {
            raw[sizeof raw - 1] = 0;
            MapTextToUnicode(raw, number);
            number[39] = 0;
        }
        FormatRoadNumberName(number, name, road, ROAD_LABEL_CHARS);
    }
    // The place label.
    char16_t place[PLACE_TEXT_CHARS + 1] = {};
    int32_t dPlace = PLACE_NOT_FOUND;
    const bool found =
        l.FindPlace(x, y, PLACE_SEARCH_RADIUS, PLACE_TEXT_CHARS, place, &dPlace) == 0;
    place[PLACE_TEXT_CHARS] = 0;
    if (!found) {
        if (dRoad == PLACE_NO_ROAD) {
            NearText(text, textChars);
            return -1;
        }
        // A POI always wins over a road with no place near it.
        CopyCut(text, textChars, road);
        *distance = dPlace;
        return 0;
    }
    // Only a strictly nearer place wins: place 30 against road 20 gives the road, and so does 20
    // against 20.
    if (dPlace < dRoad) {
        CopyCut(text, textChars, place);
        *distance = dPlace;
        return 0;
    }
    CopyCut(text, textChars, dRoad != PLACE_NO_ROAD ? road : place);
    *distance = dRoad;
    return 0;
}

// text must hold PLACE_TEXT_CHARS units. The POI name is written there first and replaced only if
// the road or place wins; if both searches fail, the "near" wording stays in it and -1 is
// returned.
int32_t DescribePosition(int32_t x, int32_t y, char16_t* text) {
    if (text == nullptr) return -1;
    int32_t dPoi = PLACE_POI_RANGE;
    const int32_t poi = FindNearestPoiName(x, y, text, &dPoi);
    char16_t place[256] = {};
    int32_t dPlace = PLACE_NOT_FOUND;
    const int32_t near = DescribeNearestPlace(x, y, place, 256, &dPlace);
    if (poi == 0 && near == 0) {
        // A tie keeps the POI: 50 against 30 takes the place, 30 against 30 does not.
        if (dPoi > dPlace) CopyCut(text, PLACE_TEXT_CHARS, place);
    } else if (near == 0) {
        CopyCut(text, PLACE_TEXT_CHARS, place);
    } else if (poi != 0) {
        return -1;
    }
    text[PLACE_TEXT_CHARS - 1] = 0;
    return 0;
}

// Returns a shortened name for top-level districts (parent code 0) and the full name for others.
// The pointer may lead into a static copy that the next call overwrites, so use or copy it first.
const char16_t* GetDistrictDisplayName(const SearchListItem* item) {
    static SearchListItem s_Shown;
    s_Shown = item != nullptr ? *item : SearchListItem{};
    s_Shown.name[31] = 0;
    if (s_Shown.parentCode != 0) return s_Shown.name;
    if (s_Shown.code == 150000) return u"内蒙古";
    if (s_Shown.code == 230000) return u"黑龙江";
    // Two characters are enough for the other top-level names, so "广东省" becomes "广东"; the two
    // names above need three and are given whole.
    if (Length(s_Shown.name) > 2) s_Shown.name[2] = 0;
    return s_Shown.name;
}

// Joins up to three names, highest level first. dest must hold maxChars + 2 units, since the
// shortened form is longer than the limit by one character.
char16_t* BuildDistrictText(char16_t* dest, int32_t maxChars, int32_t code) {
    if (dest == nullptr || maxChars < 1) return dest;
    // Three names of at most 31 characters each, built from the end.
    char16_t built[3 * 32 + 1] = {};
    int32_t total = 0, current = code;
    for (int32_t level = 0; level < 3; ++level) {
        SearchListItem item{};
        if (g_PlaceDescriptionLinks.GetDistrictRecord(current, &item) != 0) continue;
        const char16_t* name = GetDistrictDisplayName(&item);
        const int32_t n = Length(name);
        // Shifts the text built so far, with its 0, to make room for the higher level in front;
        // the ranges overlap, hence memmove.
        std::memmove(built + n, built, sizeof(char16_t) * size_t(total + 1));
        std::memcpy(built, name, sizeof(char16_t) * size_t(n));
        total += n;
        current = int32_t(item.parentCode);
        if (total > maxChars) {
            dest[0] = u'.';
            dest[1] = u'.';
            // Keeps the last maxChars - 1 characters behind the two dots: with a limit of 8 and 10
            // built, the copy starts at character 3 and takes 7. Higher levels would only add to
            // the part cut off, so the climb can stop here.
            CopyCut(dest + 2, maxChars, built + total - (maxChars - 1));
            return dest;
        }
    }
    CopyCut(dest, maxChars + 1, built);
    return dest;
}

// *levels works both ways: on entry -2 asks for the parent's code in place of the district's own,
// on return it tells how far the climb got. Names not reached are left as the caller had them, so
// empty the buffers first.
int32_t DistrictNamesAtPoint(int32_t x, int32_t y, char16_t* province, char16_t* city,
                             char16_t* district, int32_t* levels) {
    const PlaceDescriptionLinks& l = g_PlaceDescriptionLinks;
    // Read before the next line clears it, or the mode would be lost.
    const int32_t mode = levels != nullptr ? *levels : 0;
    if (levels != nullptr) *levels = 0;
    auto set = [&](int32_t n) {
        if (levels != nullptr) *levels = n;
    };
    int32_t code = -1;
    l.FindDistrictAtPoint(x, y, &code);
    SearchListItem item{};
    if (code == -1 || l.GetDistrictRecord(code, &item) != 0) return -1;
    Copy(district, item.name);
    set(1);
    // In this mode the climb ends before the parent's record is read: its code is returned and
    // city is not written.
    if (mode == -2 && IsSpecialCode(item.parentCode)) {
        set(2);
        return int32_t(item.parentCode);
    }
    SearchListItem parent{};
    if (l.GetDistrictRecord(int32_t(item.parentCode), &parent) != 0) return code;
    Copy(city, parent.name);
    set(2);
    // Counts as 3 levels although province is not written, as in the cached version.
    if (IsSpecialCode(parent.code)) {
        set(3);
        return code;
    }
    if (mode == -2) return int32_t(parent.code);
    SearchListItem grand{};
    if (l.GetDistrictRecord(int32_t(parent.parentCode), &grand) != 0) return code;
    Copy(province, grand.name);
    set(3);
    return code;
}

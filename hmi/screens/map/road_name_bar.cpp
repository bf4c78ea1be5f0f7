/*
 * Draws the bar that names the road at a map point, with the traffic ticker, the FM icon and the
 * district texts that go with it. DrawMapInfoPanel finds a link, composes its number and name into
 * g_RoadNameBarCache, adds the district in brackets where it fits, then picks a bar picture and
 * records its rectangle for IsInRoadNameBar. UpdateDistrictFmText follows the district of a moving
 * position, words the notice for entering a new one and sets g_CurrentCity, which decides the FM
 * icon of later draws. The two district texts have separate caches: s_Label for the bracketed
 * label, s_RoadNameBarNotice for the notice. Texts returned from them point into static storage
 * and change with later calls.
 */
#include "hmi/screens/map/road_name_bar.h"

#include "hmi/place_descriptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/map_geometry.h"
#include "hmi/map_view_control.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/road_shields.h"
#include "hmi/screens/services/fm_panel.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "params/updateinfo.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "render/overlay/road_queries.h"
#include "render3d/scene/composite.h"
#include "search/district_directory.h"
#include "services/traffic_snapshot.h"

RoadNameBarCache g_RoadNameBarCache;
BarRect g_RoadNameBarRect;
int32_t g_FmIconState;
int32_t g_CurrentCity = -1;
int32_t g_FmPanelCity = -1;
// Points into the records returned by GetFmFrequency and owns nothing; it is cleared when a new
// district is reached and set again only if a station is chosen there.
const uint8_t* g_DistrictFmStation;
char16_t g_TickerText[96];

namespace {
// The nearest named road line of the last drawn frame, with its name, and the road network's
// link of that name near the point (its number's source), 0, 0 when there is none: the drawn
// line's own ids are the map's, not the network's.
int32_t NearestRoadInView(int32_t x, int32_t y, int32_t tolerance, int32_t* cell, int32_t* link,
                          char16_t* name) {
    char16_t found[20] = {};
    int32_t distance = 0;
    if (FindNearestNamedRoad(x, y, tolerance, found, &distance) != 1 || found[0] == 0) return -1;
    // Copies all 20 characters, so the caller's buffer must hold at least 20; the last one is then
    // forced to zero.
    for (int32_t i = 0; i < 20; ++i)
        name[i] = found[i];
    name[19] = 0;
    *cell = *link = 0;
    int32_t l = 0, c = 0;
    uint16_t from = 0, to = 0;
    if (FindNamedRoadNear(1, x, y, NAMED_LINK_RADIUS_METRES, name, &l, &c, &from, &to) == 0 &&
        c > 0 && l > 0) {
        *cell = c;
        *link = l;
    }
    // Success means a name was found, even when no network link matched. In that case cell and
    // link stay 0, and ComposeRoadName then leaves out the road number.
    return 0;
}
} // namespace

// Entries are matched to the members of RoadNameBarLinks by position, so both orders must change
// together. ResetRoadNameBar does not put these defaults back.
const RoadNameBarLinks g_DefaultRoadNameBarLinks = {
    DistrictPathAtPoint,  DescribeGpsPosition, FindDistrictAtPoint, GetDistrictRecord,
    NearestRoadInView,    GetLinkName,         GetRoadNumber,       GetLinkShapePoints,
    GetTrafficEventCount, GetTrafficEvent,     GetFmFrequency,      GetFmSelection,
    CloseFmPanel};
RoadNameBarLinks g_RoadNameBarLinks = g_DefaultRoadNameBarLinks;

// Sorted by source; the binary search relies on it.
const HalfWidthPair g_HalfWidthTable[HALF_WIDTH_PAIRS] = {
    {0x00B7, '.'}, {0x00D7, '*'}, {0x00F7, '\\'}, {0x2014, '-'},  {0x2018, '\''}, {0x2019, '\''},
    {0x201C, '"'}, {0x201D, '"'}, {0x3001, '\\'}, {0x3002, '.'},  {0xFE30, ':'},  {0xFE31, '|'},
    {0xFE50, ','}, {0xFE52, '.'}, {0xFE54, ';'},  {0xFE55, ':'},  {0xFE56, '?'},  {0xFE57, '!'},
    {0xFE59, '('}, {0xFE5A, ')'}, {0xFE5B, '{'},  {0xFE5C, '}'},  {0xFE5D, '('},  {0xFE5E, ')'},
    {0xFE5F, '#'}, {0xFE60, '&'}, {0xFE61, '*'},  {0xFE62, '+'},  {0xFE63, '-'},  {0xFE64, '<'},
    {0xFE65, '>'}, {0xFE66, '='}, {0xFE68, '\\'}, {0xFE69, '$'},  {0xFE6A, '%'},  {0xFE6B, '@'},
#define FW(c)                                                                                      \
    { char16_t(0xFEE0 + (c)), char16_t(c) }
    FW(0x21),      FW(0x22),      FW(0x23),       FW(0x24),       FW(0x25),       FW(0x26),
    FW(0x27),      FW(0x28),      FW(0x29),       FW(0x2A),       FW(0x2B),       FW(0x2C),
    FW(0x2D),      FW(0x2E),      FW(0x2F),       FW(0x30),       FW(0x31),       FW(0x32),
    FW(0x33),      FW(0x34),      FW(0x35),       FW(0x36),       FW(0x37),       FW(0x38),
    FW(0x39),      FW(0x3A),      FW(0x3B),       FW(0x3C),       FW(0x3D),       FW(0x3E),
    FW(0x3F),      FW(0x40),      FW(0x41),       FW(0x42),       FW(0x43),       FW(0x44),
    FW(0x45),      FW(0x46),      FW(0x47),       FW(0x48),       FW(0x49),       FW(0x4A),
    FW(0x4B),      FW(0x4C),      FW(0x4D),       FW(0x4E),       FW(0x4F),       FW(0x50),
    FW(0x51),      FW(0x52),      FW(0x53),       FW(0x54),       FW(0x55),       FW(0x56),
    FW(0x57),      FW(0x58),      FW(0x59),       FW(0x5A),       FW(0x5B),       FW(0x5C),
    FW(0x5D),      FW(0x5E),      FW(0x5F),       {0xFF40, '\''}, FW(0x61),       FW(0x62),
    FW(0x63),      FW(0x64),      FW(0x65),       FW(0x66),       FW(0x67),       FW(0x68),
    FW(0x69),      FW(0x6A),      FW(0x6B),       FW(0x6C),       FW(0x6D),       FW(0x6E),
    FW(0x6F),      FW(0x70),      FW(0x71),       FW(0x72),       FW(0x73),       FW(0x74),
    FW(0x75),      FW(0x76),      FW(0x77),       FW(0x78),       FW(0x79),       FW(0x7A),
    FW(0x7B),      FW(0x7C),      FW(0x7D),       FW(0x7E),
#undef FW
};

namespace {

struct DistrictLabelCache {
    uint32_t valid;
    // Kept apart from valid so that a failed look-up is remembered too and is not repeated for
    // nearby points.
    int32_t queried;
    int32_t x, y;
    int32_t code;
    char16_t province[DISTRICT_NAME_CHARS], city[DISTRICT_NAME_CHARS], county[DISTRICT_NAME_CHARS];
    char16_t label[DISTRICT_LABEL_CHARS];
};
DistrictLabelCache s_Label;

// What the last district look-up of UpdateDistrictFmText found. Calls with and without announce
// share it, so a crossing taken by a silent call is not announced again to a later call near the
// same point.
struct DistrictNoticeState {
    uint32_t valid;
    int32_t x, y; // 0, 0 before the first position
    int32_t levels;
    int32_t code; // 0 before the first position
    char16_t province[DISTRICT_NAME_CHARS], city[DISTRICT_NAME_CHARS], county[DISTRICT_NAME_CHARS];
    char16_t announcement[DISTRICT_NOTICE_CHARS];
    char16_t label[DISTRICT_NAME_CHARS];
};
DistrictNoticeState s_RoadNameBarNotice;

int32_t Len(const char16_t* s) {
    int32_t n = 0;
    while (s != nullptr && s[n] != 0)
        ++n;
    return n;
}

// Bounded copy and append: the result always ends inside the capacity.
void RoadNameBarCopy(char16_t* out, int32_t capacity, const char16_t* s) {
    int32_t n = 0;
    for (; s != nullptr && s[n] != 0 && n < capacity - 1; ++n)
        out[n] = s[n];
    out[n] = 0;
}
void RoadNameBarAppend(char16_t* out, int32_t capacity, const char16_t* s) {
    int32_t n = Len(out);
    for (int32_t i = 0; s != nullptr && s[i] != 0 && n < capacity - 1; ++i)
        out[n++] = s[i];
    out[n] = 0;
}
// Compares whole strings; neither argument may be null. Two empty strings are equal, which the
// district code relies on when levels are missing.
bool Same(const char16_t* a, const char16_t* b) {
    int32_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {}
    return a[i] == b[i];
}

int32_t ScaleLevel() {
    return g_MainSettings != nullptr ? g_MainSettings->ScaleLevel : 0;
}

// Widened to 64 bits because the difference of two 32-bit coordinates can overflow.
bool RoadNameBarNear(int32_t a, int32_t b, int32_t limit) {
    return std::llabs(int64_t(a) - int64_t(b)) <= limit;
}

int32_t DistrictAt(int32_t x, int32_t y) {
    int32_t code = -1;
    if (g_RoadNameBarLinks.FindDistrictAtPoint(x, y, &code) != 0) return -1;
    return code;
}

// The route simulation screen opened from a demonstration screen.
bool RoadNameBarFromDemonstration() {
    const int32_t from = GetSimulationOpener();
    return from == 609 || from == 610;
}

SkinPicture BarPicture(int32_t index) {
    SkinPicture p;
    GetSkinPicture(SKIN_ROAD_NAME_BAR, index, &p);
    return p;
}

int32_t TextWidth(const char16_t* text) {
    uint16_t w = 0, h = 0;
    TextExtent(2, text, &w, &h);
    return w;
}

// The ticker of traffic events; true when it took the bar.
bool DrawTicker(int16_t surface) {
    // tickerTick / 10 is the event shown and tickerStep / 3 the page of a long event. Both count
    // draws, not time, so the ticker's speed follows how often the panel is drawn.
    RoadNameBarCache& c = g_RoadNameBarCache;
    const int32_t n = g_RoadNameBarLinks.GetTrafficEventCount();
    // Runs before the empty check so that a shrunken or empty event list also sends the counter
    // back to the first event.
    if (c.tickerTick < 0 || c.tickerTick / 10 >= n) c.tickerTick = 0;
    if (n < 1) return false;
    TrafficEvent event{};
    if (g_RoadNameBarLinks.GetTrafficEvent(c.tickerTick / 10, &event) != 0) return false;
    // The extra zeroed byte terminates the text even if the event fills its whole field.
    char narrow[TRAFFIC_EVENT_TEXT_BYTES + 1] = {};
    std::memcpy(narrow, event.text, TRAFFIC_EVENT_TEXT_BYTES);
    char16_t text[TRAFFIC_EVENT_TEXT_BYTES + 1] = {};
    OsUtf8ToWide(narrow, TRAFFIC_EVENT_TEXT_BYTES + 1, text);
    if (text[0] == 0) return false;
    char suffixNarrow[32];
    std::snprintf(suffixNarrow, sizeof suffixNarrow, " %d/%d", c.tickerTick / 10 + 1, n);
    char16_t suffix[32] = {};
    OsUtf8ToWide(suffixNarrow, sizeof suffixNarrow, suffix);
    const SkinPicture box = BarPicture(BAR_TICKER);
    // The suffix is repeated on each page, so only the rest of the box counts as room. With 300
    // free and a text 700 wide, 700 / 300 + 1 gives 3 pages.
    const int32_t room = box.w - TextWidth(suffix);
    // A box no wider than its suffix holds one page, cut to the box.
    int32_t pages = room > 0 ? TextWidth(text) / room + 1 : 1;
    const int32_t length = Len(text);
    // With more pages than characters, length / pages would be 0 and the early pages would be
    // blank.
    if (pages > length) pages = length > 0 ? length : 1;
    char16_t page[TRAFFIC_EVENT_TEXT_BYTES + 32] = {};
    if (pages == 1) {
        RoadNameBarCopy(page, TRAFFIC_EVENT_TEXT_BYTES + 1, text);
        // A one-page event advances by one each draw and so stays for ten draws, for example ticks
        // 20 to 29 for the third event.
        c.tickerTick += 1;
    } else {
        if (c.tickerStep < 0 || c.tickerStep / 3 >= pages) c.tickerStep = 0;
        // The last page takes the remainder: 50 characters on 3 pages are split 16, 16 and 18.
        const int32_t shown = c.tickerStep / 3, per = length / pages;
        const int32_t from = shown * per, to = shown == pages - 1 ? length : from + per;
        for (int32_t i = from; i < to; ++i)
            page[i - from] = text[i];
        c.tickerStep += 1;
        // A long event runs through its pages twice. The first pass moves the tick from 0 to 9,
        // still the same event, and the second moves it from 9 to 10, the next event. tickerStep
        // is put back to 0 by the range check of the following draw.
        if (c.tickerStep / 3 >= pages) c.tickerTick += c.tickerTick % 10 != 0 ? 1 : 9;
    }
    // The page is cut before the suffix is appended, so the event's position in the list is not
    // what gets shortened.
    if (room <= 0) EllipsizeToWidth(page, uint32_t(box.w > 0 ? box.w : 0), 2);
    RoadNameBarAppend(page, int32_t(sizeof page / sizeof page[0]), suffix);
    // The text is stored and the counters move on even when the redraw mode keeps the box from
    // being drawn.
    RoadNameBarCopy(g_TickerText, int32_t(sizeof g_TickerText / sizeof g_TickerText[0]), page);
    if (GetRedrawMode() == 1) {
        DrawBitmap(box.x, box.y, box.w, box.h, box.picture, 0xFF00FF, surface, 1);
        DrawTextInBox(kAlignCentreX | kAlignCentreY, box.x, box.y, box.x + box.w - 1,
                      box.y + box.h - 1, page, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, 2, surface);
    }
    return true;
}

// Whether the road of the link and the point lie in one city.
bool SuffixWanted(int32_t cell, int32_t link, bool ofView, int32_t x, int32_t y, bool* hasShape) {
    // Static because 1024 points are large for a stack, so the function is not re-entrant. The
    // link's first and last points are compared with each other and with the given point; a road
    // that runs into another city gets no district suffix.
    static GeoPoint points[1024];
    int32_t count = int32_t(sizeof points / sizeof points[0]);
    // A drawn road line has no shape in the road network here: the point under it stands for
    // its ends.
    if (ofView) {
        // All three look-ups then use the same point, so the answer is true whenever that point
        // has a positive district code.
        points[0] = {x, y};
        count = 1;
    } else {
        g_RoadNameBarLinks.GetLinkShapePoints(cell, link, &count, points);
    }
    // A count above the capacity cannot be trusted as an index, so it is treated as no shape at
    // all.
    if (count > int32_t(sizeof points / sizeof points[0])) count = 0;
    *hasShape = count > 0;
    if (count < 1) return false;
    const int32_t first = DistrictAt(points[0].x, points[0].y);
    const int32_t last = DistrictAt(points[count - 1].x, points[count - 1].y);
    const int32_t here = DistrictAt(x, y);
    return SameCityDistrict(first, last) != 0 && SameCityDistrict(first, here) != 0;
}

// Composes the link's number and name into the cache, cut to its size.
void ComposeRoadName(int32_t cell, int32_t link, const char16_t* viewName) {
    // The name comes from the drawn line if viewName is given, otherwise from the link.
    // GetLinkName is passed the buffer size in bytes, not in characters. A missing number stays an
    // empty string and the name is still composed.
    char16_t name[ROAD_NAME_BAR_CHARS] = {};
    if (viewName != nullptr)
        RoadNameBarCopy(name, ROAD_NAME_BAR_CHARS, viewName);
    else
        g_RoadNameBarLinks.GetLinkName(cell, link, name, int32_t(sizeof name));
    name[ROAD_NAME_BAR_CHARS - 1] = 0;
    char raw[64] = {};
    char16_t number[64] = {};
    int32_t size = int32_t(sizeof raw);
    if (cell > 0 && link > 0 && g_RoadNameBarLinks.GetRoadNumber(cell, link, raw, &size) == 0 &&
        size > 0) {
        raw[sizeof raw - 1] = 0;
        MapTextToUnicode(raw, number);
        number[63] = 0;
    }
    ToHalfWidth(name);
    FormatRoadNumberName(number, name, g_RoadNameBarCache.name, ROAD_NAME_BAR_CHARS);
}

} // namespace

// After this the next announcing call of UpdateDistrictFmText counts as the first position again
// and is taken silently.
void ResetRoadNameBar() {
    g_RoadNameBarCache = RoadNameBarCache{};
    g_RoadNameBarRect = BarRect{};
    g_FmIconState = 0;
    g_CurrentCity = -1;
    g_FmPanelCity = -1;
    g_DistrictFmStation = nullptr;
    g_TickerText[0] = 0;
    s_Label = DistrictLabelCache{};
    s_RoadNameBarNotice = DistrictNoticeState{};
}

// Returns the row of the character or -1, so callers must test for a negative result before
// indexing.
int32_t FindHalfWidthIndex(char16_t c) {
    int32_t low = 0, high = HALF_WIDTH_PAIRS - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        if (g_HalfWidthTable[mid].from == c) return mid;
        if (g_HalfWidthTable[mid].from < c)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

// Works in place and swaps one character for one, so the length does not change. Characters
// outside the table are left alone.
void ToHalfWidth(char16_t* text) {
    for (int32_t i = 0; text != nullptr && text[i] != 0; ++i) {
        const int32_t k = FindHalfWidthIndex(text[i]);
        if (k >= 0) text[i] = g_HalfWidthTable[k].to;
    }
}

int32_t IsTopLevelCityCode(int32_t code) {
    return code == 10000 || code == 20000 || code == 30000 || code == 40000 ? 1 : 0;
}

// Codes are split by decimal digits: the province is code / 10000 and the city code / 100. 440305
// and 440304 share 4403 and match, while 440305 and 440106 do not. Under a top-level city the
// province part is enough, so 10101 and 10203 match. Zero and negative codes match nothing, which
// keeps two failed look-ups (-1) from counting as one city.
int32_t SameCityDistrict(int32_t a, int32_t b) {
    if (a <= 0 || b <= 0 || a / 10000 != b / 10000) return 0;
    const int32_t province = a / 10000;
    if (IsTopLevelCityCode(province * 10000)) return 1;
    // Province 85 marks its upper levels by the thousands.
    if (province == 85) return a / 1000 == b / 1000 ? 1 : 0;
    return a / 100 == b / 100 ? 1 : 0;
}

// Climbs the parent codes to the root and returns the level just below it, or the root itself if
// it is a top-level city. A chain 440305, 440300, 440000 gives 440300; a chain 10101, 10000 gives
// 10000. A code without a record is returned unchanged.
int32_t CityOfDistrict(int32_t code) {
    constexpr int32_t kLevels = 8;
    int32_t chain[kLevels];
    int32_t n = 0, c = code;
    SearchListItem item{};
    // The limit of 8 levels ends the climb if parent codes form a loop; a record that is its own
    // parent, or has parent 0, is taken as the root.
    while (n < kLevels && g_RoadNameBarLinks.GetDistrictRecord(c, &item) == 0) {
        chain[n++] = c;
        if (item.parentCode == 0 || int32_t(item.parentCode) == c) break;
        c = int32_t(item.parentCode);
    }
    if (n == 0) return code;
    const int32_t top = chain[n - 1];
    if (IsTopLevelCityCode(top) != 0) return top;
    if (n == 1) return code;
    return chain[n - 2];
}

namespace {

// The district path at a point, each name terminated within its buffer whatever the look-up wrote.
int32_t DistrictPathAt(int32_t x, int32_t y, char16_t* province, char16_t* city, char16_t* county,
                       int32_t* levels) {
    const int32_t code =
        g_RoadNameBarLinks.DistrictPathAtPoint(x, y, province, city, county, levels);
    province[DISTRICT_NAME_CHARS - 1] = city[DISTRICT_NAME_CHARS - 1] =
        county[DISTRICT_NAME_CHARS - 1] = 0;
    return code;
}

} // namespace

// Returns the cached label while the point stays within 3000 of the last queried one on both axes.
// After a failed look-up the old text remains in the label, so callers must check valid before
// using it.
const char16_t* GetDistrictLabelAt(int32_t x, int32_t y, uint32_t* valid) {
    DistrictLabelCache& c = s_Label;
    if (c.queried != 0 && RoadNameBarNear(x, c.x, 3000) && RoadNameBarNear(y, c.y, 3000)) {
        if (valid != nullptr) *valid = c.valid;
        return c.label;
    }
    // The anchor moves before the look-up, so a failure also holds for the points around it.
    c.queried = 1;
    c.x = x;
    c.y = y;
    char16_t province[DISTRICT_NAME_CHARS] = {}, city[DISTRICT_NAME_CHARS] = {},
             county[DISTRICT_NAME_CHARS] = {};
    int32_t levels = 0;
    const int32_t code = DistrictPathAt(x, y, province, city, county, &levels);
    if (code == -1) {
        c.valid = 0;
    } else if (code != c.code || c.valid == 0) {
        c.valid = 1;
        c.code = code;
        RoadNameBarCopy(c.province, DISTRICT_NAME_CHARS, province);
        RoadNameBarCopy(c.city, DISTRICT_NAME_CHARS, city);
        RoadNameBarCopy(c.county, DISTRICT_NAME_CHARS, county);
        c.label[0] = 0;
        // With a county the label is city plus county, otherwise province plus city. A name equal
        // to the one before it is left out, so that it does not appear twice.
        if (c.county[0] != 0) {
            RoadNameBarCopy(c.label, DISTRICT_LABEL_CHARS, c.city);
            if (!Same(c.county, c.city)) RoadNameBarAppend(c.label, DISTRICT_LABEL_CHARS, c.county);
        } else {
            RoadNameBarCopy(c.label, DISTRICT_LABEL_CHARS, c.province);
            if (!Same(c.province, c.city)) RoadNameBarAppend(c.label, DISTRICT_LABEL_CHARS, c.city);
        }
    }
    if (valid != nullptr) *valid = c.valid;
    return c.label;
}

// Rewrites name in place; its buffer must hold ROAD_NAME_BAR_CHARS characters. With useDistrict
// the district comes from the point and an invalid one leaves the name as it is; without it, the
// label of the last notice is used and x and y are ignored.
void ShortenNameForDisplay(int32_t x, int32_t y, char16_t* name, int32_t useDistrict) {
    if (name == nullptr) return;
    const char16_t* t = nullptr;
    if (useDistrict != 0) {
        uint32_t valid = 0;
        t = GetDistrictLabelAt(x, y, &valid);
        if (valid == 0) return;
    } else {
        t = s_RoadNameBarNotice.label;
    }
    const int32_t n = Len(name), m = Len(t);
    char16_t out[ROAD_NAME_BAR_CHARS] = {};
    // Already shortened names pass through unchanged: 14 characters and three dots make 17, and
    // cutting those again gives the same text.
    if (n >= 17) {
        for (int32_t i = 0; i < 14; ++i)
            out[i] = name[i];
        // Lengths decide the form. A name of 6 and a district of 5 give 6 + 5 + 1 = 12, so both
        // are shown in full. A name of 10 and a district of 7 give 18, too long, so the last 14 -
        // 10 = 4 characters of the district follow the dots. Names of 14 to 16 with no room left
        // stay bare.
        RoadNameBarAppend(out, ROAD_NAME_BAR_CHARS, u"...");
    } else if (n + m + 1 <= 16) {
        RoadNameBarCopy(out, ROAD_NAME_BAR_CHARS, name);
        RoadNameBarAppend(out, ROAD_NAME_BAR_CHARS, u"(");
        RoadNameBarAppend(out, ROAD_NAME_BAR_CHARS, t);
        RoadNameBarAppend(out, ROAD_NAME_BAR_CHARS, u")");
    } else if (14 - n >= 1 && 14 - n < m) {
        RoadNameBarCopy(out, ROAD_NAME_BAR_CHARS, name);
        RoadNameBarAppend(out, ROAD_NAME_BAR_CHARS, u"(...");
        RoadNameBarAppend(out, ROAD_NAME_BAR_CHARS, t + (m - (14 - n)));
        RoadNameBarAppend(out, ROAD_NAME_BAR_CHARS, u")");
    } else {
        RoadNameBarCopy(out, ROAD_NAME_BAR_CHARS, name);
    }
    // An empty name with an empty district would otherwise show as a pair of empty brackets.
    if (out[0] == u'(' && out[1] == u')') out[0] = 0;
    RoadNameBarCopy(name, ROAD_NAME_BAR_CHARS, out);
}

void DrawMapInfoPanel(int32_t x, int32_t y, int16_t collapsed, int16_t junctionWanted,
                      int16_t surface) {
    RoadNameBarCache& c = g_RoadNameBarCache;
    // Cleared before the early returns: IsInRoadNameBar tests it, so a rectangle left by an
    // earlier draw takes no touches when no bar is drawn now.
    g_FmIconState = 0;
    const int32_t screen = GetCurrentScreen();
    int32_t cell = 0, link = 0;
    bool haveLink = false;
    char16_t viewName[20] = {};
    // With a route and this fix state the car's own matched link is used, which avoids naming a
    // neighbouring road. Otherwise the nearest road within 50 of the point is looked up, and a
    // name in viewName marks it as a drawn line.
    if (IsCarMapScreen() != 0 && RoutePresent() && g_MainSettings != nullptr &&
        g_MainSettings->GpsFixState == 0 && int32_t(g_VehicleState.cell) > 0 &&
        g_VehicleState.link > 0) {
        cell = int32_t(g_VehicleState.cell);
        link = g_VehicleState.link;
        haveLink = true;
    } else {
        haveLink = g_RoadNameBarLinks.FindRoadNear(x, y, 50, &cell, &link, viewName) == 0;
    }
    if (screen >= 571 && screen <= 577 && IsMapPanning() != 0) return;
    // Once the ticker has taken the box, collapsed is cleared and no longer shifts the road name
    // bar; the other conditions below still can.
    if (collapsed != 0 && junctionWanted == 0 && DrawTicker(surface)) collapsed = 0;

    const bool simPanel = screen == 570 && RouteSimulationPanelOn() != 0;
    int32_t offset = 0;
    if ((screen == 570 && RoadNameBarFromDemonstration()) || collapsed != 0 ||
        (junctionWanted != 0 && (screen != 570 || simPanel))) {
        int16_t value = 0, unused = 0;
        GetSkinPointAt(SKIN_ROAD_NAME_BAR_POINTS, 0, &value, &unused);
        offset = value >= 10 ? value - 10 : 0;
    }
    c.offset = offset;

    bool wanted = false, hasShape = false;
    const bool ofView = viewName[0] != 0;
    if (haveLink) wanted = SuffixWanted(cell, link, ofView, x, y, &hasShape);
    if (!haveLink || !hasShape) c.name[0] = 0;
    const int16_t level = int16_t(ScaleLevel());
    // For an unchanged point and scale the name is not composed again. The bracket test keeps the
    // district from being appended a second time to a name that already carries it.
    if (c.valid != 0 && c.x == x && c.y == y && c.scaleLevel == level) {
        bool bracketed = false;
        for (int32_t i = 0; c.name[i] != 0; ++i)
            bracketed = bracketed || c.name[i] == u'(';
        if (!bracketed && wanted) ShortenNameForDisplay(x, y, c.name, 1);
    } else {
        const bool first = c.valid == 0;
        if (haveLink) {
            ComposeRoadName(cell, link, ofView ? viewName : nullptr);
            // After the first draw a road without a name shows its district alone, in brackets.
            if (!first && c.name[0] == 0) wanted = true;
        }
        if (wanted) ShortenNameForDisplay(x, y, c.name, 1);
    }
    c.x = x;
    c.y = y;
    c.scaleLevel = level;
    c.valid = 1;
    if (c.name[0] == 0) return;

    char16_t text[ROAD_NAME_BAR_CHARS] = {};
    // Script conversion and cutting to width work on a copy, so the cached name stays whole for
    // the next draw.
    RoadNameBarCopy(text, ROAD_NAME_BAR_CHARS, c.name);
    if (TextScriptOption() == 2) ToTraditionalChinese(text);
    const int32_t textW = TextWidth(text);
    const int32_t screenW = g_ScreenWidth;
    SkinPicture bar{};
    int32_t reserve = 0, barX = 0;
    const bool narrow =
        junctionWanted != 0 && !(screen == 570 && !simPanel) && g_SidePanelWidth <= screenW / 2;
    if (narrow) {
        bar = BarPicture(BAR_NARROW);
        int16_t right = 0, second = 0;
        GetSkinPointAt(SKIN_ROAD_NAME_BAR_POINTS, 1, &right, &second);
        const int32_t limit = offset != 0 ? second + 25 : right;
        // Centres the bar between the map's left edge and the limit: with left 0, limit 400 and a
        // bar 200 wide, it starts at 100.
        barX = g_MapViewport.left + (limit - g_MapViewport.left - bar.w) / 2;
        EllipsizeToWidth(text, uint32_t(bar.w > 10 ? bar.w - 10 : 0), 2);
    } else {
        if (g_NaviConfig.FmEnabled != 0 && g_SidePanelWidth != screenW && screen == 568) {
            g_FmIconState =
                g_RoadNameBarLinks.GetFmFrequency(uint32_t(g_CurrentCity)) != nullptr ? 1 : 2;
            reserve = 40;
        }
        const bool pointView = Is3DPointViewOn() != 0;
        if (pointView) {
            bar = BarPicture(BAR_WIDTH_FIRST);
        } else {
            // Picks the narrowest of the three bars that holds the text with its margins, starting
            // from the third as the fallback. For widths 200, 300 and 400, a reserve of 40 and a
            // text of 220, the bar needs 270 and the 300 one is taken. If none fits, the third
            // stays and the text is cut below.
            bar = BarPicture(BAR_WIDTH_FIRST + 2);
            for (int32_t i = 2; i >= 0; --i) {
                const SkinPicture p = BarPicture(BAR_WIDTH_FIRST + i);
                if (p.w - reserve - 10 >= textW && p.w <= bar.w) bar = p;
            }
        }
        const int32_t room = bar.w - reserve - 10;
        if (textW > room) EllipsizeToWidth(text, uint32_t(room > 0 ? room : 0), 2);
        const int32_t centred = (screenW - bar.w) / 2;
        if (screen == 570 && RoadNameBarFromDemonstration()) {
            if (junctionWanted != 0 && g_SidePanelWidth == screenW)
                barX = centred;
            else
                barX = RouteSimulationFolded() != 0 ? centred : 240;
        } else {
            barX = pointView ? 160 : centred;
        }
    }
    const int32_t barY = bar.y + offset;
    // Only the bar's picture depends on the redraw mode; the rectangle, the icon and the text are
    // renewed on each draw that gets this far.
    if (GetRedrawMode() == 1 || g_SidePanelWidth > screenW / 2)
        DrawBitmap(barX, barY, bar.w, bar.h, bar.picture, 0xFF00FF, surface, 1);
    g_RoadNameBarRect = {barX, barY, bar.w, bar.h};
    if (g_FmIconState != 0) {
        const SkinPicture icon = BarPicture(g_FmIconState == 1 ? BAR_FM_STATIONS : BAR_FM_NONE);
        const int32_t iconY = g_NaviConfig.LayoutVariant == 1 ? barY + 2 : barY - 1;
        DrawBitmap(barX + bar.w - reserve - 5, iconY, icon.w, icon.h, icon.picture, 0xFF00FF,
                   surface, 1);
    }
    DrawTextInBox(kAlignCentreX | kAlignCentreY, barX + 8, barY, barX + bar.w - reserve - 5,
                  barY + bar.h - 6, text, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, 2, surface);
}

// Only a bar showing the stations icon answers. The right and bottom edges are exclusive.
int32_t IsInRoadNameBar(int32_t x, int32_t y) {
    const BarRect& r = g_RoadNameBarRect;
    return g_NaviConfig.FmEnabled != 0 && g_FmIconState == 1 && x >= r.x && x < r.x + r.w &&
                   y >= r.y && y < r.y + r.h
               ? 1
               : 0;
}

// Stops at the first zero character, the end of the record or the end of the buffer, so a record
// without a terminator is not read past its end. The output is terminated even for a null record.
void FmStationText(const uint8_t* record, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    out[0] = 0;
    if (record == nullptr) return;
    constexpr int32_t kChars = int32_t(FM_STATION_RECORD_SIZE - FM_STATION_TEXT_AT) / 2;
    int32_t n = 0;
    for (; n < kChars && n < capacity - 1; ++n) {
        const char16_t ch = char16_t(GetLe16(record + FM_STATION_TEXT_AT + 2 * n));
        if (ch == 0) break;
        out[n] = ch;
    }
    out[n] = 0;
}

// Reports the district at a point: the notice for entering it if announce is set, otherwise its
// short label. Callers must accept null, which an announcing call gets while the position stays
// near the last look-up. changed tells whether the text is new and may be null.
const char16_t* UpdateDistrictFmText(int32_t x, int32_t y, int32_t announce, int32_t* changed) {
    DistrictNoticeState& s = s_RoadNameBarNotice;
    int32_t dummy = 0;
    if (changed == nullptr) changed = &dummy;
    *changed = int32_t(s.valid);
    if (RoadNameBarNear(x, s.x, 8000) && RoadNameBarNear(y, s.y, 8000)) {
        if (announce != 0) {
            *changed = 0;
            return nullptr;
        }
        return s.label;
    }
    if (s.x == 0 && s.y == 0 && announce != 0) *changed = 0;
    // Stored before the look-up, so the next one waits until the position has moved more than 8000
    // on either axis, even if this one fails.
    s.x = x;
    s.y = y;
    char16_t province[DISTRICT_NAME_CHARS] = {}, city[DISTRICT_NAME_CHARS] = {},
             county[DISTRICT_NAME_CHARS] = {};
    int32_t levels = 0;
    const int32_t code = DistrictPathAt(x, y, province, city, county, &levels);
    if (levels == 1) city[0] = province[0] = 0;
    if (levels == 2) province[0] = 0;
    // The county is compared before the city can be blanked. If all three names are equal, the
    // county goes first, then the city, and the province is left once. In the opposite order the
    // county would be compared with an empty city and kept as a repeat.
    if (Same(county, city)) county[0] = 0;
    if (Same(city, province)) city[0] = 0;
    if (s.code == 0 && announce != 0) {
        // The names are kept too, so that the first crossing names only what changed.
        s.code = code;
        RoadNameBarCopy(s.province, DISTRICT_NAME_CHARS, province);
        RoadNameBarCopy(s.city, DISTRICT_NAME_CHARS, city);
        RoadNameBarCopy(s.county, DISTRICT_NAME_CHARS, county);
        s.levels = levels;
        *changed = 0;
        s.valid = code != -1 ? 1 : 0;
        // Setting both cities together keeps the first position from triggering a change of FM
        // station.
        g_CurrentCity = g_FmPanelCity = CityOfDistrict(code);
        s.label[0] = 0;
        s.announcement[0] = 0;
        return s.announcement;
    }
    // The stored names and code are kept, so coming back into the same district is not taken as a
    // crossing.
    if (code == -1) {
        g_CurrentCity = -1;
        s.valid = 0;
        *changed = 0;
        return announce != 0 ? s.announcement : s.label;
    }
    s.valid = 1;
    *changed = 1;
    if (code == s.code) {
        if (announce != 0) {
            *changed = 0;
            return s.announcement;
        }
        return s.label;
    }
    g_CurrentCity = CityOfDistrict(code);
    g_DistrictFmStation = nullptr;
    if (g_NaviConfig.FmEnabled != 0 && GetCurrentScreen() == 568 &&
        g_CurrentCity != g_FmPanelCity) {
        const int32_t gps = g_RoadNameBarLinks.DescribeGpsPosition();
        // The point asked about need not be where the car is; the station changes only if the GPS
        // position lies in the same city.
        if (gps != -1 && CityOfDistrict(gps) == g_CurrentCity) {
            const uint8_t* records = g_RoadNameBarLinks.GetFmFrequency(uint32_t(g_CurrentCity));
            if (records != nullptr) {
                // The cache holds two records: a choice beyond them takes the first.
                uint32_t chosen = g_RoadNameBarLinks.GetFmSelection(uint32_t(g_CurrentCity));
                if (chosen >= FM_STATION_BUFFER_SIZE / FM_STATION_RECORD_SIZE) chosen = 0;
                g_DistrictFmStation = records + chosen * FM_STATION_RECORD_SIZE;
                g_RoadNameBarLinks.CloseFmPanel();
                // Set only when the city has stations, so a city without any does not count as
                // handled.
                g_FmPanelCity = g_CurrentCity;
            }
        }
    }
    char16_t notice[DISTRICT_NOTICE_CHARS] = u"您已进入";
    // Names are given from the highest changed level downwards: a new province brings all three
    // names, a new city the city and county, and a new county just itself. If the code differs but
    // the names do not, nothing is announced and the stored code stays as it was.
    if (!Same(province, s.province)) {
        RoadNameBarAppend(notice, DISTRICT_NOTICE_CHARS, province);
        RoadNameBarAppend(notice, DISTRICT_NOTICE_CHARS, city);
        RoadNameBarAppend(notice, DISTRICT_NOTICE_CHARS, county);
    } else if (!Same(city, s.city)) {
        RoadNameBarAppend(notice, DISTRICT_NOTICE_CHARS, city);
        RoadNameBarAppend(notice, DISTRICT_NOTICE_CHARS, county);
    } else if (!Same(county, s.county)) {
        RoadNameBarAppend(notice, DISTRICT_NOTICE_CHARS, county);
    } else {
        *changed = 0;
        return nullptr;
    }
    if (announce != 0) {
        // Only the opening words are left when the new district has no lower name to add, for
        // example on leaving a county for a place known by its city alone.
        if (Same(notice, u"您已进入")) notice[0] = 0;
        if (Same(notice, s.announcement)) *changed = 0;
    }
    RoadNameBarCopy(s.announcement, DISTRICT_NOTICE_CHARS, notice);
    RoadNameBarCopy(s.province, DISTRICT_NAME_CHARS, province);
    RoadNameBarCopy(s.city, DISTRICT_NAME_CHARS, city);
    RoadNameBarCopy(s.county, DISTRICT_NAME_CHARS, county);
    s.levels = levels;
    s.code = code;
    // The label is the most specific name that is left after repeats were blanked.
    RoadNameBarCopy(s.label, DISTRICT_NAME_CHARS,
                    county[0] != 0 ? county
                    : city[0] != 0 ? city
                                   : province);
    // Appended to the stored notice after it was copied, within the same capacity, so a long
    // station name is cut and does not overflow.
    if (announce != 0 && g_DistrictFmStation != nullptr && g_NaviConfig.FmAutoByDistrict != 0) {
        char16_t station[24] = {};
        FmStationText(g_DistrictFmStation, station, 24);
        RoadNameBarAppend(s.announcement, DISTRICT_NOTICE_CHARS, u"。欢迎收听");
        RoadNameBarAppend(s.announcement, DISTRICT_NOTICE_CHARS, station);
    }
    return announce != 0 ? s.announcement : s.label;
}

// Returns the stored notice without a look-up; it is empty until a crossing has been recorded.
const char16_t* DistrictNoticeText() {
    return s_RoadNameBarNotice.announcement;
}

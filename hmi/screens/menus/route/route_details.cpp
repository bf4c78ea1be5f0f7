#include "hmi/screens/menus/route/route_details.h"

#include <cstring>

#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/itinerary.h"

ItineraryIterator* g_RouteItinerary;
int32_t g_RouteDetailRow = -1;

namespace {

constexpr int32_t kRoutePointType = 7;
constexpr int32_t kStartNumber = -1;

bool Empty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

void Copy(char16_t* out, int32_t capacity, const char16_t* text, int32_t limit) {
    int32_t n = 0;
    for (; n < capacity - 1 && n < limit && text[n] != 0; ++n)
        out[n] = text[n];
    out[n] = 0;
}

// A point's name, or the fallback when it has none.
void PointName(char16_t* out, int32_t capacity, const RoutePoint& p, const char16_t* fallback) {
    if (!Empty(p.name))
        Copy(out, capacity, p.name, int32_t(sizeof p.name / sizeof p.name[0]));
    else
        Copy(out, capacity, fallback, capacity);
}

void RoutePointName(int32_t number, char16_t* out, int32_t capacity) {
    static const RoutePoint kNone{};
    const MainSettings* s = g_MainSettings;
    const RoutePoint& start = s != nullptr ? s->StartPoint : kNone;
    const RoutePoint& via1 = s != nullptr ? s->ViaPoints[0] : kNone;
    const RoutePoint& via2 = s != nullptr ? s->ViaPoints[1] : kNone;
    constexpr int32_t kVias = int32_t(sizeof(MainSettings::ViaPoints) / sizeof(RoutePoint));
    const RoutePoint& destination = s != nullptr ? s->Destination : kNone;
    if (number == kStartNumber) {
        PointName(out, capacity, start, u"出发地");
    } else if (number == 1) {
        // The planner numbers the points it was given: an unset first via point makes the
        // second the first leg's end.
        if (via1.valid == 0 && via2.valid != 0)
            PointName(out, capacity, via2, u"经由地2");
        else
            PointName(out, capacity, via1, u"经由地1");
    } else if (number >= 2 && number <= kVias) {
        // Past the second via point the name of its own point, not the destination's.
        char16_t fallback[8] = u"经由地";
        fallback[3] = char16_t(u'0' + number % 10);
        if (number >= 10) fallback[3] = u'1', fallback[4] = u'0';
        PointName(out, capacity, s != nullptr ? s->ViaPoints[number - 1] : kNone, fallback);
    } else {
        PointName(out, capacity, destination, u"目的地");
    }
}

} // namespace

int32_t GetRouteItemName(int32_t i, char16_t* out, ItineraryRow* item, int32_t capacity) {
    ItineraryRow row{};
    ItineraryRow* r = item != nullptr ? item : &row;
    if (out != nullptr && capacity > 0) out[0] = 0;
    if (g_RouteItinerary == nullptr || i < 0 || i > INT16_MAX ||
        ItineraryGetItem(g_RouteItinerary, int16_t(i), r) < 0) {
        std::memset(r, 0, sizeof *r);
        r->type = ROUTE_ITEM_NO_KIND;
        return ROUTE_ITEM_MISSING;
    }
    if (out == nullptr || capacity < 1) return 0;
    if (r->type == kRoutePointType) {
        RoutePointName(r->pointOrKind, out, capacity);
        return 0;
    }
    // The map text may fill its field: converted from a terminated copy.
    uint8_t text[sizeof r->name + 2] = {};
    std::memcpy(text, r->name, sizeof r->name);
    char16_t wide[sizeof r->name + 2] = {};
    MapTextToUnicode(text, wide);
    Copy(out, capacity, Empty(wide) ? u"岔路口" : wide, capacity);
    return 0;
}

int32_t GetSelectedRouteItemKind() {
    if (g_RouteItinerary == nullptr || g_RouteDetailRow < 0 || g_RouteDetailRow > INT16_MAX)
        return -1;
    ItineraryRow row{};
    const int32_t rc = ItineraryGetItem(g_RouteItinerary, int16_t(g_RouteDetailRow), &row);
    if (rc < 0) return -1;
    return rc == ITINERARY_DESTINATION ? 1 : 0;
}

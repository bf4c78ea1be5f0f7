#include "hmi/screens/menus/route/route_points_screen.h"

#include <cstring>

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "hmi/place_descriptions.h"
#include "hmi/route_commands.h"
#include "mapdb/geom_double.h"

RoutePointEdit g_RoutePointEdit;
int16_t g_EditViaPointCount = 0;
int16_t g_EditAvoidPointCount = 0;

namespace {

bool IsSet(const RoutePoint& p) {
    return p.valid == 1;
}

bool Near(const RoutePoint& a, const RoutePoint& b) {
    return PlaneDistanceMetres(a.x, a.y, b.x, b.y) <= ROUTE_POINT_MIN_METRES;
}

} // namespace

uint32_t RouteCriterionOfIndex(int32_t index) {
    static constexpr uint32_t kCriteria[4] = {1, 8, 16, 2};
    return index >= 0 && index < 4 ? kCriteria[index] : 1;
}

int16_t RouteCriterionIndexOf(uint32_t criterion) {
    return criterion == 1 ? 0 : criterion == 8 ? 1 : criterion == 16 ? 2 : 3;
}

void LoadRoutePointEdit() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    if (!IsSet(s->StartPoint)) {
        s->StartPoint.x = g_VehicleState.x;
        s->StartPoint.y = g_VehicleState.y;
        s->StartPoint.valid = 1;
        std::memset(s->StartPoint.name, 0, sizeof s->StartPoint.name);
        // Without a fix the car's place is not worth a name yet: the first paint names it.
        if (s->GpsFixState == 0) {
            char16_t text[PLACE_TEXT_CHARS + 1] = {};
            DescribePosition(s->StartPoint.x, s->StartPoint.y, text);
            SetRoutePointName(&s->StartPoint, text);
        }
    }
    RoutePointEdit& e = g_RoutePointEdit;
    e.start = s->StartPoint;
    e.via1 = s->ViaPoints[0];
    e.via2 = s->ViaPoints[1];
    e.avoid = s->AvoidPoints[0];
    e.destination = s->Destination;
    g_EditViaPointCount = s->ViaPointCount;
    g_EditAvoidPointCount = s->AvoidPointCount;
    e.criterionValue = g_EngineParams != nullptr ? g_EngineParams->routeRequest.criterion : 1;
}

void StoreRoutePointEdit() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    const RoutePointEdit& e = g_RoutePointEdit;
    s->StartPoint = e.start;
    s->ViaPoints[0] = e.via1;
    s->ViaPoints[1] = e.via2;
    s->AvoidPoints[0] = e.avoid;
    s->Destination = e.destination;
    s->ViaPointCount = g_EditViaPointCount;
    s->AvoidPointCount = g_EditAvoidPointCount;
    if (g_EngineParams != nullptr) g_EngineParams->routeRequest.criterion = e.criterionValue;
}

int32_t FindAvoidPointConflict() {
    const RoutePointEdit& e = g_RoutePointEdit;
    if (!IsSet(e.avoid)) return AVOID_CONFLICT_NONE;
    if (IsSet(e.start) && Near(e.avoid, e.start)) return AVOID_NEAR_START;
    if (IsSet(e.destination) && Near(e.avoid, e.destination)) return AVOID_NEAR_DESTINATION;
    if ((IsSet(e.via1) && Near(e.avoid, e.via1)) || (IsSet(e.via2) && Near(e.avoid, e.via2)))
        return AVOID_NEAR_VIA;
    return AVOID_CONFLICT_NONE;
}

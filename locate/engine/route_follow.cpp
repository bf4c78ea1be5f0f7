/*
 * Keeps the car moving along its planned route while fixes are poor. TakeGpsIntake judges each
 * fix, turns the last good speed into a step length and starts or clears following.
 * StartRouteFollow sets the cursor to the car's own link; RouteFollowStep walks the step length
 * over the route's shape points and hands the place reached to PlaceOnRouteLink, which writes it
 * into the matched fields. They share ctx->routeCursor, ctx->followPoint and ctx->linkShape. The
 * speed and the poor-fix count are file-level, one set for the process.
 */
#include "locate/engine/route_follow.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "locate/match/route_cursor.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"

namespace {

constexpr int32_t LOOK_AHEAD_LINKS = 100;
// Bounds the walk of one step, so repeated points at zero distance cannot keep it running.
constexpr int32_t WALK_LIMIT = PATH_LINK_SLOTS * LINK_SHAPE_POINTS;

double g_GpsSpeedKmh = 0.0;
int16_t g_PoorFixCount = 0;

PositioningContext* FollowContext(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

VehicleState* FollowVehicle(NavContext* nav) {
    return nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
}

const RouteSectionList* Route(NavContext* nav) {
    const PlannedRoute* route = nav->route;
    if (route == nullptr || route->present == 0 || route->list == nullptr ||
        route->list->sections == nullptr)
        return nullptr;
    return route->list;
}

double Distance(int32_t x0, int32_t y0, const LinkPoint& p) {
    return PlainDistance(x0, y0, p.x, p.y);
}

} // namespace

void ResetGpsIntake() {
    g_GpsSpeedKmh = 0.0;
    g_PoorFixCount = 0;
}

double GpsIntakeSpeedKmh() {
    return g_GpsSpeedKmh;
}

int16_t GpsIntakePoorFixes() {
    return g_PoorFixCount;
}

void ClearRouteFollow(NavContext* nav) {
    PositioningContext* ctx = FollowContext(nav);
    if (ctx == nullptr) return;
    ctx->routeCursor = RouteCursor{};
    ctx->routeCursor.link = 0xFFFF;
    ctx->routeCursor.cell = 0xFFFFFFFFu;
    ctx->followSection = 0;
    ctx->followLinkInSection = 0;
    ctx->followPoint = 0;
    ctx->routeFollowActive = 0;
    ctx->routeFollowFixes = 0;
}

void TakeGpsIntake(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = FollowContext(nav);
    if (ctx == nullptr || fix == nullptr || ctx->intakeMode == 1) return;
    // A valid fix with 3 satellites in mode 0 is neither poor nor good: it leaves the speed and
    // the good-fix count as they are.
    const bool poor = fix->satellites < 3 || ctx->intakeMode == 2 || ctx->gpsValid == 0;
    // Zeroing the speed makes this branch run once per loss: the next poor fix finds 0.0 and takes
    // the else branch, where nothing changes, so routeFollowStep keeps the length set by the last
    // good speed.
    if (poor && g_GpsSpeedKmh > 3.0) {
        ++g_PoorFixCount;
        ctx->routeFollowFixes = 0;
        g_GpsSpeedKmh = 0.0;
    } else {
        if (ctx->gpsValid != 0 && fix->satellites >= 4 && ctx->intakeMode == 0) {
            ctx->routeFollowFixes =
                ctx->routeFollowActive != 0 ? int16_t(ctx->routeFollowFixes + 1) : int16_t(0);
            g_GpsSpeedKmh = fix->speed * 0.0005144444444444444;
        }
        if (g_GpsSpeedKmh > 0.0)
            ctx->routeFollowStep = int32_t(g_GpsSpeedKmh * 0.2777777777777778) * 35;
    }
    // The count reaches 6 on the sixth good fix after a loss, and following ends.
    if (ctx->routeFollowFixes > 5 && ctx->routeFollowActive != 0) {
        // Good fixes are back.
        ClearRouteFollow(nav);
        g_PoorFixCount = 0;
    }
    // One poor fix at speed is enough. A failed start is cleared because StartRouteFollow can
    // return -1 after its look-ahead has moved the cursor.
    if (g_PoorFixCount >= 1) {
        g_PoorFixCount = 0;
        if (ctx->routeFollowActive == 0 &&
            (ctx->routeFollowEnabled == 0 || StartRouteFollow(nav) == -1))
            ClearRouteFollow(nav);
    }
}

int32_t StartRouteFollow(NavContext* nav) {
    PositioningContext* ctx = FollowContext(nav);
    if (ctx == nullptr || Route(nav) == nullptr) return -1;
    const int8_t state = FollowVehicle(nav)->stateByte;
    if (state == 1 || state == 2) return -1;
    if (LocateCarOnRoute() != 0) return -1;
    // Copied after LocateCarOnRoute and before the look-ahead, because AdvanceRouteCursor moves
    // the shared cursor while the car stays on this link.
    const RouteCursor own = ctx->routeCursor;
    PositionLinkRecord record;
    if (!ReadLinkIntoShape(ctx, own.cell, own.link, &record)) return -1;
    // Look ahead along the route for a link route following may move along (within reach, so
    // a route that comes back on itself ends the search too).
    for (int32_t ahead = 0; LinkKind(record.attributes) != 1; ++ahead) {
        RouteCursor next{};
        if (ahead >= LOOK_AHEAD_LINKS) return -1;
        if (AdvanceRouteCursor(&next) != 0) return -1;
        if (!ReadLinkIntoShape(ctx, next.cell, next.link, &record)) return -1;
        // The end by which the route enters the link: the first point when travelled in point
        // order, otherwise the last.
        const LinkPoint entry =
            next.direction == 1 ? ctx->linkShape[0] : ctx->linkShape[ctx->linkShapeCount - 1];
        if (PointDistance(ctx->matchedX, ctx->matchedY, entry.x, entry.y) > ctx->routeFollowReach)
            return -1;
    }
    ctx->routeFollowActive = 1;
    ctx->followSection = int16_t(own.section);
    ctx->followLinkInSection = int16_t(own.record);
    // The whole cursor of the car's own link: the look-ahead's section, record, code and end
    // mark belong to another link.
    ctx->routeCursor = own;
    ctx->followPoint = int16_t(ctx->matchedSegment);
    return 0;
}

int32_t LinkSegmentHeading(const LinkPoint* points, int32_t count, int32_t along, int32_t index,
                           int32_t* heading) {
    if (points == nullptr || index < 0 || index >= count - 1) return -1;
    const LinkPoint a = points[index], b = points[index + 1];
    const double h = along == 1 ? AzimuthFromDelta(b.x - a.x, b.y - a.y)
                                : AzimuthFromDelta(a.x - b.x, a.y - b.y);
    // Cut to whole degrees. On -1 nothing is written, so a caller that presets -1 keeps it.
    if (heading != nullptr) *heading = int32_t(h * POS_RAD_TO_DEG);
    return 0;
}

void PlaceOnRouteLink(NavContext* nav, int32_t x, int32_t y, int32_t along, int32_t heading,
                      int32_t point) {
    PositioningContext* ctx = FollowContext(nav);
    if (ctx == nullptr) return;
    const RouteCursor& c = ctx->routeCursor;
    PositionLinkRecord record;
    // An unreadable link adopts nothing: no read code is ever published as a link.
    if (ReadLinkForPositioning(int16_t(c.link), c.cell, &record, 0, nullptr, nullptr) != 0) return;
    ctx->currentLink =
        LinkSlot{c.link, uint8_t(c.direction & 0xFF), uint8_t(c.directionCode & 0xFF), c.cell};
    UpdateOffRouteDistance(nav, 16, x, y);
    ctx->matchedLinkLevel2 = record.linkLevel2;
    ctx->matchQuality = 16;
    ctx->matchedSegment = point;
    ctx->routeMarker = 1;
    ctx->alongLinkDirection = along;
    // The next RouteFollowStep starts from this position, so it carries the walk from step to
    // step.
    ctx->matchedX = x;
    ctx->matchedY = y;
    ctx->matchedCell = record.cell;
    ctx->matchedLink = record.link;
    ctx->trackWord = 0;
    ctx->matchedHeading = heading;
    ctx->matchedLinkClass = int32_t(LinkClassNibble(record.attributes));
}

int32_t RouteFollowStep(NavContext* nav) {
    PositioningContext* ctx = FollowContext(nav);
    if (ctx == nullptr) return -1;
    const RouteSectionList* list = Route(nav);
    if (list == nullptr) return -1;
    int32_t x = ctx->matchedX, y = ctx->matchedY;
    int32_t s = ctx->routeFollowStep;
    RouteCursor work = ctx->routeCursor;
    PositionLinkRecord record;
    if (!ReadLinkIntoShape(ctx, work.cell, work.link, &record)) return -1;
    const int32_t along = work.direction == 1 ? 1 : 0;
    // Reads ctx->routeCursor at each call, not the copy in work, so after the walk it answers for
    // the link reached.
    auto section = [&]() -> const RouteSection* {
        const uint32_t i = ctx->routeCursor.section;
        return i < list->count ? &list->sections[i] : nullptr;
    };
    auto atSectionEnd = [&]() {
        const RouteSection* sec = section();
        return ctx->routeCursor.lastInSection == 1 && sec != nullptr &&
               ctx->followPoint == sec->lastSegment;
    };
    const bool lastSection = ctx->routeCursor.section + 1u == list->count;

    // The route's end: the car stops on its last point.
    if (atSectionEnd() && lastSection) {
        const RouteSection* sec = section();
        // Once the car stands on the last point the distance is 0, so later steps with a length
        // above 0 end here again and hold it there.
        if (PlainDistance(x, y, sec->lastPointX, sec->lastPointY) < s) {
            int32_t heading = -1;
            LinkSegmentHeading(ctx->linkShape, ctx->linkShapeCount, along, ctx->followPoint,
                               &heading);
            PlaceOnRouteLink(nav, sec->lastPointX, sec->lastPointY, along, heading,
                             ctx->followPoint);
            return 0;
        }
    }
    // Tested after the route's end, so the stop there works on a link of any kind. Links entered
    // during the walk below are not tested in this step.
    if (LinkKind(record.attributes) != 1) return -1;

    LinkPoint target{};
    for (int32_t walked = 0;; ++walked) {
        if (walked >= WALK_LIMIT) return -1;
        const int32_t dir = ctx->routeCursor.direction == 1 ? 1 : 0;
        // followPoint is the lower index of the car's segment in both directions, so the point
        // ahead is followPoint + 1 going up and followPoint going down. With 4 points, going up
        // from 0 meets targets 1, 2, 3 and going down from 2 meets 2, 1, 0; then t is 4 or -1 and
        // the next link is due.
        const int32_t t = dir == 1 ? ctx->followPoint + 1 : ctx->followPoint;
        if (t < 0 || t >= ctx->linkShapeCount || ctx->followPoint < 0) {
            // Off the link: on to the route's next one.
            if (AdvanceRouteCursor(&work) != 0) return -1;
            if (!ReadLinkIntoShape(ctx, work.cell, work.link, &record)) return -1;
            // The car already stands at the link's entry point, so the first target is the second
            // point met: index 1 going up, count - 2 going down.
            ctx->followPoint = int16_t(work.direction == 1 ? 0 : ctx->linkShapeCount - 2);
            if (ctx->linkShapeCount < 2) return -1;
            continue;
        }
        target = ctx->linkShape[t];
        const int32_t d = int32_t(Distance(x, y, target));
        // With 100 to go and points 60 and then 70 further on, the first is passed and s drops to
        // 40; 70 > 40 ends the walk, and the 40 left are laid off towards the second point. A
        // distance equal to s still passes the point.
        if (d > s) break;
        s -= d;
        x = target.x;
        y = target.y;
        ctx->followPoint = int16_t(dir == 1 ? ctx->followPoint + 1 : ctx->followPoint - 1);
    }
    int32_t nx = x, ny = y;
    OffsetPointAlongLine(x, y, target.x, target.y, double(s), &nx, &ny);

    // Past the section's end: the car stands on its last point.
    if (atSectionEnd()) {
        const RouteSection* sec = section();
        const LinkPoint end{sec->lastPointX, sec->lastPointY};
        // The new place has passed the section's end when it is nearer to target than the end is:
        // with the end 40 before target and the car 25 before it, the car goes back to the end.
        if (Distance(target.x, target.y, end) > PlainDistance(target.x, target.y, nx, ny)) {
            nx = end.x;
            ny = end.y;
            ctx->followPoint = int16_t(sec->lastSegment);
            if (lastSection) {
                ctx->followSection = 0;
                ctx->followLinkInSection = 0;
            }
        }
    }
    const int32_t dir = ctx->routeCursor.direction == 1 ? 1 : 0;
    int32_t heading = -1;
    LinkSegmentHeading(ctx->linkShape, ctx->linkShapeCount, dir, ctx->followPoint, &heading);
    PlaceOnRouteLink(nav, nx, ny, dir, heading, ctx->followPoint);
    return 0;
}

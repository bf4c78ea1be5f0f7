#include "locate/engine/matched_track.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "locate/engine/junctions.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_context.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "port/win_debug.h"
#include "routeplan/road_levels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A distance or factor in its 32-bit field of the vehicle record: one past the field's range (a
// route's first point across the map, an off-road way summed up) holds at the range's end.
int32_t RecordInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(value);
}

// The heading published last time before any replacement; -1 before the first.
int32_t g_LastPublishedHeading = -1;

// A point placed again where it already was (a foot held at the end of a piece the car has
// left) is still the old point: only a moved one is current as of this step.
void MarkMatchedPointPlaced(PositioningContext* ctx, bool moved) {
    if (!moved) return;
    ctx->matchedClock = ctx->stepFixTime;
    ctx->matchedThisStep = 1;
}

PositioningContext* TrackContext(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

VehicleState* Vehicle(NavContext* nav) {
    return nav != nullptr && nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
}

bool RoutePresent(NavContext* nav, uint16_t atLeast) {
    return nav->route != nullptr && nav->route->present >= atLeast;
}

const RouteSection* FirstSection(NavContext* nav) {
    if (!RoutePresent(nav, 1) || nav->route->present != 1) return nullptr;
    const RouteSectionList* list = nav->route->list;
    if (list == nullptr || list->count == 0 || list->sections == nullptr) return nullptr;
    return &list->sections[0];
}

uint32_t QualityBits(int32_t quality) {
    switch (quality) {
    case 16:
        return 1;
    case 32:
        return 2;
    case 48:
        return 3;
    default:
        return 0;
    }
}

uint32_t StateBits(int32_t state) {
    switch (state) {
    case MATCH_LOST:
    case MATCH_AT_JUNCTION:
    case MATCH_ON_ROAD:
        return 2;
    case MATCH_ACQUIRING:
        return 1;
    case MATCH_CANDIDATE:
        return 3;
    default:
        return 0;
    }
}

// The dead-reckoned heading replaces the matched one while the car turns and matching cannot
// yet follow (at a junction, or near the end of its link).
int32_t PublishedHeading(NavContext* nav, PositioningContext* ctx) {
    int32_t heading = ctx->matchedHeading;
    const uint32_t flags = ctx->positioningFlags;
    const SensorHistory& h = ctx->filter.fusion.history;
    if ((flags & POS_FLAG_FUSION_AVAILABLE) != 0 &&
        int32_t((flags & POS_FLAGS_COUNTER) >> POS_COUNTER_SHIFT) < 30 && h.count > 0 &&
        h.count <= SENSOR_HISTORY_SLOTS) {
        const int32_t r = std::abs(int32_t(h.entries[h.count - 1].turn));
        const int32_t dr = NormalizeHeading(int16_t(int32_t(ctx->snapHeading)));
        if (ctx->matchState == MATCH_AT_JUNCTION) {
            if ((r > 2 && ctx->match.originValid != 0) || r > 5) heading = dr;
        } else if (r > 5 && g_LastPublishedHeading != -1) {
            int32_t d = std::abs(g_LastPublishedHeading - ctx->matchedHeading) % 360;
            if (d > 180) d = 360 - d;
            if (d <= 2 && MatchedLinkEndNearby(nav) == 1) heading = dr;
        }
    }
    g_LastPublishedHeading = ctx->matchedHeading;
    return heading;
}

void WriteDebugLine(const VehicleState* car) {
    char line[128];
    std::snprintf(line, sizeof line, "VehicleState %d %d %d %d %d %u %d %08X %u %d", car->x, car->y,
                  car->heading, car->fixSpeed, car->fixTime, car->link, car->linkClass, car->flags,
                  car->cell, car->offRouteDistance);
    char16_t wide[128];
    size_t n = 0;
    for (; line[n] != 0 && n + 1 < sizeof wide / sizeof wide[0]; ++n)
        wide[n] = char16_t(line[n]);
    wide[n] = 0;
    win::OutputDebugStringW(wide);
}

} // namespace

void StoreLastSample(NavContext* nav, int32_t x, int32_t y, uint32_t clock, int32_t odometer,
                     int32_t gyro) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    // Marked stored apart from its clock: a fix at 00:00:00 has clock 0.
    nav->positioning->lastFix = LastSample{x, y, clock, odometer, gyro, 1};
}

namespace {

bool MatchedLinkJoinsLevel2(PositioningContext* ctx) {
    int32_t level2Cell = 0;
    CellIdAtLevel(2, int32_t(ctx->matchedCell), &level2Cell);
    Level2SenseMemo& m = ctx->level2Sense;
    if (m.valid == 0 || m.cell != ctx->matchedCell ||
        m.link != int32_t(int16_t(ctx->matchedLink)) || m.level2Cell != uint32_t(level2Cell) ||
        m.level2Link != int32_t(int16_t(ctx->matchedLinkLevel2))) {
        m = Level2SenseMemo{ctx->matchedCell,
                            int16_t(ctx->matchedLink),
                            uint32_t(level2Cell),
                            int16_t(ctx->matchedLinkLevel2),
                            LinksShareEndNode(ctx->matchedCell, int16_t(ctx->matchedLink),
                                              uint32_t(level2Cell),
                                              int16_t(ctx->matchedLinkLevel2)) != 0
                                ? 1
                                : 0,
                            1};
    }
    return m.joined != 0;
}

} // namespace

void PublishPosition(NavContext* nav) {
    PositioningContext* ctx = TrackContext(nav);
    if (ctx == nullptr) return;
    VehicleState* car = Vehicle(nav);

    // On a followed road with a route before its start: the car is at least as far off the
    // route as from the route's first point.
    if (((car->flags >> POSITION_STATE_SHIFT) & 3u) == 1 && ctx->matchState == MATCH_ON_ROAD) {
        if (const RouteSection* s = FirstSection(nav)) {
            double d = std::trunc(
                PlainDistance(ctx->matchedX, ctx->matchedY, s->firstPointX, s->firstPointY));
            if (ctx->offRouteDistance < d) ctx->offRouteDistance = d;
        }
    }

    PositionRecord rec{};
    rec.x = ctx->matchedX;
    rec.y = ctx->matchedY;
    rec.link = uint16_t(ctx->matchedLink);
    rec.cell = ctx->matchedCell;
    rec.classNibble = int16_t(ctx->matchedLinkClass);
    rec.trackWord = ctx->trackWord;
    rec.speed = ctx->fixSpeed;
    rec.time = ctx->fixTime;
    rec.segment = int16_t(ctx->matchedSegment);
    rec.lostX = ctx->lostX;
    rec.lostY = ctx->lostY;
    rec.lostLink = ctx->lostLink;
    rec.lostSegment = ctx->lostSegment;
    rec.lostCell = ctx->lostCell;
    rec.pulseFactor = ctx->pulseFactor;
    rec.heading = int16_t(PublishedHeading(nav, ctx));

    uint32_t flags = 0;
    if (ctx->alongLinkDirection != 0) flags |= POSITION_ALONG_LINK;
    if (ctx->routeMarker != 0) flags |= POSITION_ROUTE_MARKER;
    if (MatchedLinkJoinsLevel2(ctx) == ((flags & POSITION_ALONG_LINK) != 0))
        flags |= POSITION_LEVEL2_SENSE;
    flags |= StateBits(ctx->matchState) << POSITION_STATE_SHIFT;
    flags |= QualityBits(ctx->matchQuality) << POSITION_QUALITY_SHIFT;

    const int32_t state = ctx->matchState, quality = ctx->matchQuality;
    if (quality == 0 || quality == 16 || state == MATCH_LOST || state == MATCH_ACQUIRING ||
        state == MATCH_CANDIDATE)
        ctx->publishCount8 = 0;
    // Off road for a while although following a road: the car has left the route.
    if (state == MATCH_ON_ROAD && quality == 48) {
        if (ctx->trackedSteps >= 3 || ctx->publishCount8 >= 4) flags |= POSITION_OFF_ROUTE_ALARM;
        ++ctx->publishCount8;
    }
    if (ctx->junctionMode != 0) {
        if (ctx->offRouteDistance < 4000.0) flags &= ~POSITION_OFF_ROUTE_ALARM;
        flags |= 1u << POSITION_JUNCTION_SHIFT;
    }
    if (ctx->offRouteDistance >= 4000.0 && quality == 48 && state != MATCH_ACQUIRING)
        flags |= POSITION_OFF_ROUTE_ALARM;
    rec.flags = flags;
    rec.offRouteDistance = RecordInt(ctx->offRouteDistance);
    rec.gyroOffset = RecordInt(ctx->gyroOffset * 100.0);
    rec.gyroScale = RecordInt(ctx->gyroScale * 100.0);

    static_assert(offsetof(VehicleState, x) + sizeof(PositionRecord) == sizeof(VehicleState));
    std::memcpy(reinterpret_cast<uint8_t*>(car) + offsetof(VehicleState, x), &rec, sizeof rec);
    WriteDebugLine(car);
}

void UpdateOffRouteDistance(NavContext* nav, int32_t newQuality, int32_t x, int32_t y) {
    PositioningContext* ctx = TrackContext(nav);
    if (ctx == nullptr) return;
    const bool leaving = newQuality == 48 || newQuality == 0;
    const double moved = PlainDistance(ctx->matchedX, ctx->matchedY, x, y);
    if (ctx->matchQuality == 16 || ctx->matchQuality == 32) {
        if (!leaving) return;
        ctx->lostLink = ctx->matchedLink;
        ctx->lostCell = ctx->matchedCell;
        ctx->lostSegment = ctx->matchedSegment;
        ctx->lostX = ctx->matchedX;
        ctx->lostY = ctx->matchedY;
        ctx->offRouteDistance = moved;
    } else if (!leaving) {
        ctx->lostLink = -1;
        ctx->lostSegment = -1;
        ctx->lostX = 0;
        ctx->lostY = 0;
        ctx->offRouteDistance = 0.0;
    } else if (RoutePresent(nav, 1)) {
        ctx->offRouteDistance += moved;
    }
}

int32_t UpdateMatchedTrack(NavContext* nav, int32_t link, int32_t linkLevel2, int32_t segment,
                           int32_t along, int32_t routeMarker, int32_t quality, int32_t heading,
                           int32_t x, int32_t y, uint32_t cell, int32_t classNibble) {
    PositioningContext* ctx = TrackContext(nav);
    if (ctx == nullptr) return classNibble;
    // A point that did not move has no direction to judge: it is no jump.
    const bool moved = x != ctx->matchedX || y != ctx->matchedY;
    if (quality != 0 && moved && link == ctx->matchedLink && cell == ctx->matchedCell) {
        const int32_t move =
            int32_t(AzimuthFromDelta(x - ctx->matchedX, y - ctx->matchedY) * 57.29577951307855);
        const int32_t d = std::abs(move - heading);
        if (d > 70 && d < 290) return TRACK_UPDATE_REFUSED;
    }
    UpdateOffRouteDistance(nav, quality, x, y);
    ctx->matchedSegment = segment;
    ctx->matchedX = x;
    ctx->matchedY = y;
    ctx->matchedLink = link;
    ctx->matchedLinkLevel2 = linkLevel2;
    ctx->routeMarker = routeMarker;
    ctx->alongLinkDirection = along;
    ctx->trackWord = 0;
    ctx->matchedHeading = heading;
    ctx->matchQuality = quality;
    EstimateSpeedFromFixes(nav, x, y, ctx->fixTime);
    ctx->matchedCell = cell;
    ctx->matchedLinkClass = classNibble;
    MarkMatchedPointPlaced(ctx, moved);
    return classNibble;
}

void PlaceOffRoad(NavContext* nav, int32_t x, int32_t y, int32_t heading) {
    UpdateMatchedTrack(nav, -1, -1, -1, 0, 0, 0, heading, x, y, 0, -1);
}

void MoveMatchedPoint(NavContext* nav, int32_t segment, int32_t x, int32_t y) {
    PositioningContext* ctx = TrackContext(nav);
    if (ctx == nullptr) return;
    const bool moved = x != ctx->matchedX || y != ctx->matchedY;
    UpdateOffRouteDistance(nav, ctx->matchQuality, x, y);
    ctx->matchedSegment = segment;
    ctx->matchedX = x;
    ctx->matchedY = y;
    ctx->trackWord = 0;
    MarkMatchedPointPlaced(ctx, moved);
}

void EstimateSpeedFromFixes(NavContext* nav, int32_t x, int32_t y, int32_t t) {
    PositioningContext* ctx = TrackContext(nav);
    if (ctx == nullptr) return;
    SpeedRingEntry* ring = ctx->speedRing;
    int32_t newest = ctx->speedRingNewest;
    if (newest < 0 || newest >= SPEED_RING_SLOTS || ctx->speedRingCount <= 0) {
        newest = -1;
        ctx->speedRingCount = 0;
    } else {
        // Fix clocks are hhmmss x 1,000: their gap is taken across minutes, hours and midnight.
        const double gap = FixClockSeconds(uint32_t(ring[newest].time), uint32_t(t)) * 1000.0;
        if (gap < 0.0 || gap > 5000.0) {
            ring[0] = SpeedRingEntry{x, y, t, ring[newest].speed};
            ctx->speedRingNewest = 0;
            ctx->speedRingCount = 1;
            return;
        }
    }
    newest = (newest + 1) % SPEED_RING_SLOTS;
    ring[newest] = SpeedRingEntry{x, y, t, 0};
    ctx->speedRingNewest = newest;
    if (ctx->speedRingCount < SPEED_RING_SLOTS) ++ctx->speedRingCount;
    if (ctx->speedRingCount < 2) return;
    double ms = 0.0, metres = 0.0;
    int32_t i = newest;
    for (int32_t k = 1; k < ctx->speedRingCount; ++k) {
        const int32_t prev = (i + SPEED_RING_SLOTS - 1) % SPEED_RING_SLOTS;
        ms += FixClockSeconds(uint32_t(ring[prev].time), uint32_t(ring[i].time)) * 1000.0;
        metres += DistanceMetres(ring[prev].x, ring[prev].y, ring[i].x, ring[i].y);
        i = prev;
    }
    ms = std::fabs(ms);
    // Fixes far apart within a few milliseconds (a damaged log) give no speed beyond the field.
    const double speed = ms > 0.0 ? metres * 3600000.0 / ms : 0.0;
    ring[newest].speed = int32_t(std::min(speed, double(INT32_MAX)));
}

int32_t ResetVehicleFlags() {
    NavContext* nav = GetNavContext();
    VehicleState* car = Vehicle(nav);
    car->offRouteDistance = 0;
    if (nav != nullptr && nav->positioning != nullptr && nav->route != nullptr &&
        nav->route->present == 1)
        nav->positioning->offRouteDistance = 0.0;
    uint32_t f = car->flags & ~(POSITION_OFF_ROUTE_ALARM | 3u << POSITION_QUALITY_SHIFT |
                                3u << POSITION_STATE_SHIFT);
    car->flags = f | 2u << POSITION_QUALITY_SHIFT | 3u << POSITION_STATE_SHIFT;
    return 1;
}
